/*
 * Runs the command-line program's job commands (summary, test, run, undo, save-script, journals)
 * as child processes on copies of fixture MP3 files in temporary folders. Each test checks exit
 * codes, report lines, JSON rows, and the bytes and times of the files. Library copies three
 * tagged fixtures into one folder and keeps their original bytes, so unchanged() can tell whether
 * any command wrote to them. A run leaves an undo journal that later undo calls replay, so within
 * a test run must come before undo. As the tests assert, 0 means success, 1 means some file
 * failed, and 2 means a usage error or input that cannot be used.
 */
#include "TestSupport.h"

#include "run/JobOptions.h"
#include "tags/TagAccess.h"

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orv;
using namespace orv::test;

namespace {

QStringList lines(const QString &text)
{
    // Dropping empty parts removes the piece after the final newline: "a\nb\n" gives two lines.
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TagRecord tagsOf(const QString &path)
{
    // The record is cleared first, so any field the read leaves alone holds a defined value. A
    // failed read is recorded as a test failure, but the record is still returned.
    TagRecord r;
    ClearTagRecord(r);
    EXPECT_TRUE(ReadTagRecord(path, r));
    return r;
}

// A folder with three tagged files.
struct Library {
    TempDir dir;
    // Members are initialised in declaration order, so dir must stay declared above folder, which
    // reads its path.
    QString folder = dir.path() + QStringLiteral("/music");
    QStringList files;
    // Holds the bytes of each file in files, at the same index, taken before any command ran.
    QList<QByteArray> bytes;
    Library()
    {
        for (const char *name : {"both.mp3", "v1only.mp3", "v23only.mp3"})
            files << dir.copyFixture(name, QStringLiteral("music/") + QLatin1String(name));
        for (const QString &f : files)
            bytes << readAll(f);
    }
    // Compares bytes only. A rewrite that leaves the bytes equal but moves the modification time
    // still counts as unchanged here.
    bool unchanged() const
    {
        for (int i = 0; i < files.size(); ++i)
            if (readAll(files.at(i)) != bytes.at(i))
                return false;
        return true;
    }
};

} // namespace

TEST(CliJob, SummaryFollowsTheOptions)
{
    struct Case {
        QStringList args;
        JobOptions expected;
    };
    // Each expected JobOptions starts from the defaults and sets only what the options of its case
    // change. The genre name "rOCK" is accepted whatever its letter case.
    JobOptions skipV1;
    skipV1.includeV1 = false;
    skipV1.v2Title = QStringLiteral("$upp%filname");
    skipV1.v2Genre = 2 + 17;
    JobOptions copyRemove;
    copyRemove.editV1 = false;
    copyRemove.copyV1 = true;
    copyRemove.editV2 = false;
    copyRemove.removeV2 = true;
    JobOptions v1Fields;
    v1Fields.v1Track = QStringLiteral("%posm3u");
    // An empty template given on the command line must come out as an empty field, not as the
    // default.
    v1Fields.v1Title = QStringLiteral("");
    v1Fields.v1Artist = QStringLiteral(" a ");
    v1Fields.v1Album = QStringLiteral("b");
    v1Fields.v1Year = QStringLiteral("%year");
    v1Fields.v1Genre = 1;
    const Case cases[] = {
        {{}, JobOptions()},
        {{"--v1", "skip", "--v2-title", "$upp%filname", "--v2-genre", "rOCK"}, skipV1},
        {{"--v1", "copy", "--v2", "remove"}, copyRemove},
        // Later options change what earlier ones set.
        {{"--v1", "remove", "--v1", "edit", "--v1-track", "%posm3u", "--v1-title", "", "--v1-artist", " a ",
          "--v1-album", "b", "--v1-year", "%year", "--v1-genre", "%fclear"},
         v1Fields},
    };
    for (const Case &c : cases) {
        const CliResult r = runCli(QStringList{"summary"} + c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The output ends with a newline, so splitting on '\n' leaves a final empty string. The
        // expected lines get a matching "" appended.
        EXPECT_EQ(r.out.split('\n'), BuildJobSettings(c.expected).lines + QStringList{""})
            << c.args.join(' ').toStdString();
    }
}

TEST(CliJob, BadUsageExitsTwoAndWritesNothing)
{
    Library lib;
    // The file has a script's extension, but its content must be refused when loaded with
    // --script.
    const QString other = lib.dir.write(QStringLiteral("other.ovs"), QByteArray("11") + QByteArray(2590, ' '));
    const QList<QStringList> cases = {
        {"summary", "--bogus"},
        {"summary", "--v1", "sometimes"},
        {"summary", "--v2-genre", "No Such Genre"},
        {"summary", "--v1-title"},
        {"summary", "--script", lib.dir.file("missing.ovs")},
        {"summary", "--script", other},
        {"test"},
        {"test", "--folder", lib.folder, "--playlist", "x.m3u"},
        {"test", "--folder", lib.dir.file("nowhere")},
        {"run", "--folder", lib.folder}, // no terminal and no --yes
        {"run", "--folder", lib.folder, "--yes", "--journal", lib.dir.path() + "/no/such/folder/j"},
        {"undo"},
        {"undo", lib.dir.file("missing.jsonl")},
        {"save-script"},
    };
    for (const QStringList &args : cases) {
        const CliResult r = runCli(args);
        // Every case must fail with exit 2 and give a reason on standard error. Afterwards, the
        // three library files must be byte for byte as copied.
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty()) << args.join(' ').toStdString();
    }
    EXPECT_TRUE(lib.unchanged());
}

TEST(CliJob, TestPrintsTheReportAndWritesNothing)
{
    Library lib;
    // By default, what changes: each changing field with its old and new value.
    const CliResult changes = runCli({"test", "--folder", lib.folder, "--v1", "skip", "--v2-title", "%posm3u"});
    EXPECT_EQ(changes.exitCode, 0) << changes.err.toStdString();
    const QStringList changed = lines(changes.out);
    // The default report gives one header line per changing file, as position and path, followed
    // by one line per changed field.
    ASSERT_EQ(changed.size(), 7) << changes.out.toStdString(); // v1only.mp3 also gains its ID3v2 tag
    EXPECT_EQ(changed.at(0), QStringLiteral("1 ") + lib.files.at(0));
    // %posm3u turns a position into two digits, so the first file's title becomes "01".
    EXPECT_EQ(changed.at(1), QStringLiteral("  ID3v2 Title: \"Both V2 Title\" → \"01\""));
    // The count line goes to standard error, so standard output holds only the report.
    EXPECT_TRUE(changes.err.contains(QStringLiteral("3 would change, 0 unchanged, 0 failed")));
    // A job that changes nothing prints no file, and JSON says so of each.
    const CliResult nothing = runCli({"test", "--folder", lib.folder, "--v1", "skip", "--json"});
    // With --json, every file gets a row even when nothing changes, and that row says "changed":
    // false. The plain report prints nothing for such files.
    for (const QString &row : lines(nothing.out))
        EXPECT_FALSE(QJsonDocument::fromJson(row.toUtf8()).object().value("changed").toBool()) << row.toStdString();
    EXPECT_TRUE(runCli({"test", "--folder", lib.folder, "--v1", "skip"}).out.isEmpty());

    const CliResult tree =
        runCli({"test", "--folder", lib.folder, "--report", "full", "--v1", "remove", "--v2-title", "%posm3u"});
    EXPECT_EQ(tree.exitCode, 0) << tree.err.toStdString();
    // The trailing blanks are part of the message and must be kept.
    EXPECT_TRUE(tree.err.contains(QStringLiteral("Loaded 3 items for processing.    ")));
    const QStringList out = lines(tree.out);
    // Three files with 17 rows each, plus both.mp3's removed ID3v1 comment row.
    ASSERT_EQ(out.size(), 3 * 17 + 1); // both.mp3's ID3v1 comment, removed, has a row
    EXPECT_EQ(out.mid(0, 4), (QStringList{"1 [both.mp3]", "  ID3v1", "    TagPresent=False", "    Track="}));
    EXPECT_EQ(out.at(9), QStringLiteral("  ID3v2"));
    // both.mp3 takes rows 0 to 17, so v1only.mp3 starts at row 18 and its title is 12 rows further
    // on. It is the second file, so %posm3u gives "02".
    EXPECT_EQ(out.at(18 + 12), QStringLiteral("    Title=02")); // after both.mp3's ID3v1 comment row

    // Names and values that JSON must escape.
    const QString odd = lib.dir.copyFixture("notag.mp3", QStringLiteral("music/z \"q\" \\ b.mp3"));
    const CliResult json =
        runCli({"test", "--folder", lib.folder, "--v1", "remove", "--v2-album", "a\tb\"c", "--json"});
    EXPECT_EQ(json.exitCode, 0);
    const QStringList rows = lines(json.out);
    // Three library files plus the untagged fixture, one JSON row each.
    ASSERT_EQ(rows.size(), 4);
    QJsonParseError error{};
    const QJsonObject last = QJsonDocument::fromJson(rows.last().toUtf8(), &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << rows.last().toStdString();
    EXPECT_EQ(last.value("path").toString(), odd);
    EXPECT_EQ(last.value("new").toObject().value("v2album").toString(), QStringLiteral("a\tb\"c"));
    // The raw text is checked, not just the parsed object, so position must be the first key and
    // path the second.
    EXPECT_TRUE(rows.first().startsWith(QStringLiteral("{\"position\":1,\"path\":")));
    const QJsonObject first = QJsonDocument::fromJson(rows.first().toUtf8()).object();
    EXPECT_EQ(first.value("position").toInt(), 1);
    EXPECT_EQ(first.value("path").toString(), lib.files.first());
    EXPECT_TRUE(first.value("read").toBool());
    EXPECT_FALSE(first.value("written").toBool());
    EXPECT_EQ(first.value("old").toObject().value("v1title").toString(), QStringLiteral("Both V1 Title"));
    EXPECT_EQ(first.value("old").toObject().value("v1Genre").toInt(), 13);
    // --v1 remove leaves the ID3v1 tag absent in the new values.
    EXPECT_FALSE(first.value("new").toObject().value("V1TAGEXIST").toBool());
    EXPECT_TRUE(lib.unchanged());
}

TEST(CliJob, RunThenUndo)
{
    Library lib;
    const QString journal = lib.dir.file(QStringLiteral("j.jsonl"));
    const CliResult run = runCli({"run", "--folder", lib.folder, "--v1", "remove", "--v2-artist", "%filname",
                                  "--yes", "--journal", journal, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The journal path named on standard error is the one given with --journal.
    EXPECT_TRUE(run.err.contains(QStringLiteral("undo journal: ") + journal));
    const QStringList rows = lines(run.out);
    ASSERT_EQ(rows.size(), 3);
    for (const QString &row : rows)
        EXPECT_TRUE(QJsonDocument::fromJson(row.toUtf8()).object().value("written").toBool());
    // %filname gives the file's base name without its extension: v1only.mp3 becomes "v1only".
    EXPECT_EQ(tagsOf(lib.files.at(1)).v2artist.trimmed(), QStringLiteral("v1only"));
    EXPECT_FALSE(tagsOf(lib.files.at(0)).V1TAGEXIST);

    // A journal is never overwritten by the next run.
    const QByteArray journalBytes = readAll(journal);
    // Reusing an existing journal path is refused with exit 2 before any file is written, and the
    // journal keeps its bytes.
    const CliResult second = runCli({"run", "--folder", lib.folder, "--yes", "--journal", journal});
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_EQ(readAll(journal), journalBytes);

    const CliResult undo = runCli({"undo", journal});
    EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    EXPECT_EQ(tagsOf(lib.files.at(0)).v1title.trimmed(), QStringLiteral("Both V1 Title"));
    // v1only.mp3 had no ID3v2 tag before the run, so undo removes the tag itself rather than
    // leaving an empty one.
    EXPECT_EQ(tagsOf(lib.files.at(1)).v2artist.trimmed(), QString());
    EXPECT_FALSE(tagsOf(lib.files.at(1)).V2TAGEXIST);
}

// --keep-mtime: each written file keeps its modification time to the nanosecond, whether
// its tag was written in place, through a new file renamed over it, or copied over a file
// with another name; without it the time moves on. Undo gives back bytes and time either way.
TEST(CliJob, KeepMtimeKeepsTheTimeAndUndoIsExact)
{
    struct Case {
        const char *name;
        QString title; // a short one fits the old tag; a long one grows it
        // When set, a second name is hard-linked to the first file before the run, so the program
        // cannot replace that file by renaming a new file over it.
        bool hardLinked;
        bool sameInode; // how the write went: in place (or copied over), or a new file
    };
    const Case cases[] = {
        {"in place", QStringLiteral("x"), false, true},
        {"renamed over", QString(6000, QLatin1Char('g')), false, false},
        {"copied over a linked file", QString(6000, QLatin1Char('h')), true, true},
    };
    // Gives 0 when stat fails, so a file that vanished never matches the earlier inode.
    const auto inodeOf = [](const QString &f) {
        struct stat st {};
        return ::stat(QFile::encodeName(f).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    // 1234567890 seconds times 1000000000, plus 123456789 nanoseconds: the same moment as the
    // timespec set below, in nanoseconds.
    const qint64 setNs = qint64(1234567890) * 1000000000 + 123456789;
    for (const Case &c : cases) {
        for (const bool keep : {true, false}) {
            const std::string what = std::string(c.name) + (keep ? ", kept" : ", not kept");
            Library lib;
            QStringList written = {lib.files.at(0), lib.files.at(2)};
            if (c.hardLinked)
                ASSERT_EQ(::link(QFile::encodeName(lib.files.at(0)).constData(),
                                 QFile::encodeName(lib.dir.file(QStringLiteral("other-name.mp3"))).constData()),
                          0);
            QList<FileSnapshot> before;
            for (const QString &f : written) {
                // UTIME_OMIT leaves the access time alone. Only the modification time is set, to
                // the nanosecond.
                const struct timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 123456789}};
                ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(f).constData(), times, 0), 0);
                before << SnapshotOf(f);
            }
            const ino_t inode = inodeOf(written.at(0));
            const QString journal = lib.dir.file(QStringLiteral("j.jsonl"));
            // The first and third library files are given as operands instead of a folder, so only
            // those two are written.
            QStringList args = {"run", written.at(0), written.at(1), "--v2-title", c.title, "--yes", "--journal", journal};
            if (keep)
                args << "--keep-mtime";
            const CliResult run = runCli(args);
            ASSERT_EQ(run.exitCode, 0) << what << run.err.toStdString();
            // An in-place write, or a copy over the linked file, keeps the inode. The long title
            // in the unlinked case produces a new file with a new inode.
            EXPECT_EQ(inodeOf(written.at(0)) == inode, c.sameInode) << what;
            for (int i = 0; i < written.size(); ++i) {
                const FileSnapshot after = SnapshotOf(written.at(i));
                EXPECT_NE(after.bytes, before.at(i).bytes) << what;
                // The first 64 characters of the title read back must be a prefix of the template
                // given.
                EXPECT_TRUE(c.title.startsWith(tagsOf(written.at(i)).v2title.trimmed().left(64))) << what;
                if (keep)
                    EXPECT_EQ(after.mtimeNs, setNs) << what;
                else
                    EXPECT_NE(after.mtimeNs, setNs) << what;
            }
            // Undo must restore each file's snapshot in full, bytes and the set modification time
            // alike, whether or not --keep-mtime was used.
            const CliResult undo = runCli({"undo", journal});
            EXPECT_EQ(undo.exitCode, 0) << what << undo.err.toStdString();
            for (int i = 0; i < written.size(); ++i)
                EXPECT_TRUE(SnapshotOf(written.at(i)) == before.at(i)) << what << ": " << written.at(i).toStdString();
        }
    }
}

TEST(CliJob, RunWithoutJournalOptionKeepsOneInTheStateFolder)
{
    Library lib;
    const CliResult run = runCli({"run", "--folder", lib.folder, "--v2-title", "x", "--yes"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Without --journal, the journal goes into the orvantis folder under XDG_STATE_HOME, and its
    // path is printed after "undo journal: ".
    const QString prefix = qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/orvantis/");
    const int at = int(run.err.indexOf(QStringLiteral("undo journal: ") + prefix));
    ASSERT_GE(at, 0) << run.err.toStdString();
    // 14 is the length of "undo journal: ". The path is the rest of that line, up to the next
    // newline.
    const QString path = run.err.mid(at + 14).section('\n', 0, 0);
    EXPECT_EQ(runCli({"undo", path}).exitCode, 0);
    EXPECT_EQ(tagsOf(lib.files.first()).v2title.trimmed(), QStringLiteral("Both V2 Title"));
    // The journal is removed from the state folder once undone.
    QFile::remove(path);
}

TEST(CliJob, FailuresGiveExitOneAndUndoSkipsChangedFiles)
{
    Library lib;
    const QString journal = lib.dir.file(QStringLiteral("j.jsonl"));
    // The playlist names a file that is not an MP3 among good ones.
    const QString bad = lib.dir.copyFixture("garbage.mp3", QStringLiteral("music/garbage.mp3"));
    const QByteArray badBytes = readAll(bad);
    const CliResult test = runCli({"test", "--folder", lib.folder, "--v2-title", "new"});
    // One unreadable file makes test exit 1, and its report line says FAILED with the reason.
    EXPECT_EQ(test.exitCode, 1);
    EXPECT_TRUE(test.err.contains(QStringLiteral("An error occured during the operation.")));
    EXPECT_TRUE(test.out.contains(QStringLiteral("/garbage.mp3  FAILED: cannot read its tags: ")))
        << test.out.toStdString();
    EXPECT_TRUE(lib.unchanged());
    const CliResult run = runCli({"run", "--folder", lib.folder, "--v2-title", "new", "--yes", "--journal", journal});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("An error occured during the operation.")));
    EXPECT_TRUE(run.err.contains(QStringLiteral("orvantis-cli undo ") + journal));
    // The failing file is left untouched, while the good files are still written: exit 1 does not
    // stop the run.
    EXPECT_EQ(readAll(bad), badBytes);
    EXPECT_EQ(tagsOf(lib.files.at(2)).v2title.trimmed(), QStringLiteral("new"));

    // Someone retags one file after the run; undo leaves it alone and says so.
    TagRecord theirs = tagsOf(lib.files.at(2));
    // The record is changed behind the program's back after the run, so the file no longer matches
    // what the journal wrote.
    theirs.V2MODIFY = true;
    theirs.v2title = QStringLiteral("theirs");
    ASSERT_TRUE(WriteTagRecord(lib.files.at(2), theirs));
    const CliResult undo = runCli({"undo", journal});
    // Undo skips the changed file, names it, and exits 1. Every other file is still restored.
    EXPECT_EQ(undo.exitCode, 1);
    EXPECT_TRUE(undo.err.contains(lib.files.at(2)));
    EXPECT_EQ(tagsOf(lib.files.at(2)).v2title.trimmed(), QStringLiteral("theirs"));
    EXPECT_EQ(tagsOf(lib.files.at(0)).v2title.trimmed(), QStringLiteral("Both V2 Title"));
}

// A journal whose last line was cut (what a power cut leaves) still undoes every file it
// holds whole; the damage is named and the exit status says not everything was clean.
TEST(CliJob, CutJournalUndoesEveryWholeEntry)
{
    Library lib;
    const QString journal = lib.dir.file(QStringLiteral("j.jsonl"));
    ASSERT_EQ(runCli({"run", "--folder", lib.folder, "--v2-title", "new", "--yes", "--journal", journal}).exitCode, 0);
    const QByteArray bytes = readAll(journal);
    // Dropping the last 7 bytes cuts the final line of the journal short.
    const QString cut = lib.dir.write(QStringLiteral("cut.jsonl"), bytes.left(bytes.size() - 7));
    const CliResult undo = runCli({"undo", cut});
    // A cut journal gives exit 1 and names the damaged line, yet every library file comes back to
    // its original bytes.
    EXPECT_EQ(undo.exitCode, 1);
    EXPECT_TRUE(undo.err.contains(QStringLiteral("damaged from line"))) << undo.err.toStdString();
    EXPECT_TRUE(lib.unchanged()) << undo.err.toStdString();
    // The cut line is gone once undo has added its own: undoing again finds nothing wrong
    // and nothing left to do.
    const CliResult again = runCli({"undo", cut});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_FALSE(again.err.contains(QStringLiteral("damaged"))) << again.err.toStdString();
    EXPECT_TRUE(lib.unchanged());
    // Only a wrong header refuses the journal as a whole, and then nothing is touched.
    ASSERT_EQ(runCli({"run", "--folder", lib.folder, "--v2-title", "new", "--yes", "--journal",
                      lib.dir.file(QStringLiteral("k.jsonl"))}).exitCode, 0);
    const QByteArray written = readAll(lib.files.first());
    // The first journal's bytes with its first line removed. Without a header, the whole journal
    // is refused with exit 2, and the files keep what the second run wrote.
    const QString headless = lib.dir.write(QStringLiteral("headless.jsonl"), bytes.mid(bytes.indexOf('\n') + 1));
    const CliResult refused = runCli({"undo", headless});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("not an undo journal"))) << refused.err.toStdString();
    EXPECT_EQ(readAll(lib.files.first()), written);
}

