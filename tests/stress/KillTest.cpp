// A real run killed (SIGKILL) at random moments: every file must be left either as it was
// or as the job meant it, with its audio untouched, and undo with the run's journal must
// bring every file back byte for byte, leaving no temporary file of ours. Every other round
// the undo is killed too, then run again. A second variant gives every file a second name
// (a hard link), so the tags are written in place through a staged copy.
//
// One exception is counted apart: a file whose tags both fit in place is written with two
// writes (the ID3v2 tag at its head, the ID3v1 tag at its end), and a kill that lands between
// them leaves that one file with one new and one old tag. It must be the file the journal
// shows as being written when the run died, and undo must restore it.
//
// ctest runs a few kills; tests/stress/kill_test.sh N runs N of them over a larger library.
// ORVANTIS_KILLS, ORVANTIS_KILL_FILES and ORVANTIS_KILL_SEED steer it.
#include "StressSupport.h"
#include "TestSupport.h"
#include "run/UndoJournal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <random>
#include <thread>

using namespace orv;
using namespace orv::stress;
using orv::test::TempDir;

namespace {

int envInt(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// Files of several tag layouts and sizes (3 KB to 400 KB) in "Artist - Album [Label]"
// folders of ten.
// With large, a third of the files are a few megabytes (with long names), so a kill often lands inside
// the in-place copy of a hard-linked file.
QMap<QString, QByteArray> makeLibrary(int count, std::mt19937 &rng, bool large = false)
{
    static const char *const kinds[] = {"both.mp3", "v1only.mp3", "notag.mp3", "v23only.mp3",
                                        "v24only.mp3", "extraframes.mp3", "unicode.mp3"};
    static const int repeats[] = {1, 4, 30, 120};
    QMap<QString, QByteArray> files;
    for (int i = 0; i < count; ++i) {
        const int folder = i / 10;
        // (The big ones also get names of about 230 bytes: their staged copy's name must
        // not be cut into one the clean-up cannot tell.)
        const QString rel = QStringLiteral("Artist %1 - Album %1 [Label %1]/%2 Song %3%4.mp3")
                                .arg(folder)
                                .arg(i % 10 + 1, 2, 10, QLatin1Char('0'))
                                .arg(i)
                                .arg(large && i % 3 == 0 ? QString(215, QLatin1Char('~')) : QString());
        const int repeat = large && i % 3 == 0 ? 1000 : repeats[rng() % 4];
        files.insert(rel, GrownFixture(QLatin1String(kinds[rng() % 7]), repeat));
    }
    return files;
}

// Writes the library; with linksTo, every file also gets a hard link under that folder.
void writeLibrary(const QString &root, const QMap<QString, QByteArray> &files, const QString &linksTo = QString())
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = root + QLatin1Char('/') + it.key();
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(it.value()), it.value().size());
        if (!linksTo.isEmpty()) {
            const QString link = linksTo + QLatin1Char('/') + it.key();
            QDir().mkpath(QFileInfo(link).path());
            ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
        }
    }
}

qint64 mtimeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0
        ? qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec
        : -1;
}

// Runs the CLI and kills it (SIGKILL) after the given time; true when it was still running.
bool runAndKill(const QStringList &args, qint64 afterNs)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(test::cliPath(), args);
    if (!p.waitForStarted(10000))
        return false;
    std::this_thread::sleep_for(std::chrono::nanoseconds(afterNs));
    const bool stillRunning = p.state() == QProcess::Running;
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished(30000);
    return stillRunning;
}

QStringList job(const QString &folder, const QString &journal)
{
    // The longer album makes most ID3v2 tags outgrow their room, so the write has to move
    // the audio: the case a kill can damage.
    return QStringList{QStringLiteral("run"), QStringLiteral("--yes"), QStringLiteral("--journal"), journal,
                       QStringLiteral("--folder"), folder}
        + StandardJob()
        + QStringList{QStringLiteral("--v2-album"),
                      QStringLiteral("%folsalb (Deluxe Edition, remastered from the original tapes)")};
}

// One kind of fault: how often it was seen and the first few cases.
struct Seen {
    int count = 0;
    QStringList examples;
    bool isEmpty() const { return count == 0; }
};

struct Findings {
    int rounds = 0, killedMidway = 0;
    int before = 0, intended = 0;
    Seen audioDamaged, unreadable, mixedTags, strayMp3, undoFailed, notRestored, leftovers, linkBroken, timeWrong;
    int undoKilled = 0;
    Seen mixedWhileWritten; // the file in the middle of its write at the kill
    void note(Seen &seen, const QString &what)
    {
        if (++seen.count <= 8)
            seen.examples << what;
    }
};

