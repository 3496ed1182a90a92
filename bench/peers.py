#!/usr/bin/python3
"""The standard job done by Python tag libraries, one process for the whole tree.

    peers.py mutagen|eyed3 write|read DIR

write: title from the file name, artist and album from the "Artist - Album [Label]"
folder, track = position in the folder, year 2026, genre Rock, ID3v2.3 and ID3v1.
read: reads both tags of every file.
"""
import os
import sys


def files_by_folder(root):
    for folder, dirs, names in os.walk(root):
        dirs.sort()
        mp3 = sorted(n for n in names if n.lower().endswith(".mp3"))
        if mp3:
            yield folder, mp3


def split_folder(folder):
    name = os.path.basename(folder)
    artist, _, rest = name.partition(" - ")
    album = rest.split(" [")[0]
    return artist, album


def mutagen_job(root, write):
    from mutagen.id3 import ID3, TIT2, TPE1, TALB, TDRC, TRCK, TCON, ID3NoHeaderError
    n = 0
    for folder, names in files_by_folder(root):
        artist, album = split_folder(folder)
        for pos, name in enumerate(names, 1):
            path = os.path.join(folder, name)
            try:
                tags = ID3(path)
            except ID3NoHeaderError:
                tags = ID3()
            if write:
                title = os.path.splitext(name)[0]
                for frame in (TIT2(encoding=1, text=title), TPE1(encoding=1, text=artist),
                              TALB(encoding=1, text=album), TDRC(encoding=1, text="2026"),
                              TRCK(encoding=1, text=str(pos)), TCON(encoding=1, text="Rock")):
                    tags.setall(frame.FrameID, [frame])
                tags.save(path, v1=2, v2_version=3)
            else:
                n += len(str(tags.get("TIT2", "")))
    return n


def eyed3_job(root, write):
    import logging
    import eyed3
    import eyed3.id3
    logging.getLogger("eyed3").setLevel(logging.ERROR)
    n = 0
    for folder, names in files_by_folder(root):
        artist, album = split_folder(folder)
        for pos, name in enumerate(names, 1):
            path = os.path.join(folder, name)
            af = eyed3.load(path)
            if af is None:
                continue
            if not write:
                n += len(af.tag.title or "") if af.tag else 0
                continue
            if af.tag is None:
                af.initTag(version=eyed3.id3.ID3_V2_3)
            t = af.tag
            t.title = os.path.splitext(name)[0]
            t.artist = artist
            t.album = album
            t.recording_date = eyed3.core.Date(2026)
            t.release_date = eyed3.core.Date(2026)
            t.original_release_date = eyed3.core.Date(2026)
            t.track_num = (pos, None)
            t.genre = "Rock"
            t.save(version=eyed3.id3.ID3_V2_3)
            t.save(version=eyed3.id3.ID3_V1_1, backup=False)
    return n


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("mutagen", "eyed3") or sys.argv[2] not in ("write", "read"):
        sys.exit(__doc__)
    job = mutagen_job if sys.argv[1] == "mutagen" else eyed3_job
    job(sys.argv[3], sys.argv[2] == "write")


if __name__ == "__main__":
    main()