// A failed write says why, in the JSON line, in the text report and in the closing
// message; a file whose tags would not change is not written and not an error.
TEST(CliJob, FailureReasonsAndUnchangedFiles)
{
    Library lib;
    const QString locked = lib.files.at(1);
    // Owner-read-only permission makes writing the second library file fail.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner));
    // A job that changes no tag leaves every file as it is (times included).
    const CliResult run = runCli({"run", "--folder", lib.folder, "--v1", "skip", "--v2", "skip",
                                  "--yes", "--journal", lib.dir.file(QStringLiteral("j.jsonl")), "--json"});
    EXPECT_EQ(run.exitCode, 1);
    const QStringList rows = lines(run.out);
    // The rows follow the folder order: both.mp3, v1only.mp3, v23only.mp3. So the locked file is
    // row 1.
    ASSERT_EQ(rows.size(), 3) << run.out.toStdString();
    const QJsonObject same = QJsonDocument::fromJson(rows.at(0).toUtf8()).object();
    const QJsonObject failed = QJsonDocument::fromJson(rows.at(1).toUtf8()).object();
    EXPECT_FALSE(same.value("changed").toBool()) << rows.at(0).toStdString();
    EXPECT_FALSE(same.contains("error"));
    EXPECT_EQ(readAll(lib.files.at(0)), lib.bytes.at(0));
    EXPECT_FALSE(failed.value("written").toBool());
    EXPECT_EQ(failed.value("error").toString(), QStringLiteral("the file is read-only"));
    // The closing message on standard error lists each failed file with its reason after a count
    // line.
    EXPECT_TRUE(run.err.contains(QStringLiteral("An error occured during the operation.\n\n1 file failed:\n") + locked
                                 + QStringLiteral(": the file is read-only")))
        << run.err.toStdString();
    const CliResult text = runCli({"run", "--folder", lib.folder, "--v2-title", "x", "--yes", "--journal",
                                   lib.dir.file(QStringLiteral("k.jsonl"))});
    // The text report puts the failure on the locked file's own line, at position 2.
    EXPECT_TRUE(text.out.contains(QStringLiteral("2 ") + locked + QStringLiteral("  FAILED: the file is read-only")))
        << text.out.toStdString();
}

