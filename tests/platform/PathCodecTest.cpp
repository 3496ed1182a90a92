#include "platform/PathCodec.h"

#include <gtest/gtest.h>

using namespace orv;

TEST(PathCodec, EveryByteSequenceRoundTrips)
{
    const QByteArray cases[] = {
        QByteArray("/music/plain.mp3"),
        QByteArray("/m/caf\xC3\xA9.mp3"),          // UTF-8
        QByteArray("/m/caf\xE9.mp3"),              // Latin-1
        QByteArray("/m/\xED\xB2\x80.mp3"),         // UTF-8 form of a surrogate: not text
        QByteArray("/m/\xC0\xAF.mp3"),             // overlong "/"
        QByteArray("/m/\xF0\x9F\x8E\xB5 \xFF\xFE"), // a real emoji, then raw bytes
        QByteArray("/m/\xE2\x82"),                 // cut-off sequence at the end
        QByteArray("/m/line\nbreak.mp3"),
    };
    for (const QByteArray &bytes : cases) {
        const QString path = DecodePath(bytes);
        EXPECT_EQ(EncodePath(path), bytes) << bytes.toHex().constData();
        EXPECT_FALSE(DisplayPath(path).contains(QChar(0xDCE9)));
    }
    EXPECT_EQ(DecodePath("/m/caf\xC3\xA9.mp3"), QStringLiteral("/m/caf\u00e9.mp3"));
    EXPECT_FALSE(HasRawBytes(DecodePath("/m/caf\xC3\xA9.mp3")));
    EXPECT_TRUE(HasRawBytes(DecodePath("/m/caf\xE9.mp3")));
    EXPECT_EQ(DisplayPath(DecodePath("/m/caf\xE9.mp3")), QStringLiteral("/m/caf\uFFFD.mp3"));
}
