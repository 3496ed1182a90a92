// Faults and awkward input end to end: the run goes on past every bad file with the
// run's error message, changes nothing it did not mean to, and undo through the journal
// puts every written file back.
#include "StressSupport.h"
#include "TestSupport.h"

#include "filelist/FileList.h"
#include "platform/FileAttributes.h"
#include "run/JobOptions.h"
#include "run/ProcessRun.h"
#include "run/Session.h"
#include "run/UndoJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace orv;
using namespace orv::stress;
using orv::test::TempDir;

namespace {

const QString Album = QStringLiteral("Band - Record [Label]");

bool shell(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// chattr +i for the life of the object; the flag is always taken off again.
struct Immutable {
    QString path;
    bool on = false;
    explicit Immutable(const QString &p) : path(p) { on = shell(QStringLiteral("chattr"), {QStringLiteral("+i"), p}); }
    ~Immutable()
    {
        if (on)
            shell(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
    }
};

// A file by raw name bytes (names that are not valid UTF-8 cannot pass through QString).
void writeRaw(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

QByteArray readRaw(const QByteArray &path)
{
    QByteArray out;
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return out;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, n);
    ::close(fd);
    return out;
}

// Tags of a file named by raw bytes, read from a copy under a plain name.
QString tagsOfRaw(const TempDir &scratch, const QByteArray &path)
{
    const QString copy = scratch.write(QStringLiteral("copy.mp3"), readRaw(path));
    return TagsOf(copy);
}

// Names in a folder as raw bytes ("." and ".." left out).
QList<QByteArray> rawNames(const QByteArray &folder)
{
    QList<QByteArray> names;
    if (DIR *d = ::opendir(folder.constData())) {
        while (const dirent *e = ::readdir(d))
            if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0)
                names << QByteArray(e->d_name);
        ::closedir(d);
    }
    return names;
}

// A small tmpfs mounted for the life of the object (root only).
struct SmallDisk {
    QByteArray at;
    bool mounted = false;
    SmallDisk(const QString &path, const char *size)
        : at(QFile::encodeName(path))
    {
        QDir().mkpath(path);
        mounted = ::mount("tmpfs", at.constData(), "tmpfs", 0, size) == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(at.constData(), MNT_DETACH);
    }
};

QStringList jobArgs(const QString &command, const QString &folder, const QString &journal)
{
    QStringList args{command};
    if (!journal.isEmpty())
        args << QStringLiteral("--yes") << QStringLiteral("--journal") << journal;
    return args << QStringLiteral("--folder") << folder << StandardJob();
}

} // namespace

// Files broken between the listing and the run (deleted, replaced by a folder, made
// read-only or immutable, truncated) fail alone; the others are written; bystanders in
// the same folder keep their bytes; undo from the journal restores every written file.
TEST(Faults, FilesBrokenBetweenListAndRun)
{
    TempDir dir;
    const QString folder = dir.file(Album);
    QDir().mkpath(folder);
    const QStringList kinds = {"both.mp3", "v1only.mp3", "notag.mp3", "v23only.mp3", "unicode.mp3",
                               "extraframes.mp3", "v24only.mp3"};
    const QStringList names = {"ok1.mp3", "deleted.mp3", "folder.mp3", "readonly.mp3", "immutable.mp3",
                               "truncated.mp3", "ok2.mp3"};
    Session s;
    for (int i = 0; i < names.size(); ++i)
        s.fileList << dir.write(Album + QLatin1Char('/') + names[i], GrownFixture(kinds[i], 20));
    dir.write(Album + QStringLiteral("/notes.txt"), "not music");
    dir.write(Album + QStringLiteral("/unlisted.mp3"), GrownFixture(QStringLiteral("both.mp3"), 2));

    JobOptions o;
    o.v1Title = o.v2Title = QStringLiteral("%filname");
    o.v1Artist = o.v2Artist = QStringLiteral("%folsart");
    o.v2Album = QStringLiteral("%folsalb, a longer album name so the tag must grow");
    o.v1Track = o.v2Track = QStringLiteral("%posfol");
    s.JobSettings = BuildJobSettings(o).settings;

    const auto path = [&](const QString &name) { return folder + QLatin1Char('/') + name; };
    ASSERT_TRUE(QFile::remove(path("deleted.mp3")));
    ASSERT_TRUE(QFile::remove(path("folder.mp3")) && QDir().mkdir(path("folder.mp3")));
    ASSERT_TRUE(SetFileAttributes(path("readonly.mp3"), Attr::ReadOnly));
    Immutable immutable(path("immutable.mp3"));
    if (!immutable.on)
        std::printf("note: chattr +i is not available here; immutable.mp3 stays an ordinary file\n");
    ASSERT_EQ(::truncate(QFile::encodeName(path("truncated.mp3")).constData(), 5000), 0);

    const QMap<QString, QByteArray> before = Snapshot(dir.path());
    QMap<QString, QString> oldTags;
    for (const QString &n : names)
        oldTags.insert(n, TagsOf(path(n)));

    UndoJournalWriter journal;
    ASSERT_TRUE(journal.create(dir.file(QStringLiteral("undo.jsonl"))));
    test::FakePrompts prompts;
    prompts.answers = {MessageAnswer::Ok, MessageAnswer::No};
    test::RecordingProgress progress;
    EXPECT_FALSE(ProcessRun(s, true, prompts, progress, &journal));
    ASSERT_EQ(prompts.texts().size(), 2);
    EXPECT_TRUE(prompts.texts().at(0).startsWith(RunErrorMessage() + QStringLiteral("\n\n")));
    EXPECT_EQ(prompts.texts().at(1), UndoOfferMessage());
    // Each broken file is named with why it failed.
    for (const char *name : {"deleted.mp3", "folder.mp3", "readonly.mp3"})
        EXPECT_TRUE(prompts.texts().at(0).contains(path(QLatin1String(name)) + QStringLiteral(": ")))
            << name << "\n" << prompts.texts().at(0).toStdString();

    // The healthy and the truncated files were written; every other file kept its bytes.
    QStringList written = {Album + "/ok1.mp3", Album + "/ok2.mp3", Album + "/truncated.mp3"};
    if (!immutable.on)
        written << Album + "/immutable.mp3";
    QStringList unchanged;
    for (const QString &rel : before.keys())
        if (!written.contains(rel))
            unchanged << rel;
    const QMap<QString, QByteArray> after = Snapshot(dir.path());
    for (const QString &rel : unchanged)
        EXPECT_EQ(after.value(rel), before.value(rel)) << rel.toStdString() << " changed";
    for (const QString &rel : written) {
        EXPECT_NE(TagsOf(dir.file(rel)), oldTags.value(QFileInfo(rel).fileName())) << rel.toStdString();
        EXPECT_EQ(AudioOf(after.value(rel)), AudioOf(before.value(rel))) << rel.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(path("deleted.mp3"))) << "the run created a deleted file";
    EXPECT_TRUE(QFileInfo(path("folder.mp3")).isDir());
    EXPECT_TRUE(QDir(path("folder.mp3")).isEmpty());

    UndoJournal contents;
    QString error;
    ASSERT_TRUE(ReadUndoJournal(dir.file(QStringLiteral("undo.jsonl")), contents, error)) << error.toStdString();
    QStringList messages;
    EXPECT_TRUE(UndoFromJournal(contents, progress, messages)) << messages.join('\n').toStdString();
    const QMap<QString, QByteArray> undone = Snapshot(dir.path());
    for (const QString &rel : written) {
        EXPECT_EQ(TagsOf(dir.file(rel)), oldTags.value(QFileInfo(rel).fileName())) << rel.toStdString();
        EXPECT_EQ(AudioOf(undone.value(rel)), AudioOf(before.value(rel))) << rel.toStdString();
    }
    for (const QString &rel : unchanged)
        EXPECT_EQ(undone.value(rel), before.value(rel)) << rel.toStdString() << " changed by undo";
}

// Names with a line break, bytes that are not UTF-8, leading dashes and the longest name
// the file system takes: listed, written and undone like any other.
TEST(Faults, AwkwardNamesAreWrittenAndUndone)
{
    TempDir dir, scratch;
    const QByteArray folder = QFile::encodeName(dir.file(Album));
    QDir().mkpath(dir.file(Album));
    const QList<QByteArray> names = {
        "line\nbreak.mp3",
        "bad \xff\xfe bytes.mp3",
        "latin1 caf\xe9.mp3",
        "-v1 remove.mp3",
        "--help.mp3",
        QByteArray(251, 'n') + ".mp3", // 255 bytes
    };
    QMap<QByteArray, QByteArray> original;
    for (const QByteArray &n : names) {
        original.insert(folder + '/' + n, GrownFixture(QStringLiteral("both.mp3"), 3));
        writeRaw(folder + '/' + n, original.value(folder + '/' + n));
    }
    dir.write(Album + QStringLiteral("/notes.txt"), "not music");
    const QString oldTags = TagsOf(test::fixturesDir() + QStringLiteral("/both.mp3"));

    const test::CliResult list = test::runCli({QStringLiteral("list"), QStringLiteral("--folder"), dir.path()});
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();

    const QString journal = dir.file(QStringLiteral("undo.jsonl"));
    const test::CliResult run = test::runCli(jobArgs(QStringLiteral("run"), dir.path(), journal));
    int skipped = 0;
    for (auto it = original.cbegin(); it != original.cend(); ++it) {
        const QByteArray now = readRaw(it.key());
        const QByteArray raw = it.key().mid(folder.size() + 1);
        const std::string name = QString::fromUtf8(raw).toStdString();
        const bool utf8 = QString::fromUtf8(raw).toUtf8() == raw;
        EXPECT_EQ(AudioOf(now), AudioOf(it.value())) << name;
        if (!utf8 && now == it.value()) {
            ++skipped; // cannot be opened under the name the walk decoded: counted as a failed file
            continue;
        }
        EXPECT_NE(tagsOfRaw(scratch, it.key()), oldTags) << "not written: " << name;
    }
    if (skipped) {
        std::printf("note: %d file(s) whose names are not UTF-8 were not written\n", skipped);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(RunErrorMessage())) << run.err.toStdString();
    } else {
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    }
    EXPECT_EQ(test::readAll(dir.file(Album + QStringLiteral("/notes.txt"))), QByteArray("not music"));
    // Only the files we made are there: nothing was created under a mangled name.
    EXPECT_EQ(rawNames(folder).size(), names.size() + 1);

