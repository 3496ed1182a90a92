/*
 * Checks the fixed-size binary script record against a copy of its layout built by hand. The copy
 * has 2-byte stamp, 16-bit little-endian flags and genres, and 256-byte Windows-1252 text fields,
 * 2592 bytes in all. The tests read that copy, write a record and compare byte for byte, and check
 * the text encoding. They also check that failed reads leave the record untouched and that a
 * partial decode fills only the fields the bytes cover.
 */
#include "script/ScriptRecord.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace orv;
using orv::test::readAll;
using orv::test::TempDir;

namespace {

// Builders for the file layout, independent of the code under test.
QByteArray text(const QByteArray &latin1, int width = 256)
{
    // Pads with spaces or cuts to the width, so every field is exactly 256 bytes. For example,
    // "2001" becomes 4 bytes plus 252 spaces, and 300 'A's become 256.
    return latin1.left(width) + QByteArray(qMax(0, width - static_cast<int>(latin1.size())), ' ');
}

QByteArray le16(int v)
{
    // Going through int16_t makes negative values two's complement. For example, -1 gives FF FF,
    // -2 gives FE FF and 17 gives 11 00, low byte first.
    const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
    return QByteArray(1, static_cast<char>(u & 0xFF)) + QByteArray(1, static_cast<char>(u >> 8));
}

// T and F are -1 and 0, the values the reader returns for a set and a clear flag.
const QByteArray T = le16(-1), F = le16(0);

// A script file written by hand from the layout table, field by field.
QByteArray handMadeScript(const QByteArray &stamp = "10")
{
    QByteArray b;
    b += stamp;                                 //  0 Version
    b += T + F;                                 //  2 IncludeID3v1, 4 IncludeID3v2
    b += T + F;                                 //  6 EditID3v1, 8 EditID3v2
    b += F + T;                                 // 10 RemoveID3v1, 12 RemoveID3v2
    b += F + le16(1);                           // 14 CopyToID3v1, 16 CopyToID3v2 (any non-zero)
    b += text("%track");                        // 18 ID3v1Track
    b += text("%title \xE9\x80");               // 274 ID3v1Title: é and € in Windows-1252
    b += text("%artist");                       // 530 ID3v1Artist
    b += text("%album");                        // 786 ID3v1Album
    b += text("2001");                          // 1042 ID3v1Year
    b += le16(17);                              // 1298 ID3v1Genre
    b += text("");                              // 1300 ID3v2Track
    b += text("v2 title");                      // 1556 ID3v2Title
    b += text(QByteArray(256, 'A'));            // 1812 ID3v2Artist: full width, no padding
    b += text("v2 album");                      // 2068 ID3v2Album
    b += text("1999");                          // 2324 ID3v2Year
    b += le16(-2);                              // 2580 ID3v2Genre
    b += T + F;                                 // 2582 TestProcess, 2584 ProceedWithoutTest
    b += T + F + T;                             // 2586 ClearReadOnly, ResetReadOnly, ResetArchive
    return b;
}

} // namespace

TEST(ScriptFile, ReadsAFileBuiltFromTheLayout)
{
    const QByteArray bytes = handMadeScript();
    // The hand-built layout must add up to the record's declared size: 18 + 5×256 + 2 + 5×256 + 2
    // + 10 = 2592.
    ASSERT_EQ(bytes.size(), ScriptRecord::FileSize);
    TempDir dir;
    const QString path = dir.write("job.ovs", bytes);

    ScriptRecord r;
    ASSERT_TRUE(ReadScriptFile(path, r));
    EXPECT_EQ(r.Version, "10");
    EXPECT_EQ((std::vector<int>{r.IncludeID3v1, r.IncludeID3v2, r.EditID3v1, r.EditID3v2, r.RemoveID3v1,
                                r.RemoveID3v2, r.CopyToID3v1, r.CopyToID3v2}),
              (std::vector<int>{-1, 0, -1, 0, 0, -1, 0, 1}));
    EXPECT_EQ(r.ID3v1Track, QString("%track").leftJustified(256));
    // The reader decodes Windows-1252 into Unicode and keeps the trailing padding, so fields
    // compare against 256-wide strings.
    EXPECT_EQ(r.ID3v1Title, QString::fromUtf8("%title é€").leftJustified(256));
    EXPECT_EQ(r.ID3v1Artist.trimmed(), "%artist");
    EXPECT_EQ(r.ID3v1Album.trimmed(), "%album");
    EXPECT_EQ(r.ID3v1Year.trimmed(), "2001");
    EXPECT_EQ(r.ID3v1Genre, 17);
    EXPECT_EQ(r.ID3v2Track, QString(256, ' '));
    EXPECT_EQ(r.ID3v2Title.trimmed(), "v2 title");
    EXPECT_EQ(r.ID3v2Artist, QString(256, 'A'));
    EXPECT_EQ(r.ID3v2Album.trimmed(), "v2 album");
    EXPECT_EQ(r.ID3v2Year.trimmed(), "1999");
    EXPECT_EQ(r.ID3v2Genre, -2);
    EXPECT_EQ((std::vector<int>{r.TestProcess, r.ProceedWithoutTest, r.ClearReadOnly, r.ResetReadOnly,
                                r.ResetArchive}),
              (std::vector<int>{-1, 0, -1, 0, -1}));

    // Writing what was read gives the same bytes back.
    ASSERT_TRUE(WriteScriptFile(dir.path() + "/again.ovs", r));
    // Because padding is kept on read, writing the record back reproduces every byte.
    EXPECT_EQ(readAll(dir.path() + "/again.ovs"), bytes);
}

