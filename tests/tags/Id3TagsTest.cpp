#include "tags/Id3Tags.h"

#include <gtest/gtest.h>

#include <algorithm>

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