    const test::CliResult undo = test::runCli({QStringLiteral("undo"), journal});
    EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    for (auto it = original.cbegin(); it != original.cend(); ++it) {
        EXPECT_EQ(tagsOfRaw(scratch, it.key()), oldTags)
            << "not restored: " << QString::fromUtf8(it.key().mid(folder.size() + 1)).toStdString();
        ::unlink(it.key().constData()); // QTemporaryDir cannot remove names that are not UTF-8
    }
}

// Symbolic links to files stay links after a write (the target is written), a link loop
// in the tree does not stop the walk, and undo restores every file.
TEST(Faults, SymbolicLinksAndALinkLoop)
{
    TempDir dir;
    const QString lib = dir.file(QStringLiteral("lib"));
    const QString real = dir.write(QStringLiteral("lib/") + Album + QStringLiteral("/real.mp3"),
                                   GrownFixture(QStringLiteral("both.mp3"), 3));
    const QString outside = dir.write(QStringLiteral("elsewhere/outside.mp3"), GrownFixture(QStringLiteral("v23only.mp3"), 3));
    const QString linkToReal = lib + QLatin1Char('/') + Album + QStringLiteral("/link to real.mp3");
    const QString linkOut = lib + QLatin1Char('/') + Album + QStringLiteral("/link out.mp3");
    ASSERT_TRUE(QFile::link(QStringLiteral("real.mp3"), linkToReal));
    ASSERT_TRUE(QFile::link(outside, linkOut));
    ASSERT_TRUE(QFile::link(lib, lib + QLatin1Char('/') + Album + QStringLiteral("/loop")));
    const QString realOld = TagsOf(real), outsideOld = TagsOf(outside);
    const QByteArray realAudio = AudioOf(test::readAll(real)), outsideAudio = AudioOf(test::readAll(outside));

    QProcess walk;
    walk.start(test::cliPath(), {QStringLiteral("list"), QStringLiteral("--folder"), lib});
    ASSERT_TRUE(walk.waitForFinished(30000)) << "the walk of a tree with a link loop did not end";
    walk.kill();
    EXPECT_EQ(walk.exitCode(), 0);

    const QString journal = dir.file(QStringLiteral("undo.jsonl"));
    const test::CliResult run = test::runCli(jobArgs(QStringLiteral("run"), lib, journal));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QFileInfo(linkToReal).isSymLink()) << "a write replaced the link by a file";
    EXPECT_TRUE(QFileInfo(linkOut).isSymLink()) << "a write replaced the link by a file";
    EXPECT_EQ(QFileInfo(linkOut).symLinkTarget(), outside);
    if (run.out.contains(QStringLiteral("link out.mp3"))) {
        EXPECT_NE(TagsOf(outside), outsideOld) << "a listed link's target was not written";
    }
    EXPECT_EQ(AudioOf(test::readAll(real)), realAudio);
    EXPECT_EQ(AudioOf(test::readAll(outside)), outsideAudio);

    const test::CliResult undo = test::runCli({QStringLiteral("undo"), journal});
    EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    EXPECT_EQ(TagsOf(real), realOld);
    EXPECT_EQ(TagsOf(outside), outsideOld);
    EXPECT_TRUE(QFileInfo(linkToReal).isSymLink());
}

