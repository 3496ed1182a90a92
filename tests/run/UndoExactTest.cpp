// Run then undo gives every file back byte for byte, with its mode and modification time:
// every kind of job over every kind of file, through the window's rollback (in memory) and
// through the journal, for ordinary and hard-linked files.
#include "TestSupport.h"

#include "run/JobOptions.h"
#include "run/ProcessRun.h"
#include "run/Session.h"
#include "run/UndoJournal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orv;
using namespace orv::test;

namespace {

// What undo must bring back: the content hash, the permission bits and the modification time in
// nanoseconds.
struct State {
    QByteArray sha;
    mode_t mode = 0;
    qint64 mtimeNs = 0;
    friend bool operator==(const State &, const State &) = default;
};

// A path that cannot be stat'ed gives a default State with an empty hash, which never equals the
// state of a file that exists.
State stateOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // Masking with 07777 keeps the setuid, setgid, sticky and rwx bits but drops the file-type
    // bits. The time {1000000000, 123456789} becomes 1000000000123456789 ns, and {-31536000,
    // 987654321} becomes -31535999012345679.
    return {QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256).toHex(), st.st_mode & 07777,
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

struct Job {
    const char *name;
    JobOptions options;
};

// Seven option sets: growing both tags, a small ID3v2 edit, removing each tag, copying both ways,
// and a read-only reset with and without tag changes.
QList<Job> jobs()
{
    QList<Job> list;
    const QString longText = QStringLiteral("%filname, with a title long enough to outgrow any padding of the tag");
    JobOptions grow;
    grow.v1Title = grow.v2Title = longText;
    grow.v2Album = QStringLiteral("%folsalb");
    list.append({"edit both, tags grow", grow});
    JobOptions small;
    small.includeV1 = false;
    small.v2Track = QStringLiteral("%posfol");
    list.append({"edit ID3v2 track", small});
    JobOptions removeV2;
    removeV2.includeV1 = false;
    removeV2.editV2 = false;
    removeV2.removeV2 = true;
    list.append({"remove ID3v2", removeV2});
    JobOptions removeV1;
    removeV1.includeV2 = false;
    removeV1.editV1 = false;
    removeV1.removeV1 = true;
    list.append({"remove ID3v1", removeV1});
    JobOptions copy;
    copy.editV1 = false;
    copy.copyV1 = true;
    copy.editV2 = false;
    copy.copyV2 = true;
    list.append({"copy both ways", copy});
    // The same edits as grow plus resetReadOnly, so both the bytes and the mode change in one run.
    JobOptions readOnly = grow;
    readOnly.resetReadOnly = true;
    list.append({"edit, then read-only", readOnly});
    JobOptions modeOnly;
    // No tag is included, so at most the mode can change.
    modeOnly.includeV1 = modeOnly.includeV2 = false;
    modeOnly.resetReadOnly = true;
    list.append({"no tag change, read-only", modeOnly});
    return list;
}

} // namespace

TEST(UndoExact, RunThenUndoIsByteIdenticalWithModeAndTime)
{
    const QStringList fixtures = QDir(fixturesDir()).entryList({QStringLiteral("*.mp3")}, QDir::Files, QDir::Name);
    // At least ten fixtures are required so that the run covers a spread of tag layouts.
    ASSERT_GE(fixtures.size(), 10);
    int checked = 0, changedByRun = 0;
    for (const Job &job : jobs()) {
        // Each job runs twice in a fresh directory: once undone by RollBack from the session, once
        // from the journal file.
        for (const bool viaJournal : {false, true}) {
            SCOPED_TRACE(std::string(job.name) + (viaJournal ? ", journal" : ", rollback"));
            TempDir dir;
            Session s;
            for (const QString &f : fixtures) {
                const QString plain = dir.copyFixture(f, QStringLiteral("Band - Album [Label]/") + f);
                const QString linked = dir.copyFixture(f, QStringLiteral("linked/") + f);
                // A second name: the file must be written in place.
                QDir().mkpath(dir.file(QStringLiteral("other")));
                ASSERT_EQ(::link(QFile::encodeName(linked).constData(),
                                 QFile::encodeName(dir.file(QStringLiteral("other/") + f)).constData()),
                          0);
                // A group-writable file and an old time: both must come back as they were.
                ::chmod(QFile::encodeName(plain).constData(), 0664);
                // utimensat takes the access time first and the modification time second; a
                // nonzero nanosecond part checks that full precision comes back.
                const struct timespec old[2] = {{1000000000, 5}, {1000000000, 123456789}};
                ::utimensat(AT_FDCWD, QFile::encodeName(plain).constData(), old, 0);
                // A time before 1970 (seconds below zero) comes back too.
                const struct timespec ancient[2] = {{-31536000, 1}, {-31536000, 987654321}};
                ::utimensat(AT_FDCWD, QFile::encodeName(linked).constData(), ancient, 0);
                // Only the plain and linked names are processed; the name under "other" exists
                // only to raise the link count.
                s.fileList << plain << linked;
            }
            QList<State> before;
            for (const QString &f : s.fileList)
                before << stateOf(f);
            // ProcessRun reads only the Session, so the job's settings and read-only and archive
            // flags are copied into it.
            s.JobSettings = BuildJobSettings(job.options).settings;
            s.ClearReadOnly = job.options.clearReadOnly;
            s.ResetReadOnly = job.options.resetReadOnly;
            s.ResetArchive = job.options.resetArchive;

            const QString journalPath = dir.file(QStringLiteral("undo.jsonl"));
            UndoJournalWriter journal;
            ASSERT_TRUE(journal.create(journalPath));
            FakePrompts prompts;
            prompts.answers = {MessageAnswer::Ok, MessageAnswer::No};
            Progress progress;
            ProcessRun(s, true, prompts, progress, &journal);
            for (int i = 0; i < s.fileList.size(); ++i)
                changedByRun += stateOf(s.fileList.at(i)) == before.at(i) ? 0 : 1;

            QStringList messages;
            if (viaJournal) {
                UndoJournal contents;
                QString error;
                ASSERT_TRUE(ReadUndoJournal(journalPath, contents, error)) << error.toStdString();
                EXPECT_TRUE(UndoFromJournal(contents, progress, messages)) << messages.join('\n').toStdString();
            } else {
                FakePrompts undoPrompts;
                EXPECT_TRUE(RollBack(s, undoPrompts, progress)) << undoPrompts.texts().join('\n').toStdString();
            }
            for (int i = 0; i < s.fileList.size(); ++i) {
                // Compares with State's defaulted ==, and the message names the file that differs.
                EXPECT_TRUE(stateOf(s.fileList.at(i)) == before.at(i))
                    << "not restored exactly: " << s.fileList.at(i).toStdString();
                ++checked;
            }
            // No temporary or staged file of ours is left anywhere.
            for (const QString &sub : {QStringLiteral("Band - Album [Label]"), QStringLiteral("linked")})
                EXPECT_TRUE(QDir(dir.file(sub)).entryList(QDir::Hidden | QDir::Files).filter(".orvantis-").isEmpty());
        }
    }
    // checked is jobs × 2 undo paths × fixtures × 2 names per fixture.
    std::printf("undo exact: %d file-writes checked (%d changed by the run), all byte-identical with mode and time\n",
                checked, changedByRun);
}
