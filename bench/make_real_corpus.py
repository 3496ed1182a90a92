#!/usr/bin/python3
"""Makes a realistic benchmark corpus: real MP3 audio, cover pictures, every tag state.

    make_real_corpus.py DIR --set mix|many|grow5mb|picture100 [--files N] [--seed S]
                        [--cache DIR]

  mix         2,000 files (or N) of 5 KB to 10 MB: three quarters under 100 KB, a fifth
              100 KB to 1 MB, a few 1 to 10 MB; a cover of 50-500 KB on the tagged files of
              about one album in five
  many        32,767 files (or N) of 5 KB to 500 KB, covers as in mix
  grow5mb     200 files (or N) of about 5 MB with no ID3v2 tag (half with ID3v1): every new
              tag must grow its file
  picture100  one file whose ID3v2.3 tag holds a 100 MB cover

Folders are "Artist - Album [Label]" (names partly non-ASCII), 6 to 16 files each, named
"NN - Title.mp3". Tag states, drawn per file: none; ID3v1 only; ID3v2.3 or 2.4, alone or with
ID3v1, tight (the new tag must grow) or with 1-8 KiB of padding; some with COMM, TXXX and
PRIV frames. The same seed gives the same bytes.

The audio is real: a synthesized sound (tones, glides and noise) encoded by lame into three
streams (128 kbit/s CBR stereo, VBR -V2 stereo, 64 kbit/s mono at 22.05 kHz) and cut into
files at frame boundaries. Covers are JPEGs from ImageMagick (plasma with noise). Both are
made once into the cache (default DIR/../real-cache). Needs `lame` and `convert`
(bench/setup.sh installs them).
"""

import argparse
import array
import math
import os
import random
import shutil
import subprocess
import sys
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import mp3gen as g  # noqa: E402

STREAM_SECONDS = 660  # 11 minutes: 10.5 MB at 128 kbit/s, enough for the largest file
STREAMS = {  # name: lame options
    "cbr128": ["-b", "128"],
    "vbr": ["-V", "2"],
    "mono64": ["--resample", "22.05", "-m", "m", "-b", "64"],
}
# (width, JPEG quality): covers of about 50 to 500 KB
COVERS = [(460, 88), (450, 84), (520, 85), (600, 82), (640, 86), (700, 85), (760, 88),
          (800, 85), (800, 90), (820, 91)]

ARTISTS = ["Nova Quay", "Ólöf Væng", "Кино Север", "東京ノイズ", "Zoë & the Ünderlings",
           "Ñu Poniente", "Ελληνικό Κύμα", "Æther Søn", "The Paper Lanterns", "Dúlamán Reel",
           "Mira Okonkwo", "Brass Hollow", "Łukasz Wierzba Trio", "Café Tacvba Nueve",
           "Kōri no Uta", "Sigur Dálkur", "Velvet Static", "Ştefan & Ioana"]
ALBUMS = ["Skyline", "Lumière", "Ночной поезд", "夏の終わり", "Fjörður", "Blue Hours",
          "Señales", "Kaleidoscope", "Över Havet", "Παλίρροια", "Quiet Machines", "Żuraw",
          "Golden Static", "Rue des Étoiles", "Harbour Lights"]
LABELS = ["Arc", "Nordlys", "Sóley", "Mercurio", "Kanal", "Tidewater", "Échelle"]
WORDS = ["Night", "River", "Ámbar", "Сон", "光", "Nöel", "Drift", "Ciel", "Ghosts", "Marée",
         "Song", "Ölduró", "Kyrie", "Lull", "Hymn", "Żyrandol", "Echo", "Café", "Dawn", "Wire"]


def synth(path, seed):
    """STREAM_SECONDS of 16-bit stereo sound: 8 distinct 15 s sections in a seeded order."""
    r = random.Random(seed)
    rate = 44100
    sections = []
    for s in range(8):
        f1, f2 = r.uniform(110, 440), r.uniform(300, 1200)
        noise, glide = r.uniform(0.02, 0.3), r.uniform(0, 0.05)
        buf = array.array("h")
        for i in range(rate * 15):
            t = i / rate
            v = (0.35 * math.sin(2 * math.pi * f1 * t * (1 + glide * math.sin(0.5 * t)))
                 + 0.2 * math.sin(2 * math.pi * f2 * t) * (0.5 + 0.5 * math.sin(3 * t))
                 + noise * (r.random() - 0.5))
            buf.append(int(v * 22000))
            buf.append(int(v * 19000 + 2000 * (r.random() - 0.5)))
        sections.append(buf.tobytes())
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        for _ in range(STREAM_SECONDS // 15):
            w.writeframes(sections[r.randrange(len(sections))])


BITRATES = {3: [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
            2: [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]}
RATES = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000]}