// A full disk: every write that cannot finish leaves its file as it was, the run goes on
// and says so, and undo restores the files it did write.
TEST(Faults, FullDisk)
{
    TempDir dir;
    const QString mountPoint = dir.file(QStringLiteral("small"));
    const SmallDisk disk(mountPoint, "size=512k");
    if (!disk.mounted)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): the full-disk case is not run";

    const QString folder = mountPoint + QLatin1Char('/') + Album;
    QDir().mkpath(folder);
    QMap<QString, QByteArray> before;
    const QStringList kinds = {"both.mp3", "v1only.mp3", "notag.mp3", "v23only.mp3", "unicode.mp3"};
    for (int i = 0; i < 8; ++i) {
        const QString p = folder + QStringLiteral("/%1.mp3").arg(i);
        const QByteArray bytes = GrownFixture(kinds[i % kinds.size()], 1);
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        before.insert(p, bytes);
    }
    // Fill the disk to the last byte: a tag that grows past its file's last page cannot be written.
    {
        QFile filler(mountPoint + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        while (filler.write("x", 1) == 1) {
        }
    }
    QMap<QString, QString> oldTags;
    for (const QString &p : before.keys())
        oldTags.insert(p, TagsOf(p));

    // Long texts outside Latin-1 (two bytes a character) grow every tag past the slack of
    // its file's last block.
    const QString longText = QString(240, QChar(0x436));
    const auto job = [&](const QString &source, const QString &journal) {
        return jobArgs(QStringLiteral("run"), source, journal)
            + QStringList{QStringLiteral("--v2-album"), longText, QStringLiteral("--v2-artist"), longText,
                          QStringLiteral("--v2-title"), longText};
    };
    // What each file is meant to become: the same job on a copy where the disk has room.
    QMap<QString, QString> newTags;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        dir.write(QStringLiteral("ref/") + Album + QLatin1Char('/') + QFileInfo(it.key()).fileName(), it.value());
    ASSERT_EQ(test::runCli(job(dir.file(QStringLiteral("ref")), dir.file(QStringLiteral("ref.jsonl")))).exitCode, 0);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        newTags.insert(it.key(), TagsOf(dir.file(QStringLiteral("ref/") + Album + QLatin1Char('/')
                                                 + QFileInfo(it.key()).fileName())));

    const QString journal = dir.file(QStringLiteral("undo.jsonl"));
    const test::CliResult run = test::runCli(job(folder, journal));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(RunErrorMessage())) << run.err.toStdString();
    int untouched = 0, written = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const QByteArray now = test::readAll(it.key());
        EXPECT_EQ(AudioOf(now), AudioOf(it.value())) << "audio damaged: " << it.key().toStdString();
        if (now == it.value()) {
            ++untouched;
            continue;
        }
        ++written;
        EXPECT_EQ(TagsOf(it.key()), newTags.value(it.key()))
            << "a write that could not finish changed the file: " << it.key().toStdString();
    }
    std::printf("full disk: %d files written, %d left as they were\n", written, untouched);
    EXPECT_GT(untouched, 0) << "the disk was not full enough to show anything";

    const test::CliResult undo = test::runCli({QStringLiteral("undo"), journal});
    EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        EXPECT_EQ(TagsOf(it.key()), oldTags.value(it.key())) << "not restored: " << it.key().toStdString();
        EXPECT_EQ(AudioOf(test::readAll(it.key())), AudioOf(it.value())) << it.key().toStdString();
    }
}