void killRounds(bool hardLinked)
{
    const int kills = envInt("ORVANTIS_KILLS", 3);
    const int fileCount = envInt("ORVANTIS_KILL_FILES", hardLinked ? 45 : 120);
    const unsigned seed = unsigned(envInt("ORVANTIS_KILL_SEED", int(std::random_device{}() & 0x7fffffff)));
    SCOPED_TRACE(QStringLiteral("ORVANTIS_KILL_SEED=%1").arg(seed).toStdString());
    std::mt19937 rng(seed);
    const QMap<QString, QByteArray> original = makeLibrary(fileCount, rng, hardLinked);

    // One uninterrupted run gives what every file is meant to become, and how long a run
    // and an undo take.
    TempDir ref;
    writeLibrary(ref.file(QStringLiteral("lib")), original, hardLinked ? ref.file(QStringLiteral("links")) : QString());
    QMap<QString, QString> oldTags, newTags;
    QMap<QString, QByteArray> audio;
    for (auto it = original.cbegin(); it != original.cend(); ++it) {
        oldTags.insert(it.key(), TagsOf(ref.file(QStringLiteral("lib/") + it.key())));
        audio.insert(it.key(), AudioOf(it.value()));
    }
    QElapsedTimer clock;
    clock.start();
    const test::CliResult full =
        test::runCli(job(ref.file(QStringLiteral("lib")), ref.file(QStringLiteral("undo.jsonl"))));
    const qint64 runNs = clock.nsecsElapsed();
    ASSERT_EQ(full.exitCode, 0) << full.err.toStdString();
    for (auto it = original.cbegin(); it != original.cend(); ++it) {
        newTags.insert(it.key(), TagsOf(ref.file(QStringLiteral("lib/") + it.key())));
        ASSERT_EQ(AudioOf(test::readAll(ref.file(QStringLiteral("lib/") + it.key()))), audio.value(it.key()))
            << "an uninterrupted run changed the audio of " << it.key().toStdString();
    }
    clock.restart();
    ASSERT_EQ(test::runCli({QStringLiteral("undo"), ref.file(QStringLiteral("undo.jsonl"))}).exitCode, 0);
    const qint64 undoNs = clock.nsecsElapsed();

    Findings f;
    std::uniform_int_distribution<qint64> when(0, runNs);
    std::uniform_int_distribution<qint64> whenUndo(0, undoNs);
    for (int round = 0; round < kills; ++round) {
        TempDir dir;
        const QString lib = dir.file(QStringLiteral("lib"));
        const QString links = dir.file(QStringLiteral("links"));
        const QString journal = dir.file(QStringLiteral("undo.jsonl"));
        writeLibrary(lib, original, hardLinked ? links : QString());
        QMap<QString, qint64> mtimes;
        for (auto it = original.cbegin(); it != original.cend(); ++it)
            mtimes.insert(it.key(), mtimeOf(lib + QLatin1Char('/') + it.key()));

        const bool stillRunning = runAndKill(job(lib, journal), when(rng));
        ++f.rounds;
        f.killedMidway += stillRunning ? 1 : 0;

        // The files the journal shows as started but not finished.
        QSet<QString> inWrite;
        {
            UndoJournal parsed;
            QString error;
            if (QFileInfo::exists(journal) && ReadUndoJournal(journal, parsed, error))
                for (auto u = parsed.unfinished.cbegin(); u != parsed.unfinished.cend(); ++u)
                    inWrite.insert(QFileInfo(u.key()).canonicalFilePath());
        }

        bool anyChanged = false;
        const QString tag = QStringLiteral("round %1: ").arg(round);
        for (auto it = original.cbegin(); it != original.cend(); ++it) {
            const QString path = lib + QLatin1Char('/') + it.key();
            const QByteArray now = test::readAll(path);
            if (now == it.value()) {
                ++f.before;
                continue;
            }
            anyChanged = true;
            const QString tags = TagsOf(path);
            // A kill during the in-place copy of a hard-linked file leaves it part old,
            // part new; the staged copy finishes it on the next run or undo.
            if (hardLinked && inWrite.contains(QFileInfo(path).canonicalFilePath())
                && (AudioOf(now) != audio.value(it.key()) || tags == QLatin1String("unreadable")))
                f.note(f.mixedWhileWritten, tag + it.key() + QStringLiteral(": caught in its in-place copy"));
            else if (AudioOf(now) != audio.value(it.key()))
                f.note(f.audioDamaged, tag + it.key());
            else if (tags == QLatin1String("unreadable"))
                f.note(f.unreadable, tag + it.key());
            else if (tags == oldTags.value(it.key()))
                ++f.before;
            else if (tags == newTags.value(it.key()))
                ++f.intended;
            else if (inWrite.contains(QFileInfo(path).canonicalFilePath()))
                f.note(f.mixedWhileWritten, tag + it.key() + QStringLiteral(": ") + tags);
            else
                f.note(f.mixedTags, tag + it.key() + QStringLiteral(": ") + tags);
        }
        // A temporary file left by the kill must not join the next run's list.
        for (const QString &rel : Snapshot(lib).keys())
            if (!original.contains(rel) && rel.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive))
                f.note(f.strayMp3, tag + rel);

        if (!QFileInfo::exists(journal)) {
            if (anyChanged)
                f.note(f.undoFailed, tag + QStringLiteral("files changed but no journal exists"));
            continue;
        }
        // Every other round the undo is killed as well, and then run again.
        if (round % 2 == 1 && anyChanged)
            f.undoKilled += runAndKill({QStringLiteral("undo"), journal}, whenUndo(rng)) ? 1 : 0;
        const test::CliResult undo = test::runCli({QStringLiteral("undo"), journal});
        if (undo.exitCode == 2 && !anyChanged)
            continue; // killed before the journal's first line: nothing to undo, nothing changed
        if (undo.exitCode != 0 && anyChanged)
            f.note(f.undoFailed, tag + QStringLiteral("exit %1: %2").arg(undo.exitCode).arg(undo.err.trimmed()));
        const QMap<QString, QByteArray> after = Snapshot(lib);
        for (auto it = original.cbegin(); it != original.cend(); ++it) {
            if (after.value(it.key()) != it.value())
                f.note(f.notRestored, tag + it.key());
            else if (undo.exitCode == 0 && mtimeOf(lib + QLatin1Char('/') + it.key()) != mtimes.value(it.key()))
                f.note(f.timeWrong, tag + it.key());
        }
        for (const QString &rel : after.keys())
            if (!original.contains(rel))
                f.note(f.leftovers, tag + rel);
        if (hardLinked)
            for (auto it = original.cbegin(); it != original.cend(); ++it) {
                struct stat a {}, b {};
                ::stat(QFile::encodeName(lib + QLatin1Char('/') + it.key()).constData(), &a);
                ::stat(QFile::encodeName(links + QLatin1Char('/') + it.key()).constData(), &b);
                if (a.st_ino != b.st_ino)
                    f.note(f.linkBroken, tag + it.key());
            }
    }

    const auto show = [](const Seen &s) {
        return (QString::number(s.count) + QStringLiteral(" times, first cases:\n  ")
                + s.examples.join(QStringLiteral("\n  ")))
            .toStdString();
    };
    std::printf("kill test%s: %d rounds (%d killed mid-run, run %.0f ms; %d undos killed mid-way), file states: "
                "%d as before, %d as intended, %d caught while being written (undone); after undo: %d not "
                "byte-identical, %d with another time after a successful undo, %d leftovers\n",
                hardLinked ? " (hard-linked files)" : "", f.rounds, f.killedMidway, double(runNs) / 1e6, f.undoKilled,
                f.before, f.intended, f.mixedWhileWritten.count, f.notRestored.count, f.timeWrong.count, f.leftovers.count);
    EXPECT_TRUE(f.audioDamaged.isEmpty()) << "audio damaged " << show(f.audioDamaged);
    EXPECT_TRUE(f.unreadable.isEmpty()) << "no longer readable " << show(f.unreadable);
    EXPECT_TRUE(f.mixedTags.isEmpty()) << "neither old nor new tags " << show(f.mixedTags);
    EXPECT_TRUE(f.strayMp3.isEmpty()) << "stray .mp3 files " << show(f.strayMp3);
    EXPECT_TRUE(f.undoFailed.isEmpty()) << "undo failed " << show(f.undoFailed);
    EXPECT_TRUE(f.notRestored.isEmpty()) << "not byte-identical after undo " << show(f.notRestored);
    EXPECT_TRUE(f.timeWrong.isEmpty()) << "another modification time after a successful undo " << show(f.timeWrong);
    EXPECT_TRUE(f.leftovers.isEmpty()) << "left behind after undo " << show(f.leftovers);
    EXPECT_TRUE(f.linkBroken.isEmpty()) << "a hard link no longer shares its file " << show(f.linkBroken);
}

} // namespace

