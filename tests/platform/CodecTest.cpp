#include "platform/Codec.h"
#include "platform/FileAttributes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace orv;

TEST(Codec, Windows1252RoundTripsItsOwnCharactersAndMarksOthers)
{
    const QString text = QStringLiteral("Caf\u00e9 \u20ac \u2019 \u041a\u0438\u043d\u043e \U0001F3B5");
    const QByteArray bytes = ToWindows1252(text);
    EXPECT_EQ(bytes, QByteArray("Caf\xe9 \x80 \x92 ???? ?"));
    EXPECT_EQ(FromWindows1252(QByteArray("Caf\xe9 \x80 \x92")), QStringLiteral("Caf\u00e9 \u20ac \u2019"));
    // Undefined bytes decode to the control character of the same number.
    EXPECT_EQ(FromWindows1252(QByteArray("\x81")), QString(QChar(0x81)));
}

TEST(Codec, Utf8WhenValidElseWindows1252)
{
    EXPECT_EQ(DecodeUtf8OrWindows1252(QByteArray("\xEF\xBB\xBF/m/\xC3\xA9.mp3")), QStringLiteral("/m/\u00e9.mp3"));
    EXPECT_EQ(DecodeUtf8OrWindows1252(QByteArray("/m/\xE9.mp3")), QStringLiteral("/m/\u00e9.mp3"));
    // A mark in front of text that is not UTF-8 after all is still no part of the text.
    EXPECT_EQ(DecodeUtf8OrWindows1252(QByteArray("\xEF\xBB\xBF/m/\xE9.mp3")), QStringLiteral("/m/\u00e9.mp3"));
}

TEST(FileAttributes, ReadOnlyIsTheOwnerWriteBit)
{
    test::TempDir dir;
    const QString f = dir.write(QStringLiteral("a.mp3"), "x");
    EXPECT_EQ(FileAttributes(f), Attr::None);
    ASSERT_TRUE(SetFileAttributes(f, Attr::ReadOnly));
    EXPECT_EQ(FileAttributes(f), Attr::ReadOnly);
    ASSERT_TRUE(SetFileAttributes(f, Attr::Archive));
    EXPECT_EQ(FileAttributes(f), Attr::None);
    EXPECT_EQ(FileAttributes(dir.file(QStringLiteral("missing"))), -1);
    EXPECT_FALSE(SetFileAttributes(dir.file(QStringLiteral("missing")), Attr::None));
}
