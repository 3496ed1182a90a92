#include "platform/PathCodec.h"
#include "platform/PathFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include "TestSupport.h"
#include <gtest/gtest.h>
#include <sys/stat.h>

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

TEST(PathCodec, TextForPeopleAndForTags)
{
    const QString latin1 = DecodePath("/m/Caf\xE9 - Alb\xFAm/line\nbreak\t\x7F.mp3");
    // PathText keeps control characters (JSON escapes them); DisplayPath shows them.
    EXPECT_EQ(PathText(latin1), QStringLiteral("/m/Caf\uFFFD - Alb\uFFFDm/line\nbreak\t\x7F.mp3"));
    EXPECT_EQ(DisplayPath(latin1), QStringLiteral("/m/Caf\uFFFD - Alb\uFFFDm/line\u240Abreak\u2409\u2421.mp3"));
    EXPECT_EQ(DisplayPath(QStringLiteral("/m/caf\u00e9.mp3")), QStringLiteral("/m/caf\u00e9.mp3"));
    // A name that is not UTF-8 reads as Windows-1252 for tags; UTF-8 names stay.
    EXPECT_EQ(NameText(DecodePath("Caf\xE9 - Alb\xFAm \x80")), QStringLiteral("Caf\u00e9 - Alb\u00fam \u20ac"));
    EXPECT_EQ(NameText(QStringLiteral("Caf\u00e9")), QStringLiteral("Caf\u00e9"));
}

TEST(PathCodec, JsonFormKeepsTheExactBytes)
{
    const QByteArray cases[] = {"/m/plain.mp3", "/m/caf\xC3\xA9\n.mp3", "/m/caf\xE9.mp3", "/m/\xFF\xFE\"\\"};
    for (const QByteArray &bytes : cases) {
        const QString path = DecodePath(bytes);
        QJsonObject o;
        InsertJsonPath(o, QStringLiteral("path"), path);
        // Through the JSON text and back, as a journal line or the CLI's output goes.
        const QJsonObject back = QJsonDocument::fromJson(QJsonDocument(o).toJson()).object();
        EXPECT_EQ(EncodePath(JsonPath(back, QStringLiteral("path"))), bytes) << bytes.toHex().constData();
        EXPECT_EQ(back.contains(QStringLiteral("path_bytes")), HasRawBytes(path));
        EXPECT_EQ(back.value(QStringLiteral("path")).toString(), PathText(path));
    }
    QJsonObject o;
    InsertJsonPath(o, QStringLiteral("path"), DecodePath("/m/caf\xE9.mp3"));
    EXPECT_EQ(o.value(QStringLiteral("path_bytes")).toString(), QStringLiteral("L20vY2Fm6S5tcDM="));
    o.insert(QStringLiteral("path_bytes"), QStringLiteral("not base64!"));
    EXPECT_EQ(JsonPath(o, QStringLiteral("path")), QString());
    EXPECT_EQ(JsonPath(QJsonObject(), QStringLiteral("path")), QString());
}

TEST(PathFile, OpensAndFindsNamesThatAreNotUtf8)
{
    test::TempDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + "/Caf\xE9";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QString file = DecodePath(folder + "/\xE9t\xE9.mp3");
    QFile out;
    ASSERT_TRUE(OpenFile(out, file, QIODevice::WriteOnly | QIODevice::NewOnly));
    out.write("abc");
    out.close();
    QFile again;
    QString why;
    EXPECT_FALSE(OpenFile(again, file, QIODevice::WriteOnly | QIODevice::NewOnly, &why));
    EXPECT_FALSE(why.isEmpty());
    QByteArray bytes;
    EXPECT_TRUE(ReadWholeFile(file, bytes, 100));
    EXPECT_EQ(bytes, "abc");
    EXPECT_FALSE(ReadWholeFile(file, bytes, 2));
    EXPECT_FALSE(ReadWholeFile(DecodePath(folder), bytes, 100));
    EXPECT_TRUE(IsRegularFile(file));
    EXPECT_TRUE(IsFolder(DecodePath(folder)));
    EXPECT_EQ(CanonicalPath(DecodePath(folder + "/./\xE9t\xE9.mp3")), CanonicalPath(file));
    EXPECT_FALSE(CanonicalPath(file).isEmpty());

    // What a Qt file dialog answers for that file (each such byte as U+FFFD) leads back to it.
    const QString fromDialog = QFile::decodeName(EncodePath(file));
    ASSERT_NE(fromDialog, file);
    EXPECT_EQ(ExactPathOf(fromDialog), file);
    EXPECT_EQ(ExactPathOf(QFile::decodeName(folder)), DecodePath(folder));
    EXPECT_EQ(ExactPathOf(dir.path()), dir.path());
    // Two names that Qt shows alike: nothing to choose between, the answer stays.
    ASSERT_EQ(::mkdir((folder + "/\xE8t\xE9.mp3").constData(), 0755), 0);
    EXPECT_EQ(ExactPathOf(fromDialog), fromDialog);
}