TEST(KillTest, EveryFileIsOldOrNewAndUndoRestoresAll)
{
    killRounds(false);
}

TEST(KillTest, HardLinkedFilesAreNeverDamaged)
{
    killRounds(true);
}

// A file with a second name and a name of 235 bytes, whose tag must grow, killed while its
// new bytes are copied into it in place. Undo finishes the copy from the staged copy the
// journal recorded, then restores the file. Where another program changed the file after
// the kill, or put another file under its name, undo leaves the file and the copy alone.
TEST(KillTest, KilledDuringTheInPlaceCopyOfALinkedFile)
{
    enum After { Nothing, Edited, Replaced };
    const QByteArray original = GrownFixture(QStringLiteral("both.mp3"), 20000); // about 66 MB
    int caught = 0;
    for (const After after : {Nothing, Edited, Replaced}) {
        SCOPED_TRACE(int(after));
        TempDir dir;
        const QString name = QString(231, QLatin1Char('x')) + QStringLiteral(".mp3");
        const QString lib = dir.file(QStringLiteral("Artist - Album [Label]"));
        const QString path = lib + QLatin1Char('/') + name;
        const QString journal = dir.file(QStringLiteral("undo.jsonl"));
        QString staged;
        bool mixed = false;
        for (int attempt = 0; attempt < 4 && !mixed; ++attempt) {
            QDir(lib).removeRecursively();
            QDir(dir.file(QStringLiteral("links"))).removeRecursively();
            QFile::remove(journal);
            QDir().mkpath(lib);
            QDir().mkpath(dir.file(QStringLiteral("links")));
            const QString written = dir.write(QFileInfo(path).dir().dirName() + QLatin1Char('/') + name, original);
            ASSERT_EQ(::link(QFile::encodeName(written).constData(),
                             QFile::encodeName(dir.file(QStringLiteral("links/") + name)).constData()),
                      0);
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
            // The kill comes once the staged copy has its name and the file's bytes begin
            // to change.
            QProcess p;
            p.setStandardOutputFile(QProcess::nullDevice());
            p.setStandardErrorFile(QProcess::nullDevice());
            p.start(test::cliPath(), job(lib, journal));
            ASSERT_TRUE(p.waitForStarted(10000));
            QElapsedTimer clock;
            clock.start();
            // (Any staged name of ours: older versions named it otherwise.)
            for (bool found = false; !found && clock.elapsed() < 20000;) {
                for (const QString &n : QDir(lib).entryList(QDir::Files | QDir::Hidden))
                    if (n.contains(QLatin1String(".orvantis-staged-"))) {
                        staged = lib + QLatin1Char('/') + n;
                        found = true;
                    }
            }
            {
                // The copy goes front to back: its start changes first (the tag grows).
                const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
                char head[16];
                while (clock.elapsed() < 20000 && ::pread(fd, head, sizeof head, 0) == sizeof head
                       && std::memcmp(head, original.constData(), sizeof head) == 0)
                    ;
                ::close(fd);
            }
            ::kill(pid_t(p.processId()), SIGKILL);
            p.waitForFinished(30000);
            const QByteArray bytes = test::readAll(path);
            mixed = bytes != original && QFileInfo::exists(staged) && bytes != test::readAll(staged);
            if (mixed) {
                EXPECT_EQ(QFile::encodeName(QFileInfo(staged).fileName()),
                          StagedCopyName(QFile::encodeName(name), st.st_ino));
            }
        }
        if (!mixed) {
            std::printf("note: no kill landed inside the in-place copy (case %d)\n", int(after));
            continue;
        }
        ++caught;
        QByteArray theirs;
        if (after == Edited) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.seek(f.size() / 2);
            f.write("another tagger's edit");
            f.close();
            theirs = test::readAll(path);
        } else if (after == Replaced) {
            ASSERT_TRUE(QFile::remove(path));
            theirs = GrownFixture(QStringLiteral("v23only.mp3"), 30);
            dir.write(QFileInfo(path).dir().dirName() + QLatin1Char('/') + name, theirs);
        }
        const QByteArray stagedBytes = test::readAll(staged);
        const test::CliResult undo = test::runCli({QStringLiteral("undo"), journal});
        if (after == Nothing) {
            EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
            EXPECT_TRUE(test::readAll(path) == original) << "not restored";
            EXPECT_FALSE(QFileInfo::exists(staged));
            struct stat a {}, b {};
            ::stat(QFile::encodeName(path).constData(), &a);
            ::stat(QFile::encodeName(dir.file(QStringLiteral("links/") + name)).constData(), &b);
            EXPECT_EQ(a.st_ino, b.st_ino);
        } else {
            EXPECT_EQ(undo.exitCode, 1) << undo.err.toStdString();
            EXPECT_TRUE(test::readAll(path) == theirs) << "another program's file was changed";
            EXPECT_TRUE(test::readAll(staged) == stagedBytes) << "the staged copy was not kept";
            EXPECT_TRUE(undo.err.contains(QFileInfo(staged).fileName())) << undo.err.toStdString();
        }
    }
    std::printf("kill during the in-place copy: %d of 3 cases caught mid-copy\n", caught);
}