def frame_offsets(data):
    """Start of every MPEG-1/2 Layer III frame of a stream lame wrote (no tags, no Xing frame)."""
    out, i = [], 0
    while i + 4 <= len(data):
        b1, b2 = data[i + 1], data[i + 2]
        ver = (b1 >> 3) & 3
        if data[i] != 0xFF or (b1 & 0xE0) != 0xE0 or ver not in (2, 3) or (b1 >> 1) & 3 != 1:
            raise SystemExit("unexpected bytes at %d of the encoded stream" % i)
        br, sr, pad = BITRATES[ver][b2 >> 4] * 1000, RATES[ver][(b2 >> 2) & 3], (b2 >> 1) & 1
        out.append(i)
        i += (144 if ver == 3 else 72) * br // sr + pad
    return out


def streams(cache):
    """{name: (bytes, frame offsets)}, encoding what the cache lacks."""
    os.makedirs(cache, exist_ok=True)
    wav = os.path.join(cache, "source.wav")
    out = {}
    for name, opts in STREAMS.items():
        mp3 = os.path.join(cache, name + ".mp3")
        if not os.path.exists(mp3):
            if not os.path.exists(wav):
                synth(wav + ".part", 2026)
                os.replace(wav + ".part", wav)
            subprocess.run(["lame", "--quiet", "-t", "--noreplaygain"] + opts + [wav, mp3 + ".part"], check=True)
            os.replace(mp3 + ".part", mp3)
        with open(mp3, "rb") as f:
            data = f.read()
        out[name] = (data, frame_offsets(data))
    return out


def cover(cache, index):
    path = os.path.join(cache, "cover%02d.jpg" % index)
    if not os.path.exists(path):
        width, quality = COVERS[index]
        subprocess.run(["convert", "-seed", str(100 + index), "-size", "%dx%d" % (width, width),
                        "plasma:fractal", "-attenuate", "0.5", "+noise", "Gaussian",
                        "-quality", str(quality), path + ".part.jpg"], check=True)
        os.replace(path + ".part.jpg", path)
    with open(path, "rb") as f:
        return f.read()


def huge_cover(cache):
    """A JPEG of about 100 MB: seeded random pixels at quality 100 (ImageMagick's noise
    operators are capped by its resource policy at this size)."""
    path = os.path.join(cache, "cover-100mb.jpg")
    if not os.path.exists(path):
        side = 5900
        pixels = random.Random(7).randbytes(side * side * 3)
        subprocess.run(["convert", "-size", "%dx%d" % (side, side), "-depth", "8", "rgb:-",
                        "-sampling-factor", "1x1", "-quality", "100", path + ".part.jpg"],
                       input=pixels, check=True)
        os.replace(path + ".part.jpg", path)
    with open(path, "rb") as f:
        return f.read()


def cut(stream, r, size):
    """About size bytes of whole frames from a seeded place in the stream."""
    data, offs = stream
    avg = len(data) / len(offs)
    n = max(4, min(len(offs) - 1, int(size / avg)))
    start = r.randrange(0, len(offs) - n)
    end = offs[start + n] if start + n < len(offs) else len(data)
    return data[offs[start]:end]


def audio_size(r, kind):
    u = r.random()
    lo, hi = {"mix": ((5e3, 1e5), (1e5, 1e6), (1e6, 1e7)),
              "many": ((5e3, 1e5), (1e5, 5e5), (1e5, 5e5))}[kind][
        0 if u < 0.75 else 1 if u < 0.97 else 2]
    return int(math.exp(r.uniform(math.log(lo), math.log(hi))))