TEST(ScriptFile, WritesTheLayoutByteForByte)
{
    ScriptRecord r;
    r.Version = "99"; // replaced by the stamp
    r.IncludeID3v1 = -1;
    r.EditID3v1 = -1;
    r.RemoveID3v2 = -1;
    r.CopyToID3v2 = 1;
    r.ID3v1Track = "%track";
    r.ID3v1Title = QString::fromUtf8("%title é€");
    r.ID3v1Artist = "%artist";
    r.ID3v1Album = "%album";
    r.ID3v1Year = "2001";
    r.ID3v1Genre = 17;
    r.ID3v2Title = "v2 title";
    // Text longer than a field is cut to 256 characters, which matches the unpadded full-width
    // artist of the hand-made file.
    r.ID3v2Artist = QString(300, 'A'); // cut to 256
    r.ID3v2Album = "v2 album";
    r.ID3v2Year = "1999";
    r.ID3v2Genre = -2;
    r.TestProcess = -1;
    r.ClearReadOnly = -1;
    r.ResetArchive = -1;

    TempDir dir;
    // Over an older, longer file: the new file is exactly one record.
    const QString path = dir.write("job.ovs", QByteArray(5000, 'z'));
    ASSERT_TRUE(WriteScriptFile(path, r));
    EXPECT_EQ(r.Version, "10");
    // Fields left at their defaults write as 0 flags and all-space texts. The non-zero CopyToID3v2
    // of 1 is written as it stands, not as -1.
    EXPECT_EQ(readAll(path), handMadeScript());
}

TEST(ScriptFile, TextsOutsideWindows1252BecomeQuestionMarks)
{
    ScriptRecord r;
    r.ID3v1Title = QString::fromUtf8("Кино 😀");
    const QByteArray bytes = EncodeScriptRecord(r);
    // Each Cyrillic letter becomes one '?', and the emoji, though it is two UTF-16 units, also
    // becomes a single '?'. The remaining bytes of the field are space padding.
    EXPECT_EQ(bytes.mid(274, 8), QByteArray("???? ?  "));
}

TEST(ScriptFile, RefusesWhatIsNotAWholeScriptOfThisVersion)
{
    TempDir dir;
    QDir().mkpath(dir.path() + "/folder.ovs");
    QByteArray other = handMadeScript("11");
    struct Row {
        const char *name;
        QString path;
    };
    const Row rows[] = {
        {"missing", dir.path() + "/missing.ovs"},
        {"folder", dir.path() + "/folder.ovs"},
        {"empty path", QString()},
        {"other version", dir.write("v11.ovs", other)},
        {"short", dir.write("short.ovs", handMadeScript().left(2591))},
        {"just the stamp", dir.write("stamp.ovs", "10")},
        {"empty file", dir.write("empty.ovs", "")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ScriptRecord r;
        r.ID3v1Title = "untouched";
        EXPECT_FALSE(ReadScriptFile(row.path, r));
        EXPECT_EQ(r.ID3v1Title, "untouched");
    }

    // Only the stamp and the first 2592 bytes count: arbitrary content and extra bytes are fine.
    QByteArray arbitrary(3000, '\xFF');
    // All bytes 0xFF except the stamp: each flag decodes as FF FF = -1, and each text as 256
    // copies of U+00FF (ÿ in Windows-1252).
    arbitrary.replace(0, 2, "10");
    ScriptRecord r;
    EXPECT_TRUE(ReadScriptFile(dir.write("arbitrary.ovs", arbitrary), r));
    EXPECT_EQ(r.ResetArchive, -1);
    EXPECT_EQ(r.ID3v2Year, QString(256, QChar(0xFF)));
}

TEST(ScriptFile, WriteFailuresAreFalse)
{
    TempDir dir;
    QDir().mkpath(dir.path() + "/folder.ovs");
    ScriptRecord r;
    EXPECT_FALSE(WriteScriptFile(dir.path() + "/folder.ovs", r));
    EXPECT_FALSE(WriteScriptFile(dir.path() + "/no/such/folder/job.ovs", r));
    EXPECT_FALSE(WriteScriptFile(QString(), r));
    if (QFile::exists("/dev/full")) {
        EXPECT_FALSE(WriteScriptFile("/dev/full", r)); // disk full
    }
}

TEST(ScriptFile, DecodeReadsOnlyTheFieldsTheBytesHold)
{
    ScriptRecord r;
    r.ID3v1Track = "kept";
    r.ResetArchive = 5;
    // 100 bytes cover the stamp, all eight flags (bytes 0–17) and 82 bytes of ID3v1Track. An
    // incomplete field is skipped, so ID3v1Track and every later field keep their old values.
    DecodeScriptRecord(handMadeScript().left(100), r); // up to the middle of ID3v1Track
    EXPECT_EQ(r.Version, "10");
    EXPECT_EQ(r.CopyToID3v2, 1);
    EXPECT_EQ(r.ID3v1Track, "kept");
    EXPECT_EQ(r.ResetArchive, 5);
}
