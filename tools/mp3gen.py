"""Writes small, real MP3 files for tests and benchmarks. Python 3, no dependencies.

An MP3 file here is: an optional ID3v2.3 or ID3v2.4 tag, a run of valid MPEG-1 Layer III
frames (44.1 kHz, 128 kbit/s, joint stereo, silent: every granule has zero length, so any
decoder plays silence), and an optional ID3v1(.1) tag.

The bytes after each frame's side information are ancillary data that decoders skip; they
hold a pattern that changes from frame to frame, so a test that compares the audio part
before and after a tag write notices a shifted or altered frame. The pattern never holds
0xFF, so it can never look like a frame sync.

    import mp3gen
    data = mp3gen.mp3(v2=mp3gen.ID3v2(3, [mp3gen.text("TIT2", "Title")]),
                      v1=mp3gen.ID3v1(title="Title", track=3, genre=17))
    open("a.mp3", "wb").write(data)
"""

import struct

FRAME_HEADER = bytes([0xFF, 0xFB, 0x90, 0x64])  # MPEG-1 Layer III, no CRC, 128k, 44.1k, joint stereo
FRAME_SIZE = 417  # 144 * 128000 / 44100, no padding bit
SIDE_INFO_SIZE = 32  # stereo


def audio_frame(index):
    """One silent frame; the ancillary bytes carry a pattern that depends on index."""
    body_size = FRAME_SIZE - len(FRAME_HEADER) - SIDE_INFO_SIZE
    pattern = bytes((index * 31 + i * 7) % 251 for i in range(body_size))
    return FRAME_HEADER + bytes(SIDE_INFO_SIZE) + pattern


def audio(frames=8):
    """frames MPEG frames (8 frames are about 0.2 s and 3.3 KB)."""
    return b"".join(audio_frame(i) for i in range(frames))


def frames_for_size(size):
    """Number of frames that make roughly size bytes of audio."""
    return max(2, size // FRAME_SIZE)


# ---------------------------------------------------------------- ID3v2

def _syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def _encode(s, version):
    """(encoding byte, encoded text, terminator) for a text in an ID3v2 frame."""
    try:
        return 0, s.encode("latin-1"), b"\x00"
    except UnicodeEncodeError:
        if version == 4:
            return 3, s.encode("utf-8"), b"\x00"
        return 1, s.encode("utf-16"), b"\x00\x00"  # with byte-order mark


class Frame:
    """A raw ID3v2 frame: identifier and a function of the version giving the body."""

    def __init__(self, frame_id, body):
        self.frame_id = frame_id
        self.body = body  # callable(version) -> bytes

    def render(self, version):
        body = self.body(version)
        size = _syncsafe(len(body)) if version == 4 else struct.pack(">I", len(body))
        return self.frame_id.encode("ascii") + size + b"\x00\x00" + body


_CODECS = {0: "latin-1", 1: "utf-16", 3: "utf-8"}


def text(frame_id, *values):
    """A text frame. Several values are separated by NUL (ID3v2.4) or "/" (2.3)."""
    def body(version):
        if version != 4:
            values_ = ["/".join(values)]
        else:
            values_ = list(values)
        enc, _, term = _encode("".join(values_), version)
        return bytes([enc]) + term.join(v.encode(_CODECS[enc]) for v in values_)
    return Frame(frame_id, body)


def comment(value, description="", language="eng"):
    def body(version):
        enc, _, term = _encode(description + value, version)
        codec = _CODECS[enc]
        return (bytes([enc]) + language.encode("ascii") + description.encode(codec) + term
                + value.encode(codec))
    return Frame("COMM", body)


def user_text(description, value):
    def body(version):
        enc, _, term = _encode(description + value, version)
        codec = _CODECS[enc]
        return bytes([enc]) + description.encode(codec) + term + value.encode(codec)
    return Frame("TXXX", body)


# A 1x1 PNG (67 bytes).
TINY_PNG = bytes.fromhex(
    "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
    "1f15c4890000000a49444154789c6300010000050001"
    "0d0a2db40000000049454e44ae426082")


def picture(data=TINY_PNG, mime="image/png", picture_type=3, description="cover"):
    def body(version):
        return (b"\x00" + mime.encode("ascii") + b"\x00" + bytes([picture_type])
                + description.encode("latin-1") + b"\x00" + data)
    return Frame("APIC", body)


class ID3v2:
    def __init__(self, version, frames, padding=0, declared_size=None):
        assert version in (3, 4)
        self.version = version
        self.frames = frames
        self.padding = padding
        self.declared_size = declared_size  # to make a header that lies about its size

    def render(self):
        body = b"".join(f.render(self.version) for f in self.frames) + bytes(self.padding)
        size = len(body) if self.declared_size is None else self.declared_size
        return b"ID3" + bytes([self.version, 0, 0]) + _syncsafe(size) + body


# ---------------------------------------------------------------- ID3v1

def _v1field(s, width):
    return s.encode("cp1252", errors="replace")[:width].ljust(width, b"\x00")


class ID3v1:
    """ID3v1 tag; with a track number (1-255) it is ID3v1.1 and the comment holds 28 bytes."""

    def __init__(self, title="", artist="", album="", year="", comment="", track=0, genre=255):
        self.title, self.artist, self.album = title, artist, album
        self.year, self.comment, self.track, self.genre = year, comment, track, genre

    def render(self):
        if self.track:
            tail = _v1field(self.comment, 28) + b"\x00" + bytes([self.track])
        else:
            tail = _v1field(self.comment, 30)
        data = (b"TAG" + _v1field(self.title, 30) + _v1field(self.artist, 30)
                + _v1field(self.album, 30) + _v1field(self.year, 4) + tail + bytes([self.genre]))
        assert len(data) == 128
        return data


def mp3(v2=None, v1=None, frames=8):
    """The bytes of an MP3 file."""
    return (v2.render() if v2 else b"") + audio(frames) + (v1.render() if v1 else b"")


def audio_range(data):
    """(start, end) of the MPEG frames in the bytes of a file made here."""
    start = 0
    if data[:3] == b"ID3":
        s = data[6:10]
        start = 10 + ((s[0] << 21) | (s[1] << 14) | (s[2] << 7) | s[3])
    end = len(data) - 128 if data[-128:-125] == b"TAG" else len(data)
    return start, end
