/*
 * Checks the JSON job file format alongside the binary script record. It covers how the two are
 * told apart from their first bytes, and how the file name is checked. It then checks that
 * WriteJobFile adds the format name and version, and that ReadJobFile and DecodeJobFile return the
 * settings or a readable error for each kind of broken input.
 */
#include "script/JobFile.h"

#include "TestSupport.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace orv;
using orv::test::readAll;
using orv::test::TempDir;

TEST(JobFile, ToldFromAScriptRecordByItsFirstCharacter)
{
    // Only a '{' after an optional UTF-8 byte order mark and whitespace marks a job file, so a
    // JSON array, an empty head or a blank head counts as a script record.
    const std::pair<QByteArray, bool> cases[] = {
        {"{}", true},
        {"\xEF\xBB\xBF  \r\n\t{", true},
        {"10\xFF\xFF", false}, // a script record starts with its version stamp
        {"", false},
        {" ", false},
        {"[{}]", false},
    };
    for (const auto &[head, job] : cases)
        EXPECT_EQ(LooksLikeJobFile(head), job) << head.toStdString();
    // The extension check ignores case and looks only at the last suffix of the file name, so
    // "b.ovs.OVJ" passes and a folder named ".ovj" does not.
    EXPECT_TRUE(IsJobFileName(QStringLiteral("/a/b.ovs.OVJ")));
    EXPECT_FALSE(IsJobFileName(QStringLiteral("/a.ovj/b.ovs")));
    EXPECT_FALSE(IsJobFileName(QStringLiteral("ovj")));
}

TEST(JobFile, WritesItsFormatAndVersionAndReadsThemBack)
{
    TempDir dir;
    QJsonObject settings;
    settings.insert(QStringLiteral("summary"), QStringLiteral("Кино 東京 😀 café €"));
    const QString path = dir.file(QStringLiteral("job.ovj"));
    ASSERT_TRUE(WriteJobFile(path, settings));
    const QByteArray bytes = readAll(path);
    // The file is written indented, with a space after each colon, which is why these exact
    // substrings match.
    EXPECT_TRUE(bytes.contains("\"format\": \"orvantis-job\""));
    EXPECT_TRUE(bytes.contains("\"version\": 1"));
    // Non-ASCII text must appear as raw UTF-8 bytes in the file.
    EXPECT_TRUE(bytes.contains(QStringLiteral("Кино 東京 😀 café €").toUtf8())); // readable, not escaped
    const JobFileRead read = ReadJobFile(path);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_EQ(read.job.value(QStringLiteral("summary")).toString(), QStringLiteral("Кино 東京 😀 café €"));

    // A folder of that name, or a folder that does not exist: false, with a reason.
    QString error;
    // Writing to a path that is a folder must fail and fill the optional error string.
    EXPECT_FALSE(WriteJobFile(dir.path(), settings, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(WriteJobFile(dir.path() + QStringLiteral("/none/a.ovj"), settings, &error));
}

TEST(JobFile, BrokenFilesAreRefusedWithTheirReason)
{
    // Each reason is checked as a substring of the error. The version must be a whole number of at
    // least 1, and 3 is reported as coming from a newer program.
    const std::pair<QByteArray, const char *> cases[] = {
        {"{\"format\": \"orvantis-job\", \"version\": 1,", "not valid JSON"},
        {"{\"format\": \"orvantis-job\", \"version\": 1, \"x\": \"\xC3\x28\"}", "not UTF-8"},
        {"[1, 2]", "not an object"},
        {"{\"version\": 1}", "\"format\" is not \"orvantis-job\""},
        {"{\"format\": \"orvantis-job\"}", "\"version\" must be a whole number"},
        {"{\"format\": \"orvantis-job\", \"version\": \"1\"}", "\"version\" must be a whole number"},
        {"{\"format\": \"orvantis-job\", \"version\": 1.5}", "\"version\" must be a whole number"},
        {"{\"format\": \"orvantis-job\", \"version\": 0}", "\"version\" must be a whole number"},
        {"{\"format\": \"orvantis-job\", \"version\": 3}", "newer version of the program (job file version 3"},
    };
    for (const auto &[bytes, reason] : cases) {
        const JobFileRead read = DecodeJobFile(bytes);
        EXPECT_FALSE(read.ok) << bytes.toStdString();
        EXPECT_TRUE(read.error.contains(QString::fromUtf8(reason))) << read.error.toStdString();
    }
    // A leading byte order mark is accepted by the decoder as well as by LooksLikeJobFile.
    EXPECT_TRUE(DecodeJobFile("\xEF\xBB\xBF{\"format\": \"orvantis-job\", \"version\": 1}").ok);

    TempDir dir;
    // A missing file gives this exact message, while a folder only has to fail.
    EXPECT_EQ(ReadJobFile(dir.file(QStringLiteral("missing.ovj"))).error, QStringLiteral("no such file"));
    EXPECT_FALSE(ReadJobFile(dir.path()).ok);
}
