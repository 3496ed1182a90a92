/*
 * Drives ProcessRun and RollBack on temporary copies of MP3 fixtures. Each test builds a Session,
 * fills its fileList, and sets its job through setJob. It then checks the file bytes, the tags
 * read back from disk, the undo store, the report, and the call sequences that FakePrompts and
 * RecordingProgress record. The helpers split an MP3 into its audio part and compare tag fields
 * after trimming, so a check does not depend on how a tag is laid out. Every RollBack call follows
 * a ProcessRun on the same Session, because RollBack works from the undo store that run left.
 */
#include "TestSupport.h"

#include "platform/FileAttributes.h"
#include "run/JobOptions.h"
#include "run/ProcessRun.h"
#include "run/Session.h"
#include "tags/TagAccess.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/stat.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace orv;
using namespace orv::test;

namespace {

// The audio part of an MP3: after an ID3v2 tag, before a trailing ID3v1 tag.
QByteArray audioBytes(const QByteArray &file)
{
    // A start of 0 means the file has no ID3v2 header. Otherwise bytes 6 to 9 hold the tag size as
    // four 7-bit groups, and 10 header bytes are added. For example, size bytes 0,0,2,1 give
    // (2<<7)|1 = 257, so the audio starts at 267.
    int start = 0;
    if (file.startsWith("ID3") && file.size() >= 10) {
        const auto b = [&](int i) { return int(uchar(file.at(i))); };
        start = 10 + ((b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9));
    }
    int end = int(file.size());
    // An ID3v1 tag is only looked for in the last 128 bytes, and only when at least 128 bytes lie
    // past the ID3v2 tag. For example, a 1000-byte file with start 267 has "TAG" checked at offset
    // 872; if it matches, the audio is bytes 267 to 871, which is 605 bytes.
    if (end - start >= 128 && file.mid(end - 128, 3) == "TAG")
        end -= 128;
    return file.mid(start, end - start);
}

bool hasV1Tag(const QByteArray &file)
{
    // The same last-128-bytes test as audioBytes, but over the whole file.
    return file.size() >= 128 && file.mid(file.size() - 128, 3) == "TAG";
}

TagRecord readBack(const QString &path)
{
    // The record is cleared first, so fields the read does not fill compare as cleared values. A
    // failed read marks the test failed and names the path, but the record is still returned.
    TagRecord r;
    ClearTagRecord(r);
    EXPECT_TRUE(ReadTagRecord(path, r)) << path.toStdString();
    return r;
}

// The fields a write stores, compared as the file gives them back.
QStringList v2Fields(const TagRecord &r)
{
    // The tag-present flag becomes text so the whole record is one list for EXPECT_EQ, and
    // trimming keeps padding from counting as a difference.
    return {QString::number(r.V2TAGEXIST), r.v2title.trimmed(), r.v2artist.trimmed(), r.v2album.trimmed(),
            r.v2year.trimmed(), r.v2genre.trimmed(), r.v2track.trimmed()};
}
QStringList v1Fields(const TagRecord &r)
{
    // The ID3v1 genre is a number, so it is turned into text alongside the trimmed string fields.
    return {QString::number(r.V1TAGEXIST), r.v1title.trimmed(), r.v1Artist.trimmed(), r.v1Album.trimmed(),
            r.v1Year.trimmed(), QString::number(r.v1Genre), r.v1Track.trimmed()};
}

// The messages shown, each cut to its first paragraph (the fixed text; the failed files
// follow it).
QStringList headlines(const FakePrompts &prompts)
{
    QStringList out;
    for (const QString &t : prompts.texts())
        out << t.section(QStringLiteral("\n\n"), 0, 0);
    return out;
}

void setJob(Session &s, const JobOptions &o)
{
    // Only the settings part of BuildJobSettings is used. The three attribute flags live directly
    // on the Session, so they are copied from the options one by one.
    s.JobSettings = BuildJobSettings(o).settings;
    s.ClearReadOnly = o.clearReadOnly;
    s.ResetReadOnly = o.resetReadOnly;
    s.ResetArchive = o.resetArchive;
}

// ID3v1 removed, ID3v2 title from the list position and the file name.
JobOptions moveJob()
{
    JobOptions o;
    o.editV1 = false;
    o.removeV1 = true;
    // In the tests below this template gives, for example, "02 BOTH" for both.mp3 at list position
    // 2: a two-digit position, then the name without extension in upper case.
    o.v2Title = QStringLiteral("%posm3u %filname$upp");
    return o;
}

bool canSetImmutable(const QString &path)
{
    // Any nonzero result, including QProcess's negative codes when chattr cannot be started or
    // crashes, means the attribute could not be set, and the caller skips its test.
    return QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
}
void clearImmutable(const QString &path)
{
    // The result is ignored. This only clears the attribute so the file can be removed again when
    // the directory is cleaned up.
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
}

} // namespace