def tag_bytes(r, state, title, artist, album, track, pic):
    """(ID3v2 bytes, ID3v1 bytes) for one of the tag states."""
    year = str(r.randrange(1965, 2025))
    v1 = g.ID3v1(title, artist, album, year, "", track=track, genre=r.randrange(0, 80))
    if state == "none":
        return b"", b""
    if state == "v1":
        return b"", v1.render()
    version = 4 if "24" in state else 3
    frames = [g.text("TIT2", title), g.text("TPE1", artist), g.text("TALB", album),
              g.text("TDRC" if version == 4 else "TYER", year), g.text("TRCK", "%d/%d" % (track, 12)),
              g.text("TCON", r.choice(["Rock", "Jazz", "Electronic", "Folk", "(17)"]))]
    if "extra" in state:
        frames += [g.comment("Ripped %s" % r.choice(WORDS), description=""),
                   g.user_text("CATALOGNUMBER", "CAT-%05d" % r.randrange(99999)),
                   g.user_text("MusicBrainz Album Id", "%08x-0000-4000-8000-%012x" % (r.getrandbits(32), r.getrandbits(48))),
                   g.Frame("PRIV", lambda v, o=r.getrandbits(64): b"WM/MediaClassPrimaryID\x00" + o.to_bytes(8, "big") * 2)]
    if pic is not None:
        frames.append(g.picture(pic, mime="image/jpeg"))
    padding = r.choice([1024, 2048, 4096, 8192]) if "room" in state else 0
    v2 = g.ID3v2(version, frames, padding=padding).render()
    return v2, (v1.render() if "+v1" in state else b"")


STATES = [("none", 10), ("v1", 10), ("v23+v1", 12), ("v23+v1 room", 14), ("v24", 8), ("v24 room", 10),
          ("v23 extra", 8), ("v23+v1 extra room", 10), ("v24+v1 extra", 8), ("v23 room", 10)]


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("dir")
    ap.add_argument("--set", required=True, choices=["mix", "many", "grow5mb", "picture100"])
    ap.add_argument("--files", type=int, default=0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--cache", default="")
    a = ap.parse_args()
    cache = a.cache or os.path.join(os.path.dirname(os.path.abspath(a.dir)), "real-cache")
    for tool in ("lame", "convert"):
        if shutil.which(tool) is None:
            sys.exit("%s is missing: run bench/setup.sh" % tool)
    files = a.files or {"mix": 2000, "many": 32767, "grow5mb": 200, "picture100": 1}[a.set]
    r = random.Random("%s-%d" % (a.set, a.seed))
    audio = streams(cache)
    names = sorted(audio)
    os.makedirs(a.dir, exist_ok=True)

    if a.set == "picture100":
        folder = os.path.join(a.dir, "Nova Quay - Skyline [Arc]")
        os.makedirs(folder, exist_ok=True)
        v2 = g.ID3v2(3, [g.text("TIT2", "Skyline"), g.text("TPE1", "Nova Quay"),
                         g.picture(huge_cover(cache), mime="image/jpeg")]).render()
        write(os.path.join(folder, "01 - Skyline.mp3"), v2 + cut(audio["cbr128"], r, 4_000_000))
        print("1 file in %s" % a.dir)
        return

    covers = [cover(cache, i) for i in range(len(COVERS))] if a.set != "grow5mb" else []
    done, folder_no, total = 0, 0, 0
    while done < files:
        artist, album, label = r.choice(ARTISTS), r.choice(ALBUMS), r.choice(LABELS)
        folder = os.path.join(a.dir, "%s - %s %d [%s]" % (artist, album, folder_no, label))
        os.makedirs(folder, exist_ok=True)
        folder_cover = r.choice(covers) if covers and r.random() < 0.2 else None
        stream = audio[r.choice(names)]
        for track in range(1, min(r.randrange(6, 17), files - done) + 1):
            title = " ".join(r.choice(WORDS) for _ in range(r.randrange(1, 4)))
            if a.set == "grow5mb":
                data = cut(audio["cbr128"], r, 5 * 1024 * 1024)
                v2, v1 = b"", (g.ID3v1(title, artist, album, "2001", track=track).render() if track % 2 else b"")
            else:
                data = cut(stream, r, audio_size(r, a.set))
                state = r.choices([s for s, _ in STATES], weights=[w for _, w in STATES])[0]
                v2, v1 = tag_bytes(r, state, title, artist, album, track, folder_cover)
            blob = v2 + data + v1
            write(os.path.join(folder, "%02d - %s.mp3" % (track, title)), blob)
            total += len(blob)
            done += 1
        folder_no += 1
    print("%d files, %.1f MB in %s" % (done, total / 1e6, a.dir))


if __name__ == "__main__":
    main()