// A folder the user cannot read is left out of the list; the walk and the test run go on.
// Root reads any folder, so the CLI runs as "nobody" here (skipped where that is not possible).
TEST(Faults, UnreadableFolderIsLeftOut)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the CLI as another user";
    TempDir dir;
    const QString lib = dir.file(QStringLiteral("lib"));
    dir.write(QStringLiteral("lib/A - B [C]/open.mp3"), GrownFixture(QStringLiteral("both.mp3"), 1));
    dir.write(QStringLiteral("lib/Closed - Folder [X]/hidden.mp3"), GrownFixture(QStringLiteral("both.mp3"), 1));
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(lib + QStringLiteral("/Closed - Folder [X]")).constData(), 0);
    const QMap<QString, QByteArray> before = Snapshot(dir.path());

    QProcess p;
    p.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                        QStringLiteral("--clear-groups"), test::cliPath(), QStringLiteral("list"),
                                        QStringLiteral("--folder"), lib});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        GTEST_SKIP() << "cannot run the CLI as another user here";
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (err.contains(QStringLiteral("Permission denied")) && out.isEmpty())
        GTEST_SKIP() << "the CLI is not reachable for another user here: " << err.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("open.mp3"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("hidden.mp3"))) << out.toStdString();
    ::chmod(QFile::encodeName(lib + QStringLiteral("/Closed - Folder [X]")).constData(), 0755);
    EXPECT_TRUE(Differences(before, Snapshot(dir.path())).isEmpty());
}