TEST(CliJob, SaveScriptRoundTrip)
{
    TempDir dir;
    const QString script = dir.file(QStringLiteral("job.ovs"));
    // The title template is padded with blanks, to show what loading the script trims.
    const QStringList job = {"--v1", "copy", "--v2-title", "  %filname  ", "--v2-genre", "Jazz", "--reset-archive"};
    const CliResult save = runCli(QStringList{"save-script", script} + job);
    ASSERT_EQ(save.exitCode, 0) << save.err.toStdString();
    // The saved record's size is fixed, whatever the job holds.
    EXPECT_EQ(QFileInfo(script).size(), 2592);

    const CliResult fromScript = runCli({"summary", "--script", script});
    const CliResult fromOptions = runCli(QStringList{"summary"} + job);
    EXPECT_EQ(fromScript.exitCode, 0);
    // Loading trims the template; everything else is as given.
    EXPECT_EQ(fromScript.out, QString(fromOptions.out).replace("  %filname  ", "%filname"));

    // Options after --script change single settings.
    const CliResult changed = runCli({"summary", "--script", script, "--v1", "skip"});
    EXPECT_TRUE(changed.out.contains(QStringLiteral("The ID3v1 Tag will not be modified.")));

    // An existing script is replaced only when asked to.
    const QByteArray saved = readAll(script);
    // An existing script is refused with exit 2 and left byte for byte as it was, until --yes is
    // given.
    const CliResult refuse = runCli({"save-script", script, "--v1", "skip"});
    EXPECT_EQ(refuse.exitCode, 2);
    EXPECT_TRUE(refuse.err.contains(QStringLiteral("The Script 'job.ovs' already exists.")));
    EXPECT_EQ(readAll(script), saved);
    EXPECT_EQ(runCli({"save-script", script, "--v1", "skip", "--yes"}).exitCode, 0);
    EXPECT_NE(readAll(script), saved);
}