TEST(ProcessRun, TestRunReportsAndKeepsUndoButWritesNothing)
{
    TempDir dir;
    Session s;
    s.fileList = {dir.copyFixture("both.mp3"), dir.copyFixture("v1only.mp3"), dir.copyFixture("notag.mp3")};
    QList<QByteArray> before;
    for (const QString &f : s.fileList)
        before << readAll(f);
    setJob(s, moveJob());
    s.ResetReadOnly = true; // a test run never touches attributes

    FakePrompts prompts;
    RecordingProgress progress;
    // The false argument makes this a test run: it reads and reports, but writes nothing.
    EXPECT_TRUE(ProcessRun(s, false, prompts, progress));

    for (int i = 0; i < s.fileList.size(); ++i) {
        EXPECT_EQ(readAll(s.fileList.at(i)), before.at(i));
        // ResetReadOnly is set in the job, yet the attributes stay untouched, as the comment on
        // that line says.
        EXPECT_EQ(FileAttributes(s.fileList.at(i)), Attr::None);
    }
    EXPECT_TRUE(prompts.shown.isEmpty());
    // The progress sequence is: busy on, a caption, a range of 0 to the file count, a 1-based
    // value for each file followed by a repaint, then hide and busy off.
    EXPECT_EQ(progress.calls,
              (QStringList{"busy:1", "repaint", "caption:Testing Operation...", "range:0:3", "show", "value:1",
                           "repaint", "value:2", "repaint", "value:3", "repaint", "hide", "busy:0"}));

    // A test run still saves one undo record per file, holding the tags as read before the job.
    // UndoWritten stays false for each of them, so RollBack has nothing to put back.
    ASSERT_EQ(s.undo.size(), 3);
    const TagRecord &saved = s.undo.UndoTags.at(0);
    // The saved record for both.mp3 has both modify flags set and no copy between versions,
    // matching a job that edits ID3v2 and removes ID3v1.
    EXPECT_TRUE(saved.V1MODIFY && saved.V2MODIFY && saved.V1TAGEXIST);
    EXPECT_FALSE(saved.v1tov2copy || saved.v2tov1copy);
    EXPECT_EQ(saved.v1title.trimmed(), QStringLiteral("Both V1 Title"));
    EXPECT_EQ(s.undo.UndoWritten, QList<bool>(3, false));

    ASSERT_EQ(s.report.fileCount(), 3);
    // A report entry's text is the 1-based list position followed by the bare file name in
    // brackets.
    EXPECT_EQ(s.report.fileText(1), QStringLiteral("2 [v1only.mp3]"));
    EXPECT_EQ(s.report.fieldTexts(1, 2).at(2), QStringLiteral("Title=02 V1ONLY"));
    // The report shows the planned result rather than the disk: the removed ID3v1 tag appears as
    // absent even though nothing was written.
    EXPECT_EQ(s.report.fieldTexts(0, 1).at(0), QStringLiteral("TagPresent=False"));
    // Run context keeps the last file's values.
    EXPECT_EQ(s.context.ListPosition, 3);
    EXPECT_EQ(s.context.ListCount, 3);
    EXPECT_EQ(s.context.CurrentFile, s.fileList.last());
}

TEST(ProcessRun, RealRunWritesWhatTheReportShowsAndRollBackRestores)
{
    TempDir dir;
    Session s;
    s.fileList = {dir.copyFixture("extraframes.mp3"), dir.copyFixture("both.mp3"), dir.copyFixture("v23only.mp3")};
    QList<QByteArray> before;
    QList<TagRecord> oldTags;
    for (const QString &f : s.fileList) {
        before << readAll(f);
        // Tags are read before the run so that, after the rollback, each file can be compared with
        // its own starting state.
        oldTags << readBack(f);
    }
    setJob(s, moveJob());

    FakePrompts prompts;
    RecordingProgress progress;
    EXPECT_TRUE(ProcessRun(s, true, prompts, progress));
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_TRUE(progress.calls.contains(QStringLiteral("caption:Processing Tagging...")));
    EXPECT_EQ(s.undo.UndoWritten, QList<bool>(3, true));

    for (int i = 0; i < s.fileList.size(); ++i) {
        const QByteArray after = readAll(s.fileList.at(i));
        const TagRecord got = readBack(s.fileList.at(i));
        // What is read back from disk equals the report's record for the same index, so the report
        // is a true preview of the write.
        EXPECT_EQ(v2Fields(got), v2Fields(s.report.recordAt(i))) << i;
        EXPECT_FALSE(got.V1TAGEXIST);
        EXPECT_FALSE(hasV1Tag(after));
        // Tags were rewritten and the ID3v1 tag dropped, but the audio bytes between the tags are
        // unchanged.
        EXPECT_EQ(audioBytes(after), audioBytes(before.at(i))) << i;
    }
    EXPECT_EQ(readBack(s.fileList.at(1)).v2title.trimmed(), QStringLiteral("02 BOTH"));
    // Frames the job does not set are kept.
    const QByteArray extra = readAll(s.fileList.at(0));
    // These frames come from extraframes.mp3 and are not set by the job, so finding them proves
    // the write merges into the existing tag instead of replacing it.
    EXPECT_TRUE(extra.contains("A comment"));
    EXPECT_TRUE(extra.contains("Happy"));
    EXPECT_TRUE(extra.contains("APIC"));

    FakePrompts undoPrompts;
    RecordingProgress undoProgress;
    EXPECT_TRUE(RollBack(s, undoPrompts, undoProgress));
    EXPECT_TRUE(undoPrompts.shown.isEmpty());
    // The rollback counts down from 3 to 1 with no repaints, restoring the last file first.
    EXPECT_EQ(undoProgress.calls,
              (QStringList{"busy:1", "repaint", "caption:Rolling Back Last Operation...", "range:0:3", "show",
                           "value:3", "value:2", "value:1", "hide", "busy:0"}));
    for (int i = 0; i < s.fileList.size(); ++i) {
        const TagRecord got = readBack(s.fileList.at(i));
        EXPECT_EQ(v1Fields(got), v1Fields(oldTags.at(i))) << i;
        EXPECT_EQ(v2Fields(got), v2Fields(oldTags.at(i))) << i;
        EXPECT_EQ(audioBytes(readAll(s.fileList.at(i))), audioBytes(before.at(i)));
    }
    // Undo again from the same store: the same tags.
    EXPECT_TRUE(RollBack(s, undoPrompts, undoProgress));
    EXPECT_EQ(v2Fields(readBack(s.fileList.at(1))), v2Fields(oldTags.at(1)));
}

