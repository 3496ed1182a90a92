#!/usr/bin/env python3
"""Makes a benchmark corpus of real MP3 files.

    python3 bench/make_corpus.py DIR --small N --large M [--per-folder K] [--all-tagged]

DIR receives folders named "Artist NN - Album NN [Label NN]", each with up to K files
(default 20). Of the N small files (8 frames, about 3.5 KB) a half carries ID3v2.3 and
ID3v1 tags, a quarter ID3v1 only and a quarter none (with --all-tagged all carry both).
The M large files are about 5 MB of audio with both tags. Files already there are overwritten; nothing else in DIR is touched.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import mp3gen as g  # noqa: E402

LARGE_BYTES = 5 * 1024 * 1024


def tags(i, artist, album):
    title = "Track %d" % (i + 1)
    year = str(1970 + i % 50)
    v2 = g.ID3v2(3, [g.text("TIT2", title), g.text("TPE1", artist), g.text("TALB", album),
                     g.text("TYER", year), g.text("TCON", "Rock"),
                     g.text("TRCK", str(i % 99 + 1))], padding=512)
    v1 = g.ID3v1(title, artist, album, year, "", track=i % 99 + 1, genre=17)
    return v2, v1


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("dir")
    ap.add_argument("--small", type=int, default=0)
    ap.add_argument("--large", type=int, default=0)
    ap.add_argument("--per-folder", type=int, default=20)
    ap.add_argument("--all-tagged", action="store_true")
    a = ap.parse_args()
    if a.per_folder < 1 or a.small < 0 or a.large < 0:
        ap.error("counts must be positive")

    small_audio = g.audio(8)
    large_audio = g.audio(g.frames_for_size(LARGE_BYTES))
    total = a.small + a.large
    for i in range(total):
        folder_no = i // a.per_folder
        artist, album = "Artist %02d" % folder_no, "Album %02d" % folder_no
        folder = os.path.join(a.dir, "%s - %s [Label %02d]" % (artist, album, folder_no))
        os.makedirs(folder, exist_ok=True)
        v2, v1 = tags(i, artist, album)
        if i < a.small:
            kind = 0 if a.all_tagged else i % 4
            audio = small_audio
            if kind == 2:
                v2 = None
            elif kind == 3:
                v2 = v1 = None
        else:
            audio = large_audio
        data = (v2.render() if v2 else b"") + audio + (v1.render() if v1 else b"")
        name = "%03d - Track %d.mp3" % (i % a.per_folder + 1, i + 1)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    print("%d files in %s" % (total, a.dir))


if __name__ == "__main__":
    main()