// A job file keeps what a script record cannot; saving such a job as a record is refused.
TEST(CliJob, JobFileKeepsEveryCharacterAndARecordRefusesWhatItCannotHold)
{
    TempDir dir;
    // Cyrillic, Japanese, an emoji and accented or currency characters, which the script record
    // refuses and the job file keeps.
    const QStringList job = {"--v1", "remove", "--v2-album", "Кино %folsalb", "--v2-artist", "東京 😀",
                             "--v2-title", "  café €  ", "--v2-genre", "Jazz"};
    const QString record = dir.file(QStringLiteral("job.ovs"));
    const CliResult refused = runCli(QStringList{"save-script", record} + job);
    EXPECT_EQ(refused.exitCode, 2);
    // The refusal names the field, its template and the characters it cannot hold, and suggests
    // the .ovj form. No record file is created.
    EXPECT_TRUE(refused.err.contains(QStringLiteral("ID3v2 Album template \"Кино %folsalb\": the characters К и н о")))
        << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("ID3v2 Artist template")));
    EXPECT_TRUE(refused.err.contains(QStringLiteral(".ovj")));
    EXPECT_FALSE(QFileInfo::exists(record));

    const QString jobFile = dir.file(QStringLiteral("job.ovj"));
    const CliResult save = runCli(QStringList{"save-script", jobFile} + job);
    ASSERT_EQ(save.exitCode, 0) << save.err.toStdString();
    const CliResult fromFile = runCli({"summary", "--script", jobFile});
    const CliResult fromOptions = runCli(QStringList{"summary"} + job);
    EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err.toStdString();
    // Loaded from the job file, the summary equals the one built from the same options, blanks
    // included.
    EXPECT_EQ(fromFile.out, fromOptions.out); // blanks and every character kept
    EXPECT_TRUE(fromFile.out.contains(QStringLiteral("Кино %folsalb")));

    // A broken job file: exit 2 and the reason.
    const QString broken = dir.write(QStringLiteral("broken.ovj"), "{\"format\": \"orvantis-job\", \"version\": 9}");
    const CliResult bad = runCli({"summary", "--script", broken});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("newer version"))) << bad.err.toStdString();
}