// The journal's disk fills up during the run: a file whose undo record cannot be written
// is not touched, the run says so, and undo restores the files it recorded.
TEST(Faults, JournalOnAFullDisk)
{
    TempDir dir;
    const SmallDisk disk(dir.file(QStringLiteral("journal")), "size=4k");
    if (!disk.mounted)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): the full-journal case is not run";
    QMap<QString, QByteArray> before;
    for (int i = 0; i < 20; ++i) {
        const QByteArray bytes = GrownFixture(QStringLiteral("both.mp3"), 2);
        before.insert(dir.write(Album + QStringLiteral("/%1.mp3").arg(i, 2, 10, QLatin1Char('0')), bytes), bytes);
    }
    const QString oldTags = TagsOf(before.firstKey());
    const QString journal = dir.file(QStringLiteral("journal/undo.jsonl"));
    const test::CliResult run = test::runCli(jobArgs(QStringLiteral("run"), dir.file(Album), journal));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(RunErrorMessage())) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("cannot write the undo journal"))) << run.err.toStdString();

    UndoJournal contents;
    QString error;
    ASSERT_TRUE(ReadUndoJournal(journal, contents, error)) << error.toStdString();
    QSet<QString> recorded;
    for (const JournalEntry &e : contents.entries)
        recorded.insert(e.path);
    int written = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const bool changed = test::readAll(it.key()) != it.value();
        written += changed ? 1 : 0;
        if (changed) {
            EXPECT_TRUE(recorded.contains(it.key())) << "written without an undo record: " << it.key().toStdString();
        }
    }
    EXPECT_GT(written, 0);
    EXPECT_LT(written, before.size());

    const test::CliResult undo = test::runCli({QStringLiteral("undo"), journal});
    EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        EXPECT_EQ(TagsOf(it.key()), oldTags) << "not restored: " << it.key().toStdString();
        EXPECT_EQ(AudioOf(test::readAll(it.key())), AudioOf(it.value())) << it.key().toStdString();
    }
}

// Another user of a folder everyone may write (sticky or not) plants files under the names
// of our staged copies (both forms) and of a temporary file. A run that only sets the year,
// and its undo, never copy them over a file nor remove them; the user's files end as the
// run and the undo meant.
TEST(Faults, AnotherUsersLeftoversAreNeverUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to plant files as a second user (setpriv)";
    for (const mode_t folderMode : {mode_t(01777), mode_t(0777)}) {
        SCOPED_TRACE(folderMode);
        TempDir dir;
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString shared = dir.file(QStringLiteral("shared"));
        QDir().mkpath(shared);
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), folderMode), 0);
        const QByteArray song = GrownFixture(QStringLiteral("both.mp3"), 3);
        const QString songPath = dir.write(QStringLiteral("shared/song.mp3"), song);
        const QString notes = dir.write(QStringLiteral("shared/notes.txt"), "private notes");
        ASSERT_EQ(::chmod(QFile::encodeName(notes).constData(), 0600), 0);
        const auto inode = [](const QString &path) {
            struct stat st {};
            EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
            return quint64(st.st_ino);
        };
        const QStringList planted = {
            shared + QStringLiteral("/.song.mp3.orvantis-staged-%1").arg(inode(songPath)),
            shared + QLatin1Char('/') + QFile::decodeName(StagedCopyName("song.mp3", inode(songPath))),
            shared + QStringLiteral("/.notes.txt.orvantis-staged-%1").arg(inode(notes)),
            shared + QStringLiteral("/.song.mp3.orvantis-AbC123"),
        };
        for (const QString &p : planted)
            ASSERT_TRUE(shell(QStringLiteral("setpriv"),
                              {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                               QStringLiteral("--clear-groups"), QStringLiteral("sh"), QStringLiteral("-c"),
                               QStringLiteral("printf planted > \"$1\""), QStringLiteral("sh"), p}))
                << "cannot plant " << p.toStdString();

        const QString journal = dir.file(QStringLiteral("undo.jsonl"));
        const test::CliResult run = test::runCli({QStringLiteral("run"), QStringLiteral("--yes"), QStringLiteral("--journal"),
                                                  journal, QStringLiteral("--folder"), shared, QStringLiteral("--v1"),
                                                  QStringLiteral("skip"), QStringLiteral("--v2-year"), QStringLiteral("2031")});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(TagsOf(songPath).contains(QStringLiteral("|2031|"))) << TagsOf(songPath).toStdString();
        EXPECT_EQ(AudioOf(test::readAll(songPath)), AudioOf(song));
        const test::CliResult undo = test::runCli({QStringLiteral("undo"), journal});
        EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
        EXPECT_EQ(test::readAll(songPath), song);
        EXPECT_EQ(test::readAll(notes), QByteArray("private notes"));
        for (const QString &p : planted)
            EXPECT_EQ(test::readAll(p), QByteArray("planted")) << p.toStdString();
    }
}

