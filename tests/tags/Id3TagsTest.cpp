#include "tags/Id3Tags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace orv;

namespace {

// A 2.3 tag: header, the body as given, then zeros of padding.
QByteArray tag23(const QByteArray &body, int padding)
{
    const qint64 size = body.size() + padding;
    QByteArray out = QByteArray("ID3\x03\x00\x00", 6);
    for (int shift = 21; shift >= 0; shift -= 7)
        out += char((size >> shift) & 0x7F);
    return out + body + QByteArray(padding, '\0');
}

QByteArray textFrame(const char *id, const QByteArray &text)
{
    const QByteArray data = '\0' + text;
    QByteArray out(id, 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((data.size() >> shift) & 0xFF);
    return out + QByteArray(2, '\0') + data;
}

} // namespace

// Bytes after the last frame that are neither a frame nor padding are kept up to their last
// byte that is not zero, however much padding follows: an unchanged tag renders to the
// bytes it was read from.
TEST(Id3v2Tag, BytesAfterTheFramesAreKeptUpToTheirLastByte)
{
    const QByteArray frame = textFrame("TIT2", "Title");
    const struct {
        const char *name;
        QByteArray rest;
        int padding;
    } cases[] = {
        {"no rest, long padding", {}, 5000},
        {"rest with zeros inside, long padding", QByteArray("\x01junk", 5) + QByteArray(700, '\0') + "\x02", 3000},
        {"rest ending a whole block before the end", QByteArray(1, '\x03') + QByteArray(255, '\0') + "\x04", 256},
        {"rest, no padding", QByteArray("tail bytes"), 0},
        {"rest, padding shorter than a block", QByteArray(300, 'r'), 17},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = tag23(frame + c.rest, c.padding);
        Id3v2Tag tag;
        ASSERT_TRUE(tag.parse(bytes));
        // Bytes right after the frame that are no frame are kept as a piece of their own.
        const auto frames = std::count_if(tag.frames().begin(), tag.frames().end(),
                                          [](const Id3v2Frame &f) { return !f.opaque(); });
        ASSERT_EQ(frames, 1);
        EXPECT_EQ(tag.render(bytes.size()), bytes);
        // Without its frame, the tag is empty only when nothing but padding followed.
        tag.remove("TIT2");
        EXPECT_EQ(tag.isEmpty(), c.rest.isEmpty());
    }
}

// A parsed tag's frames are views of the bytes it was given, not copies. Whatever happens
// to those bytes afterwards (the caller changes or frees its buffer, the tag is gone, a
// view's memory is reused), every frame copied out keeps reading and writing the bytes it
// was parsed from. Run under the sanitizers, a view that outlived its owner shows here.
TEST(Id3v2Tag, FramesKeepTheirBytesPastTheBufferAndTheTag)
{
    QByteArray picture("APIC\0\0\x10\x00\0\0", 10); // 4 KiB body
    picture += QByteArray("\0image/jpeg\0\x03\0", 14) + QByteArray(4096 - 14, '\xAB');
    // A 2.3 frame with its group byte: the body is a view that skips it.
    QByteArray grouped = textFrame("TPE1", "Grouped artist");
    grouped[9] = '\x20';
    grouped[7] = char(grouped[7] + 1);
    grouped.insert(10, '\x07');
    const QByteArray body = textFrame("TIT2", "Title") + grouped + picture + textFrame("TALB", "Album");
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"plain", tag23(body, 64)},
        {"unsynchronised as a whole", [&] {
             QByteArray t = tag23(body, 64);
             t[5] = '\x80'; // no 0xFF followed by a high byte in the body: nothing to undo
             return t;
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Id3v2Frame> frames;
        QByteArray rendered;
        {
            QByteArray buffer = c.bytes;
            buffer.reserve(buffer.size() * 2); // room of its own, as a read buffer has
            auto tag = std::make_unique<Id3v2Tag>();
            ASSERT_TRUE(tag->parse(buffer));
            frames = tag->frames();
            // The caller's buffer changes after the parse: the tag's bytes do not.
            buffer.fill('\x55');
            buffer.clear();
            Id3v2Tag copy = *tag;
            tag.reset();
            rendered = copy.render(c.bytes.size());
        }
        EXPECT_EQ(rendered, c.bytes);
        ASSERT_EQ(frames.size(), 4u);
        EXPECT_EQ(Id3v2Tag::values(frames[0]), QStringList{"Title"});
        EXPECT_EQ(Id3v2Tag::values(frames[1]), QStringList{"Grouped artist"});
        EXPECT_EQ(frames[2].raw, picture);
        EXPECT_EQ(Id3v2Tag::values(frames[3]), QStringList{"Album"});
    }

    // Bytes that are themselves a view of someone else's memory are copied once: the
    // memory may be reused as soon as the parse returns.
    auto memory = std::make_unique<QByteArray>(tag23(body, 16));
    const QByteArray expected = *memory;
    Id3v2Tag tag;
    ASSERT_TRUE(tag.parse(QByteArray::fromRawData(memory->constData(), memory->size())));
    memory->fill('\0');
    memory.reset();
    EXPECT_EQ(Id3v2Tag::values(*tag.first("TALB")), QStringList{"Album"});
    EXPECT_EQ(tag.render(expected.size()), expected);
}