// The report shows what each file will hold, and running the same job again leaves every
// file as it is (bytes and time stamp).
TEST(CliJob, ReportMatchesTheFileAndASecondRunChangesNothing)
{
    Library lib;
    // A fourth file with no tags, to see what a fresh tag gets.
    lib.dir.copyFixture("notag.mp3", QStringLiteral("music/notag.mp3"));
    const QStringList job = {"--folder", lib.folder, "--v1", "edit", "--v2", "edit", "--v1-title",
                             QStringLiteral("Kino \u2013 a title longer than thirty characters"),
                             "--v1-year", "c.1999", "--json"};
    const CliResult test = runCli(QStringList{"test"} + job);
    ASSERT_EQ(test.exitCode, 0) << test.err.toStdString();
    const QStringList rows = lines(test.out);
    ASSERT_EQ(rows.size(), 4);
    QJsonObject untagged;
    for (const QString &row : rows) {
        const QJsonObject o = QJsonDocument::fromJson(row.toUtf8()).object();
        if (o.value("path").toString().endsWith(QLatin1String("/notag.mp3")))
            untagged = o;
    }
    ASSERT_TRUE(untagged.contains("changed"));
    const QJsonObject fresh = untagged.value("new").toObject();
    // Cut to 30 characters: "Kino – a title longer than thi". The en dash counts as one character.
    EXPECT_EQ(fresh.value("v1title").toString(), QStringLiteral("Kino \u2013 a title longer than thi"));
    // The year keeps its first 4 characters, "c.19".
    EXPECT_EQ(fresh.value("v1Year").toString(), QStringLiteral("c.19"));
    EXPECT_TRUE(fresh.value("V1TAGEXIST").toBool());
    EXPECT_FALSE(fresh.value("V2TAGEXIST").toBool()); // blank templates leave no frame

    const QString journal = lib.dir.file(QStringLiteral("j1.jsonl"));
    const CliResult run = runCli(QStringList{"run", "--yes", "--journal", journal} + job);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral(" written, "))) << run.err.toStdString();
    const QString path = lib.folder + QStringLiteral("/notag.mp3");
    const TagRecord back = tagsOf(path);
    // The tags read back from the file must match the new values the test report showed.
    EXPECT_EQ(back.V1TAGEXIST, fresh.value("V1TAGEXIST").toBool());
    EXPECT_EQ(back.V2TAGEXIST, fresh.value("V2TAGEXIST").toBool());
    EXPECT_EQ(back.v1title.text(), fresh.value("v1title").toString());
    EXPECT_EQ(back.v1Year.text(), fresh.value("v1Year").toString());

    // Bytes and modification times of all four files, taken after the first run.
    QList<QByteArray> before;
    QList<QDateTime> stamps;
    QStringList all = lib.files;
    all << path;
    for (const QString &f : all) {
        before << readAll(f);
        stamps << QFileInfo(f).lastModified();
    }
    const CliResult again =
        runCli(QStringList{"run", "--yes", "--journal", lib.dir.file(QStringLiteral("j2.jsonl"))} + job);
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    for (int i = 0; i < all.size(); ++i) {
        EXPECT_EQ(readAll(all.at(i)), before.at(i)) << all.at(i).toStdString();
        EXPECT_EQ(QFileInfo(all.at(i)).lastModified(), stamps.at(i)) << all.at(i).toStdString();
    }
}