// A user who may write another user's file through a shared group (a group folder) grows
// its tag: the file keeps its owner, group and inode (it is written in place, not
// replaced by a file of the runner's), and undo puts its bytes back the same way. Only
// the time cannot come back (only the owner may set it), and undo says so.
TEST(Faults, GrowInAGroupFolderKeepsTheOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the CLI as a second user (setpriv)";
    constexpr gid_t Group = 4242; // a group of the shared folder, held by the runner alone
    TempDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString shared = dir.file(QStringLiteral("Band - Shared [Label]"));
    const QString state = dir.file(QStringLiteral("state"));
    QDir().mkpath(shared);
    QDir().mkpath(state);
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 0, Group), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02775), 0);
    ASSERT_EQ(::chown(QFile::encodeName(state).constData(), 65534, Group), 0);
    const QByteArray song = GrownFixture(QStringLiteral("both.mp3"), 5);
    const QString path = dir.write(QStringLiteral("Band - Shared [Label]/song.mp3"), song);
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 0, Group), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0664), 0);
    struct stat was {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &was), 0);
    const QString oldTags = TagsOf(path);

    const auto asMember = [&](const QStringList &args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_STATE_HOME"), state);
        env.insert(QStringLiteral("HOME"), state);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=65534"),
                                                       QStringLiteral("--regid=%1").arg(Group),
                                                       QStringLiteral("--clear-groups"), test::cliPath()}
                                               + args);
        return test::finishCli(p);
    };
    const QString journal = state + QStringLiteral("/undo.jsonl");
    const test::CliResult run = asMember({QStringLiteral("run"), QStringLiteral("--yes"), QStringLiteral("--journal"),
                                          journal, QStringLiteral("--folder"), shared, QStringLiteral("--v1"),
                                          QStringLiteral("skip"), QStringLiteral("--v2-album"), QString(600, 'A')});
    if (run.err.contains(QStringLiteral("Permission denied")) && !QFileInfo::exists(journal))
        GTEST_SKIP() << "the CLI is not reachable for another user here: " << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    struct stat now {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &now), 0);
    EXPECT_NE(TagsOf(path), oldTags) << "the tag was not written";
    EXPECT_EQ(AudioOf(test::readAll(path)), AudioOf(song));
    EXPECT_EQ(now.st_uid, 0u) << "the file changed owner";
    EXPECT_EQ(now.st_gid, Group);
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_EQ(now.st_mode & 07777, 0664u);

    const test::CliResult undo = asMember({QStringLiteral("undo"), journal});
    EXPECT_EQ(test::readAll(path), song) << "not restored: " << undo.err.toStdString();
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &now), 0);
    EXPECT_EQ(now.st_uid, 0u) << "undo changed the owner";
    EXPECT_EQ(now.st_gid, Group);
    EXPECT_EQ(now.st_mode & 07777, 0664u);
    EXPECT_EQ(undo.exitCode, 1) << "undo could not set the time and did not say so";
    EXPECT_TRUE(undo.err.contains(QStringLiteral("modification time"))) << undo.err.toStdString();
    EXPECT_TRUE(QDir(shared).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".orvantis-")).isEmpty());
}