TEST(ProcessRun, VersionTheJobLeavesAloneIsUntouched)
{
    TempDir dir;
    Session s;
    s.fileList = {dir.copyFixture("both.mp3")};
    const QByteArray before = readAll(s.fileList.first());
    JobOptions o;
    // With includeV1 off, the ID3v1 tag is outside the job. Since it is the last 128 bytes of
    // both.mp3, the check compares that tail byte for byte.
    o.includeV1 = false;
    o.v2Artist = QStringLiteral("New Artist");
    setJob(s, o);
    FakePrompts prompts;
    RecordingProgress progress;
    ASSERT_TRUE(ProcessRun(s, true, prompts, progress));
    const QByteArray after = readAll(s.fileList.first());
    EXPECT_EQ(after.right(128), before.right(128)); // the ID3v1 tag, byte for byte
    EXPECT_EQ(readBack(s.fileList.first()).v2artist.trimmed(), QStringLiteral("New Artist"));
    EXPECT_EQ(audioBytes(after), audioBytes(before));
}

// A file that changed between the list and the run fails alone; the others are written,
// the error is reported once, with the offer to undo.
TEST(ProcessRun, FileBrokenAfterListingFailsAloneAndIsReportedOnce)
{
    // Each case turns the listed b.mp3 into something else after the list is built. The reason
    // text must appear in the error message.
    struct Case {
        const char *name;
        void (*breakIt)(const QString &path);
        const char *reason; // named in the closing message
    };
    const Case cases[] = {
        {"vanished", [](const QString &p) { QFile::remove(p); }, "no such file or directory"},
        {"became a folder", [](const QString &p) { QFile::remove(p); QDir().mkpath(p); }, "a folder, not a file"},
        {"read-only", [](const QString &p) { SetFileAttributes(p, Attr::ReadOnly); }, "the file is read-only"},
        {"became a FIFO", [](const QString &p) { QFile::remove(p); ::mkfifo(QFile::encodeName(p).constData(), 0644); },
         "cannot read its tags: not a regular file"},
        {"not mp3", [](const QString &p) {
             QFile::remove(p);
             QFile::copy(fixturesDir() + QStringLiteral("/notmp3.mp3"), p);
         }, "not an MP3 file"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        Session s;
        s.fileList = {dir.copyFixture("v1only.mp3", "a.mp3"), dir.copyFixture("both.mp3", "b.mp3"),
                      dir.copyFixture("notag.mp3", "c.mp3")};
        setJob(s, moveJob());
        const QString bad = s.fileList.at(1);
        c.breakIt(bad);
        // Left empty when QFileInfo finds no regular file, and the final check then only requires
        // that none has appeared at the path.
        const QByteArray badBefore = QFileInfo(bad).isFile() ? readAll(bad) : QByteArray();

        FakePrompts prompts;
        // Ok dismisses the error message, and No declines the undo offer, so the two good files
        // keep their writes.
        prompts.answers = {MessageAnswer::Ok, MessageAnswer::No};
        RecordingProgress progress;
        EXPECT_FALSE(ProcessRun(s, true, prompts, progress)) << c.name;
        EXPECT_EQ(headlines(prompts), (QStringList{RunErrorMessage(), UndoOfferMessage()})) << c.name;
        // The message body gives the failure count, then each failed path followed by ": " and its
        // reason.
        EXPECT_TRUE(prompts.texts().at(0).contains(QStringLiteral("1 file failed:\n") + bad + QStringLiteral(": ")))
            << prompts.texts().at(0).toStdString();
        EXPECT_TRUE(prompts.texts().at(0).contains(QLatin1String(c.reason))) << prompts.texts().at(0).toStdString();
        EXPECT_EQ(prompts.shown.at(0).icon, MessageIcon::Critical);
        EXPECT_EQ(prompts.shown.at(1).buttons, MessageButtons::YesNo);
        EXPECT_EQ(prompts.shown.at(1).icon, MessageIcon::None);
        // Only the broken middle entry is unwritten; the files on either side are still written.
        EXPECT_EQ(s.undo.UndoWritten, (QList<bool>{true, false, true})) << c.name;
        // c.mp3 is titled "03 C": the failed entry still counts in the numbering.
        EXPECT_EQ(readBack(s.fileList.at(2)).v2title.trimmed(), QStringLiteral("03 C")) << c.name;
        // The broken entry is left as it was: not created, not replaced, not changed.
        if (badBefore.isEmpty())
            EXPECT_FALSE(QFileInfo(bad).isFile()) << c.name;
        else
            EXPECT_EQ(readAll(bad), badBefore) << c.name;
    }
}

TEST(ProcessRun, WriteFailureOnImmutableFile)
{
    TempDir dir;
    Session s;
    s.fileList = {dir.copyFixture("both.mp3")};
    const QString path = s.fileList.first();
    if (!canSetImmutable(path))
        GTEST_SKIP() << "chattr +i is not available here";
    const QByteArray before = readAll(path);
    setJob(s, moveJob());
    FakePrompts prompts;
    prompts.answers = {MessageAnswer::Ok, MessageAnswer::No};
    RecordingProgress progress;
    const bool ok = ProcessRun(s, true, prompts, progress);
    // The file is read and its attribute cleared before the assertions, so the directory can be
    // removed whatever the checks find.
    const QByteArray after = readAll(path);
    clearImmutable(path);
    EXPECT_FALSE(ok);
    EXPECT_EQ(headlines(prompts), (QStringList{RunErrorMessage(), UndoOfferMessage()}));
    // The write on the immutable file fails, so its undo entry is not marked written and the bytes
    // stay the same.
    EXPECT_FALSE(s.undo.written(0));
    EXPECT_EQ(after, before);
}

TEST(ProcessRun, AcceptedUndoOfferRollsBackTheWrittenFiles)
{
    TempDir dir;
    Session s;
    // missing.mp3 is never created, so it fails and triggers the error message and the undo offer.
    s.fileList = {dir.copyFixture("both.mp3"), dir.file(QStringLiteral("missing.mp3"))};
    const TagRecord old = readBack(s.fileList.first());
    setJob(s, moveJob());
    FakePrompts prompts;
    // Yes accepts the undo offer, so the run itself rolls back both.mp3, which it had already
    // written.
    prompts.answers = {MessageAnswer::Ok, MessageAnswer::Yes};
    RecordingProgress progress;
    EXPECT_FALSE(ProcessRun(s, true, prompts, progress));
    EXPECT_TRUE(progress.calls.contains(QStringLiteral("caption:Rolling Back Last Operation...")));
    const TagRecord got = readBack(s.fileList.first());
    EXPECT_EQ(v1Fields(got), v1Fields(old));
    EXPECT_EQ(v2Fields(got), v2Fields(old));
    // The ID3v1 tag that moveJob removed is back on disk after the accepted rollback.
    EXPECT_TRUE(hasV1Tag(readAll(s.fileList.first())));
}

TEST(ProcessRun, TestRunWithFailedReadOffersUndoThatRestoresNothing)
{
    TempDir dir;
    Session s;
    // garbage.mp3 cannot be read, so even a test run ends with the error message and the undo
    // offer.
    s.fileList = {dir.copyFixture("both.mp3"), dir.copyFixture("garbage.mp3")};
    const QByteArray before = readAll(s.fileList.first());
    setJob(s, moveJob());
    FakePrompts prompts;
    prompts.answers = {MessageAnswer::Ok, MessageAnswer::Yes};
    RecordingProgress progress;
    EXPECT_FALSE(ProcessRun(s, false, prompts, progress));
    EXPECT_EQ(headlines(prompts), (QStringList{RunErrorMessage(), UndoOfferMessage()}));
    // The rollback counts down through the list and writes nothing.
    EXPECT_TRUE(progress.calls.contains(QStringLiteral("caption:Rolling Back Last Operation...")));
    // Accepting the offer after a test run changes no bytes, because no undo entry was marked
    // written.
    EXPECT_EQ(readAll(s.fileList.first()), before);
    // The unreadable file still gets its report entry, expanded from a cleared record.
    EXPECT_EQ(s.report.fileCount(), 2);
    // The template is still expanded for the failed entry: position 2 and the upper-case name give
    // "02 GARBAGE".
    EXPECT_EQ(s.report.fieldTexts(1, 2).at(2), QStringLiteral("Title=02 GARBAGE"));
}

TEST(ProcessRun, EmptyList)
{
    Session s;
    setJob(s, moveJob());
    FakePrompts prompts;
    RecordingProgress progress;
    EXPECT_TRUE(ProcessRun(s, true, prompts, progress));
    // With no files, the progress range is 0 to 10 rather than 0 to 0, for both the run and the
    // rollback.
    EXPECT_TRUE(progress.calls.contains(QStringLiteral("range:0:10")));
    EXPECT_TRUE(prompts.shown.isEmpty());
    // An empty list succeeds, shows nothing, and leaves the undo store and report empty; RollBack
    // on that empty store also succeeds.
    EXPECT_EQ(s.undo.size(), 0);
    EXPECT_EQ(s.report.fileCount(), 0);

    RecordingProgress undoProgress;
    EXPECT_TRUE(RollBack(s, prompts, undoProgress));
    EXPECT_TRUE(undoProgress.calls.contains(QStringLiteral("range:0:10")));
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST(ProcessRun, ListLongerThanTheCountersIsRefusedUntouched)
{
    // Positions are 16-bit; walking further would number files wrongly.
    TempDir dir;
    Session s;
    const QString real = dir.copyFixture("both.mp3");
    const QByteArray before = readAll(real);
    // MaxListEntries copies of one path plus one more, which is a single entry over the limit.
    s.fileList = QStringList(MaxListEntries, real) << real;
    setJob(s, moveJob());
    FakePrompts prompts;
    RecordingProgress progress;
    EXPECT_FALSE(ProcessRun(s, true, prompts, progress));
    // The list is refused before any file is handled: there is only the error message, with no
    // undo offer, no changed bytes and no undo records.
    EXPECT_EQ(prompts.texts(), QStringList{RunErrorMessage()});
    EXPECT_EQ(readAll(real), before);
    EXPECT_EQ(s.undo.size(), 0);
}

TEST(ProcessRun, FolderPositionAndTotalRestartWhenTheFolderChanges)
{
    TempDir dir;
    Session s;
    const auto copy = [&](const char *as) { return dir.copyFixture("notag.mp3", QString::fromLatin1(as)); };
    // "A" and "a" are different folders; returning to a folder starts again at 1. The
    // folder total counts the run of entries, not the folder's three files on disk.
    s.fileList = {copy("a/1.mp3"), copy("a/2.mp3"), copy("b/1.mp3"), copy("a/3.mp3"), copy("A/1.mp3")};
    JobOptions o;
    o.includeV1 = false;
    // The folder position and folder total are counted per run of consecutive entries in one
    // folder, and the list total covers all entries. Each number is two digits.
    o.v2Title = QStringLiteral("%posfol/%foltotal of %m3utotal");
    setJob(s, o);
    FakePrompts prompts;
    RecordingProgress progress;
    ASSERT_TRUE(ProcessRun(s, false, prompts, progress));
    QStringList titles;
    for (int i = 0; i < s.report.fileCount(); ++i)
        titles << s.report.recordAt(i).v2title.trimmed();
    // a/1 and a/2 form one run of two. b/1 is alone. a/3 comes after b, so it starts again at
    // 01/01. A/1 is a different folder. The list total is 05 throughout.
    EXPECT_EQ(titles, (QStringList{"01/02 of 05", "02/02 of 05", "01/01 of 05", "01/01 of 05", "01/01 of 05"}));
    // The report text carries only the file name, so the fifth entry reads "5 [1.mp3]" without its
    // folder.
    EXPECT_EQ(s.report.fileText(4), QStringLiteral("5 [1.mp3]"));
}

TEST(ProcessRun, WritingOptionsSetAttributes)
{
    struct Case {
        const char *name;
        // Fields: whether the file starts read-only, the three attribute options, whether the
        // write is expected to succeed, and the attributes expected afterwards.
        bool startReadOnly, clear, resetReadOnly, resetArchive;
        bool written;
        int attributesAfter;
    };
    const Case cases[] = {
        {"clear read-only before writing", true, true, false, false, true, Attr::None},
        {"read-only after writing", false, false, true, false, true, Attr::ReadOnly},
        {"archive last: writable", false, false, true, true, true, Attr::None},
        // The write fails on a read-only file; the after-write option is applied all the same.
        {"failed write still gets archive", true, false, false, true, false, Attr::None},
    };
    for (const Case &c : cases) {
        TempDir dir;
        Session s;
        s.fileList = {dir.copyFixture("both.mp3")};
        const QString path = s.fileList.first();
        if (c.startReadOnly)
            SetFileAttributes(path, Attr::ReadOnly);
        JobOptions o = moveJob();
        o.clearReadOnly = c.clear;
        o.resetReadOnly = c.resetReadOnly;
        o.resetArchive = c.resetArchive;
        setJob(s, o);
        FakePrompts prompts;
        prompts.answers = {MessageAnswer::Ok, MessageAnswer::No};
        RecordingProgress progress;
        // With a single file, ProcessRun's result matches whether that one file was written.
        EXPECT_EQ(ProcessRun(s, true, prompts, progress), c.written) << c.name;
        EXPECT_EQ(s.undo.written(0), c.written) << c.name;
        EXPECT_EQ(FileAttributes(path), c.attributesAfter) << c.name;
        // moveJob removes ID3v1, so the tag is gone exactly when the write happened.
        EXPECT_EQ(readBack(path).V1TAGEXIST, !c.written) << c.name;
        // Rollback gives the file back its mode as it was before the run, also where
        // only the attribute step changed it.
        EXPECT_TRUE(RollBack(s, prompts, progress)) << c.name;
        // In the third case both after-write options are set and the file ends with no attributes,
        // so the archive step leaves it writable. Whatever the case, the rollback returns the
        // starting attributes.
        EXPECT_EQ(FileAttributes(path), c.startReadOnly ? Attr::ReadOnly : Attr::None) << c.name;
        EXPECT_TRUE(readBack(path).V1TAGEXIST) << c.name;
    }
}

TEST(RollBack, FailedRestoreIsReportedOnceAndTheOthersAreRestored)
{
    TempDir dir;
    Session s;
    s.fileList = {dir.copyFixture("both.mp3", "a.mp3"), dir.copyFixture("both.mp3", "b.mp3")};
    setJob(s, moveJob());
    FakePrompts prompts;
    RecordingProgress progress;
    ASSERT_TRUE(ProcessRun(s, true, prompts, progress));
    // a.mp3 is deleted after a successful run, so its restore must fail.
    QFile::remove(s.fileList.at(0));
    EXPECT_FALSE(RollBack(s, prompts, progress));
    EXPECT_EQ(headlines(prompts), QStringList{RollBackErrorMessage()});
    EXPECT_TRUE(prompts.texts().first().contains(s.fileList.at(0) + QStringLiteral(": not restored: no such file or directory")))
        << prompts.texts().first().toStdString();
    EXPECT_EQ(prompts.shown.first().icon, MessageIcon::Critical);
    // The failure is reported once, and b.mp3 still gets its original title back.
    EXPECT_EQ(readBack(s.fileList.at(1)).v2title.trimmed(), QStringLiteral("Both V2 Title"));
    // A failed restore does not recreate a deleted file.
    EXPECT_FALSE(QFileInfo::exists(s.fileList.at(0)));
}

// Undone last write first: each undo of the file must find it as the one after left it,
// also when a write grew the file into a new one (a new inode each time).
TEST(RollBack, FileListedTwiceGetsItsOriginalBytesBack)
{
    for (const bool grows : {false, true}) {
        SCOPED_TRACE(grows ? "each write grows the file" : "written in place");
        TempDir dir;
        Session s;
        const QString path = dir.copyFixture("both.mp3");
        const QByteArray original = readAll(path);
        s.fileList = {path, path};
        JobOptions o;
        o.includeV1 = false;
        // Each pass appends to the title.
        o.v2Title = QStringLiteral("%id3v2title ") + (grows ? QString(3000, QLatin1Char('g')) : QStringLiteral("x"));
        setJob(s, o);
        FakePrompts prompts;
        RecordingProgress progress;
        ASSERT_TRUE(ProcessRun(s, true, prompts, progress));
        ASSERT_TRUE(readBack(path).v2title.trimmed().endsWith(grows ? QStringLiteral("gg") : QStringLiteral("x x")));
        ASSERT_TRUE(RollBack(s, prompts, progress)) << prompts.texts().join('\n').toStdString();
        // Undoing the second entry first and then the first entry gives back the file's exact
        // original bytes, in both cases.
        EXPECT_EQ(readAll(path), original);
    }
}

TEST(RollBack, TestRunReplacesTheUndoStoreOfARealRun)
{
    TempDir dir;
    Session s;
    s.fileList = {dir.copyFixture("both.mp3")};
    setJob(s, moveJob());
    FakePrompts prompts;
    RecordingProgress progress;
    ASSERT_TRUE(ProcessRun(s, true, prompts, progress));
    // The test run that follows the real run replaces the undo store with records read from the
    // written file.
    ASSERT_TRUE(ProcessRun(s, false, prompts, progress));
    const QByteArray written = readAll(s.fileList.first());
    EXPECT_TRUE(RollBack(s, prompts, progress));
    // So the rollback restores the tags the real run wrote, leaving the bytes as they were after
    // writing.
    EXPECT_EQ(readAll(s.fileList.first()), written);
}

TEST(ProcessRun, HugeTemplateIsCutToTheFieldWidth)
{
    TempDir dir;
    Session s;
    s.fileList = {dir.copyFixture("notag.mp3")};
    JobOptions o;
    o.includeV1 = false;
    // Ten thousand 'x' characters come before %filname.
    o.v2Title = QString(10000, QLatin1Char('x')) + QStringLiteral("%filname");
    setJob(s, o);
    FakePrompts prompts;
    RecordingProgress progress;
    ASSERT_TRUE(ProcessRun(s, true, prompts, progress));
    // The result is cut to 256 characters, so only the 'x' characters survive and the file name
    // never appears.
    EXPECT_EQ(readBack(s.fileList.first()).v2title.trimmed(), QString(256, QLatin1Char('x')));
}

TEST(ProcessRun, ObserverSeesEveryFileAndCanHoldBackAWrite)
{
    // An observer that cannot keep its journal for the second file: that file must not
    // be touched, and the run counts it as an error.
    struct Observer : WriteObserver {
        QStringList calls;
        // Logs the position, the old ID3v2 title and the change count of each planned write.
        bool beforeWrite(int position, const QString &, const TagRecord &old, const UndoWrite &undo) override
        {
            calls << QStringLiteral("before %1 %2 %3").arg(position).arg(old.v2title.trimmed()).arg(undo.changes());
            // Returning false for position 1 holds back b.mp3's write, as if its undo record could
            // not be kept.
            return position != 1;
        }
        bool flushBefore() override
        {
            calls << QStringLiteral("flush");
            return true;
        }
        void afterWrite(int position, const QString &, bool written, const FileIdentity &) override
        {
            calls << QStringLiteral("after %1 %2").arg(position).arg(written);
        }
        void fileProcessed(int position, const QString &, const TagRecord &, const TagRecord &newRecord,
                           const FileOutcome &outcome) override
        {
            // Logs, for each entry, whether it was read, the new title, whether it was written,
            // and the error text (empty on success).
            calls << QStringLiteral("done %1 %2 %3 %4 %5")
                         .arg(position)
                         .arg(outcome.read)
                         .arg(newRecord.v2title.trimmed())
                         .arg(outcome.written)
                         .arg(outcome.error);
        }
    };
    TempDir dir;
    Session s;
    // gone.mp3 is never created, so it cannot be read and gets no beforeWrite call.
    s.fileList = {dir.copyFixture("both.mp3", "a.mp3"), dir.copyFixture("both.mp3", "b.mp3"),
                  dir.file(QStringLiteral("gone.mp3"))};
    const QByteArray before = readAll(s.fileList.at(1));
    setJob(s, moveJob());
    Observer observer;
    FakePrompts prompts;
    prompts.answers = {MessageAnswer::Ok, MessageAnswer::No};
    RecordingProgress progress;
    EXPECT_FALSE(ProcessRun(s, true, prompts, progress, &observer));
    // The batch's records are made durable once, before any of its files is written; a
    // missing file has nothing to record.
    EXPECT_EQ(observer.calls,
              (QStringList{"before 0 Both V2 Title 1", "before 1 Both V2 Title 1", "flush", "after 0 1",
                           "done 0 1 01 A 1 ", "done 1 1 02 B 0 its undo record could not be written",
                           "done 2 0 03 GONE 0 cannot read its tags: no such file or directory"}));
    // The held-back file keeps its bytes, and its undo entry stays unwritten.
    EXPECT_EQ(readAll(s.fileList.at(1)), before);
    EXPECT_EQ(s.undo.UndoWritten, (QList<bool>{true, false, false}));
    ASSERT_EQ(prompts.texts().size(), 2);
    // Both the held-back file and the missing file are counted in the error message.
    EXPECT_TRUE(prompts.texts().at(0).startsWith(RunErrorMessage() + QStringLiteral("\n\n2 files failed:\n")))
        << prompts.texts().at(0).toStdString();
    EXPECT_TRUE(prompts.texts().at(0).contains(s.fileList.at(2) + QStringLiteral(": cannot read its tags")));
}

// The size comes from the read's one look at the file: a regular file that is not MP3
// still has its size; a missing path or a folder keeps the size of the file before it.
TEST(ProcessRun, FileSizeOfEveryEntryIncludingUnreadableOnes)
{
    TempDir dir;
    Session s;
    const QString a = dir.copyFixture("both.mp3", "a.mp3");
    const QString text = dir.copyFixture("notmp3.mp3", "t.mp3");
    const QString folder = dir.path() + "/folder.mp3";
    QDir().mkpath(folder);
    const QString locked = dir.copyFixture("v1only.mp3", "r.mp3");
    // Read-only permissions: the file can still be read, but not written.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    s.fileList = {a, text, dir.path() + "/gone.mp3", folder, locked};
    JobOptions o;
    o.includeV1 = false;
    o.v2Title = QStringLiteral("%sizeb");
    setJob(s, o);
    FakePrompts prompts;
    prompts.answers = {MessageAnswer::Ok, MessageAnswer::No};
    RecordingProgress progress;
    // t.mp3 is not an MP3, gone.mp3 does not exist, and folder.mp3 is a directory, so those three
    // reads fail and the run returns false.
    EXPECT_FALSE(ProcessRun(s, false, prompts, progress)); // three entries cannot be read
    const auto size = [](const QString &p) { return QString::number(QFileInfo(p).size()); };
    QStringList titles;
    for (int i = 0; i < s.report.fileCount(); ++i)
        titles << s.report.recordAt(i).v2title.trimmed();
    // The entry after t.mp3, a missing path, and the folder both take t.mp3's size. The regular
    // non-MP3 file has its own size, and r.mp3 has its own.
    EXPECT_EQ(titles, (QStringList{size(a), size(text), size(text), size(text), size(locked)}));
    // A file without write permission is read like any other.
    EXPECT_EQ(s.undo.UndoTags.at(4).v1title.trimmed(), readBack(locked).v1title.trimmed());
    // The undo record for the read-only file holds its real ID3v1 tag, so it was read
    // successfully.
    EXPECT_TRUE(s.undo.UndoTags.at(4).V1TAGEXIST);
}

// A temporary file of ours that a killed run left is removed when a real run comes to its
// folder; a test run and anything not of our pattern leave it.
TEST(ProcessRun, RealRunRemovesOurLeftoversInItsFolders)
{
    TempDir dir;
    Session s;
    s.fileList = {dir.copyFixture("both.mp3", "music/a.mp3")};
    // This name follows the temporary-file pattern that the run removes. The second file, on the
    // next line, does not match it and must survive.
    const QString leftover = dir.write(QStringLiteral("music/.a.mp3.orvantis-Qw3rty"), "half a copy");
    const QString theirs = dir.write(QStringLiteral("music/.a.mp3.orvantis-notours"), "someone else's");
    setJob(s, moveJob());
    FakePrompts prompts;
    RecordingProgress progress;
    // A test run leaves the leftover in place; only the real run that follows removes it.
    ASSERT_TRUE(ProcessRun(s, false, prompts, progress));
    EXPECT_TRUE(QFileInfo::exists(leftover));
    ASSERT_TRUE(ProcessRun(s, true, prompts, progress));
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_TRUE(QFileInfo::exists(theirs));
}

// A stop asked for during a file ends the run after that file, in both kinds of run.
TEST(ProcessRun, CancelStopsAfterTheCurrentFile)
{
    // Cancels once the run has shown the given file.
    class CancellingProgress : public RecordingProgress {
    public:
        explicit CancellingProgress(int at) : m_at(at) {}
        void setValue(double v) override
        {
            RecordingProgress::setValue(v);
            // Remembers the last value shown, so cancelled can compare it with the stop point.
            m_value = int(v);
        }
        // Once the run has shown file m_at, any later cancel check answers yes.
        bool cancelled() const override { return m_value >= m_at; }

    private:
        int m_at;
        int m_value = 0;
    };
    for (const bool realRun : {false, true}) {
        SCOPED_TRACE(realRun ? "real run" : "test run");
        TempDir dir;
        Session s;
        s.fileList = {dir.copyFixture("both.mp3", "a.mp3"), dir.copyFixture("both.mp3", "b.mp3"),
                      dir.copyFixture("both.mp3", "c.mp3")};
        const QByteArray untouched = readAll(s.fileList.at(2));
        setJob(s, moveJob());
        FakePrompts prompts;
        // Stops once the second file has been shown, so b.mp3 is finished and c.mp3 is never
        // started.
        CancellingProgress progress(2);
        // A cancelled run still returns true and shows no message.
        EXPECT_TRUE(ProcessRun(s, realRun, prompts, progress));
        EXPECT_EQ(s.report.fileCount(), 2);
        EXPECT_TRUE(progress.calls.contains(QStringLiteral("hide")));
        EXPECT_FALSE(progress.calls.contains(QStringLiteral("value:3")));
        // b.mp3 is written only in a real run, while c.mp3 stays untouched in both kinds of run.
        EXPECT_EQ(s.undo.written(1), realRun);
        EXPECT_FALSE(s.undo.written(2));
        EXPECT_EQ(readAll(s.fileList.at(2)), untouched);
        EXPECT_TRUE(prompts.shown.isEmpty());
    }
}

// A batch of files that grow holds two descriptors per file while it is written: under a
// low limit on open files the batches get smaller instead of failing files.
TEST(ProcessRun, FewOpenFilesAllowedStillWritesEveryFile)
{
    TempDir dir;
    Session s;
    for (int i = 0; i < 40; ++i)
        s.fileList << dir.copyFixture("notag.mp3", QStringLiteral("f%1.mp3").arg(i));
    JobOptions o;
    o.includeV1 = false;
    o.v2Title = QStringLiteral("%filname");
    setJob(s, o);
    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
    struct rlimit low = was;
    // A soft limit of 64 descriptors is below the 80 that two per file would need for all 40 files
    // at once.
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    FakePrompts prompts;
    prompts.answers = {MessageAnswer::Ok, MessageAnswer::No};
    RecordingProgress progress;
    const bool ok = ProcessRun(s, true, prompts, progress);
    ::setrlimit(RLIMIT_NOFILE, &was);
    EXPECT_TRUE(ok) << (prompts.texts().isEmpty() ? std::string() : prompts.texts().first().toStdString());
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(readBack(s.fileList.at(i)).v2title.trimmed(), QStringLiteral("f%1").arg(i));
}

// A staged copy of ours beside a file means a write into it was stopped part way; only an
// undo of that run, whose journal recorded the copy, may finish it. A later run leaves the
// file and the copy as they are and says why, whatever the copy's name form; the other
// files are written.
TEST(ProcessRun, FileWithAStoppedStagedCopyIsNotWritten)
{
    TempDir dir;
    Session s;
    // Several read-ahead threads are used here. Even so, the files beside a staged copy must be
    // refused while the four files in x/ are written.
    s.readAheadThreads = 3;
    for (int i = 0; i < 4; ++i)
        s.fileList << dir.copyFixture("v1only.mp3", QStringLiteral("x/%1.mp3").arg(i));
    const QString older = dir.copyFixture("both.mp3", QStringLiteral("y/c.mp3"));
    const QString current = dir.copyFixture("both.mp3", QStringLiteral("y/d.mp3"));
    s.fileList << older << current;
    // Returns the inode number; the staged copies below are named after the inode of the file they
    // belong to.
    const auto inode = [](const QString &path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        return quint64(st.st_ino);
    };
    // The same name form is built two ways: spelled out by hand for c.mp3, and through
    // StagedCopyName for d.mp3.
    const QStringList staged = {dir.file(QStringLiteral("y/.c.mp3.orvantis-staged-%1").arg(inode(older))),
                                dir.file(QStringLiteral("y/")) + QFile::decodeName(StagedCopyName("d.mp3", inode(current)))};
    for (const QString &copy : staged)
        ASSERT_TRUE(QFile::copy(fixturesDir() + QStringLiteral("/v23only.mp3"), copy));
    const QByteArray before = readAll(older);
    JobOptions o;
    o.includeV2 = false;
    o.v1Title = QStringLiteral("%filname");
    setJob(s, o);
    FakePrompts prompts;
    prompts.answers = {MessageAnswer::Ok, MessageAnswer::No};
    RecordingProgress progress;
    EXPECT_FALSE(ProcessRun(s, true, prompts, progress));
    ASSERT_FALSE(prompts.texts().isEmpty());
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(prompts.texts().first().contains(staged.at(i))) << prompts.texts().first().toStdString();
        // Both files in y/ still hold their original both.mp3 bytes, and each staged copy is
        // unchanged.
        EXPECT_EQ(readAll(s.fileList.at(4 + i)), before);
        EXPECT_EQ(readAll(staged.at(i)), readAll(fixturesDir() + QStringLiteral("/v23only.mp3")));
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(readBack(s.fileList.at(i)).v1title.trimmed(), QString::number(i));
}