// journals lists what can still be undone; undo --last takes the newest of them.
TEST(CliJob, JournalsAndUndoLast)
{
    Library lib;
    // No journal kept yet, so undo --last has nothing to take and exits 2.
    const CliResult none = runCli({"undo", "--last"});
    EXPECT_EQ(none.exitCode, 2);
    ASSERT_EQ(runCli({"run", "--folder", lib.folder, "--v2-title", "first", "--yes"}).exitCode, 0);
    ASSERT_EQ(runCli({"run", "--folder", lib.folder, "--v2-album", "second", "--yes"}).exitCode, 0);
    // The same job again changes nothing and keeps no journal of itself.
    const QDir state(qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/orvantis"));
    const QStringList kept = state.entryList(QDir::Files);
    // A run that changes nothing removes its own journal, so the state folder's file list stays
    // the same.
    const CliResult again = runCli({"run", "--folder", lib.folder, "--v2-album", "second", "--yes"});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains(QStringLiteral("the undo journal was removed")));
    EXPECT_EQ(state.entryList(QDir::Files), kept);
    const CliResult listed = runCli({"journals"});
    ASSERT_EQ(listed.exitCode, 0);
    const QStringList rows = lines(listed.out);
    ASSERT_EQ(rows.size(), 2) << listed.out.toStdString();
    // The journals listing shows the folder's absolute path and the file count of each journal.
    EXPECT_TRUE(rows[0].contains(QDir(lib.folder).absolutePath() + QStringLiteral("  (3 files)")));

    // Newest first: the album run is undone, the title run stays.
    const CliResult undo = runCli({"undo", "--last"});
    EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    EXPECT_EQ(tagsOf(lib.files.at(0)).v2album.trimmed(), QStringLiteral("Both V2 Album"));
    EXPECT_EQ(tagsOf(lib.files.at(0)).v2title.trimmed(), QStringLiteral("first"));
    // Undoing a journal removes it from the list, so only the title run's journal remains.
    EXPECT_EQ(lines(runCli({"journals"}).out).size(), 1);
}

// A reader of the output that goes away ("| head") leaves the run going to its end: every
// file is written and the summary still comes, where the pipe used to stop the run half way.
TEST(CliJob, RunGoesOnToItsEndWhenItsOutputIsClosed)
{
    TempDir dir;
    // More report lines than a pipe holds, so the run writes to the closed pipe.
    const int count = 300;
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << dir.copyFixture(QStringLiteral("both.mp3"), QStringLiteral("music/%1.mp3").arg(i, 3, 10, QLatin1Char('0')));
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "tree");
        // The titles differ between the two passes, so the JSON pass rewrites every file instead
        // of finding nothing to change.
        const QString title = json ? QStringLiteral("Second") : QStringLiteral("First");
        QProcess shell;
        // In bash -c, the extra arguments become $0 to $4: the program, the journal, the folder,
        // the title, and "--json" or an empty word. $4 is unquoted, so an empty word disappears.
        // Standard error goes to a file, so the summary survives the closed pipe. "head -c 1"
        // reads one byte and exits. PIPESTATUS[0] prints the program's own exit code.
        shell.start(QStringLiteral("/bin/bash"),
                    {"-c", "\"$0\" run --yes $4 --journal \"$1\" --folder \"$2\" --v2 edit --v2-title \"$3\" 2>\"$1.err\""
                           " | head -c 1 >/dev/null; echo ${PIPESTATUS[0]}",
                     cliPath(), dir.file(json ? "j2.jsonl" : "j1.jsonl"), dir.path() + "/music", title,
                     json ? "--json" : ""});
        ASSERT_TRUE(shell.waitForFinished(120000));
        EXPECT_EQ(QString::fromLatin1(shell.readAllStandardOutput()).trimmed(), QStringLiteral("0"));
        const QString err = QString::fromUtf8(readAll(dir.file(json ? "j2.jsonl.err" : "j1.jsonl.err")));
        // The summary must count all 300 files as written, and each file must hold the new title.
        EXPECT_TRUE(err.contains(QStringLiteral("%1 written, 0 unchanged, 0 failed").arg(count))) << err.toStdString();
        for (const QString &f : files)
            EXPECT_EQ(tagsOf(f).v2title.trimmed(), title) << f.toStdString();
    }
}
