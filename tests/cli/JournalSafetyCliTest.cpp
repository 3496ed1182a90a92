// The undo journal as something others may try to turn against its user: the paths it is
// written to, who may read it, what undo takes on its word.
#include "OddNames.h"
#include "TestSupport.h"

#include "platform/PathCodec.h"
#include "run/JournalIndex.h"
#include "run/UndoJournal.h"
#include "tags/TagWrite.h"
#include "tags/TagAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orv;
using namespace orv::test;

namespace {

QString title(const QString &path)
{
    TagRecord r;
    ClearTagRecord(r);
    EXPECT_TRUE(ReadTagRecord(path, r)) << path.toStdString();
    return r.v2title.trimmed();
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(EncodePath(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

uid_t ownerOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(EncodePath(path).constData(), &st), 0) << path.toStdString();
    return st.st_uid;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Three tagged files in music/, and the bytes they had.
struct Library {
    TempDir dir;
    QString folder = dir.path() + QStringLiteral("/music");
    QStringList files;
    QList<QByteArray> original;
    Library()
    {
        for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
            files << dir.copyFixture("both.mp3", QStringLiteral("music/") + QLatin1String(name));
        for (const QString &f : files)
            original << readAll(f);
    }
    CliResult run(const QString &journal, const QString &newTitle = QStringLiteral("Run"))
    {
        QStringList args{"run", "--yes", "--folder", folder, "--v1", "skip", "--v2-title", newTitle};
        if (!journal.isEmpty())
            args << "--journal" << journal;
        return runCli(args);
    }
    bool restored(int i) const { return readAll(files.at(i)) == original.at(i); }
};

} // namespace

// --journal FILE makes a new file or nothing: never through a link, never over a file,
// and its note (FILE.source) the same.
TEST(CliJournal, JournalPathIsNeverALinkOrAnExistingFile)
{
    struct Case {
        const char *name;
        const char *plant;  // what is put at the journal's name, or at FILE.source
        bool atSource;
        int exitCode;
        const char *message;
    };
    const Case cases[] = {
        {"journal is a link", "link", false, 2, "is a symbolic link"},
        {"journal exists", "file", false, 2, "the file exists"},
        {"note is a link", "link", true, 0, "j.jsonl.source"},
        {"note exists", "file", true, 0, "j.jsonl.source"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Library lib;
        const QString victim = lib.dir.write(QStringLiteral("home/.bashrc"), "alias ls='ls -F'\n");
        const QString journal = lib.dir.file(QStringLiteral("j.jsonl"));
        const QString planted = c.atSource ? journal + QStringLiteral(".source") : journal;
        if (QByteArray(c.plant) == "link")
            ASSERT_TRUE(QFile::link(victim, planted));
        else
            writeFile(planted, "someone's notes\n");
        const QByteArray plantedBytes = readAll(planted);

        const CliResult r = lib.run(journal);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
        EXPECT_EQ(readAll(victim), "alias ls='ls -F'\n");
        EXPECT_EQ(readAll(planted), plantedBytes);
        EXPECT_EQ(QFileInfo(planted).isSymLink(), QByteArray(c.plant) == "link");
        for (int i = 0; i < lib.files.size(); ++i)
            EXPECT_EQ(lib.restored(i), c.exitCode != 0) << i;
    }
}

// Journals hold every tag byte they replaced: 0600 files in a 0700 folder, also where the
// folder of ours was made open by an older version.
TEST(CliJournal, JournalsArePrivate)
{
    Library lib;
    const QString state = qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/orvantis");
    ASSERT_TRUE(QDir().mkpath(state));
    ASSERT_EQ(::chmod(EncodePath(state).constData(), 0755), 0);
    const CliResult run = lib.run(QString());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(modeOf(state), 0700u);
    const QStringList journals = QDir(state).entryList({QStringLiteral("undo-*.jsonl*")}, QDir::Files);
    ASSERT_GE(journals.size(), 2) << journals.join(' ').toStdString(); // the journal and its note at least
    for (const QString &name : journals)
        EXPECT_EQ(modeOf(state + '/' + name), 0600u) << name.toStdString();
    EXPECT_EQ(modeOf(state + QStringLiteral("/journal.key")), 0600u);

    const QString elsewhere = lib.dir.file(QStringLiteral("kept/j.jsonl"));
    ASSERT_EQ(lib.run(elsewhere, QStringLiteral("Again")).exitCode, 0);
    EXPECT_EQ(modeOf(elsewhere), 0600u);
    EXPECT_EQ(modeOf(elsewhere + QStringLiteral(".source")), 0600u);
}

// One changed byte in a journal line refuses that line's file, with the reason; the other
// files are undone.
TEST(CliJournal, AChangedLineRefusesItsEntryOnly)
{
    Library lib;
    const QString journal = lib.dir.file(QStringLiteral("j.jsonl"));
    ASSERT_EQ(lib.run(journal).exitCode, 0);
    QList<QByteArray> lines = readAll(journal).split('\n');
    // Lines: header, then the "before" line of each file, then the "after" lines.
    QByteArray &second = lines[2];
    ASSERT_TRUE(second.contains("\"b.mp3") || second.contains("/b.mp3")) << second.constData();
    const qsizetype at = second.indexOf("\"bytes\":\"") + 20; // inside the saved tag bytes
    second[at] = second.at(at) == 'A' ? 'B' : 'A';
    writeFile(journal, lines.join('\n'));

    const CliResult undo = runCli({"undo", journal});
    EXPECT_EQ(undo.exitCode, 1) << undo.err.toStdString();
    EXPECT_TRUE(undo.err.contains(QStringLiteral("left alone (its journal line 3 was changed after the run): ")
                                  + lib.files.at(1)))
        << undo.err.toStdString();
    EXPECT_TRUE(lib.restored(0));
    EXPECT_EQ(title(lib.files.at(1)), QStringLiteral("Run"));
    EXPECT_TRUE(lib.restored(2));
}

// A journal undo cannot check (made by an older version, or another user's) is undone
// only when told; even then it never gives a file a set-user-ID bit or another owner.
TEST(CliJournal, UncheckedOrForeignJournalIsUndoneOnlyWhenTrusted)
{
    struct Case {
        const char *name;
        bool stripChecks;   // the journal as an older version wrote it
        bool givenToNobody; // owned by another user
        const char *refusal;
    };
    const Case cases[] = {
        {"no checks", true, false, "has no checks of its lines"},
        {"another user's", false, true, "belongs to another user"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.givenToNobody && ::geteuid() != 0)
            GTEST_SKIP() << "giving the journal to another user needs root";
        Library lib;
        const QString journal = lib.dir.file(QStringLiteral("j.jsonl"));
        const mode_t mode = modeOf(lib.files.at(0));
        ASSERT_EQ(lib.run(journal).exitCode, 0);
        if (c.stripChecks) {
            // An older version's journal, edited: a setuid mode and a stranger as owner.
            QString text = QString::fromUtf8(readAll(journal));
            text.replace(QRegularExpression(QStringLiteral("^[^\n]*")),
                         QStringLiteral("{\"format\":\"orvantis-undo-journal\",\"version\":2}"));
            text.replace(QRegularExpression(QStringLiteral(",\"mac\":\"[0-9a-f]*\"")), QString());
            text.replace(QRegularExpression(QStringLiteral("\"mode\":\\d+")), QStringLiteral("\"mode\":3565"));
            text.replace(QRegularExpression(QStringLiteral("\"uid\":\\d+")), QStringLiteral("\"uid\":12345"));
            writeFile(journal, text.toUtf8());
        }
        if (c.givenToNobody) {
            ASSERT_EQ(::chown(EncodePath(journal).constData(), 65534, 65534), 0);
        }

        const CliResult refused = runCli({"undo", journal});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(refused.err.contains(QLatin1String(c.refusal))) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(QLatin1String("--trust-journal"))) << refused.err.toStdString();
        EXPECT_EQ(title(lib.files.at(0)), QStringLiteral("Run"));

        const CliResult trusted = runCli({"undo", journal, "--trust-journal"});
        EXPECT_EQ(trusted.exitCode, 0) << trusted.err.toStdString();
        for (int i = 0; i < lib.files.size(); ++i) {
            EXPECT_TRUE(lib.restored(i)) << i;
            EXPECT_EQ(modeOf(lib.files.at(i)), mode) << i;
            EXPECT_EQ(ownerOf(lib.files.at(i)), ::geteuid()) << i;
        }
    }
}

// A link planted at a file's path after the run (to a copy of the file, equal to the byte
// and the nanosecond) is not written through: undo names it and leaves both alone.
TEST(CliJournal, UndoDoesNotWriteThroughALinkPlantedAfterTheRun)
{
    Library lib;
    const QString journal = lib.dir.file(QStringLiteral("j.jsonl"));
    ASSERT_EQ(lib.run(journal).exitCode, 0);
    const QString victim = lib.dir.file(QStringLiteral("elsewhere/a.mp3"));
    ASSERT_TRUE(QFile::copy(lib.files.at(0), victim));
    struct stat st {};
    ASSERT_EQ(::stat(EncodePath(lib.files.at(0)).constData(), &st), 0);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, EncodePath(victim).constData(), times, 0), 0);
    const QByteArray victimBytes = readAll(victim);
    ASSERT_TRUE(QFile::remove(lib.files.at(0)));
    ASSERT_TRUE(QFile::link(victim, lib.files.at(0)));

    const CliResult undo = runCli({"undo", journal});
    EXPECT_EQ(undo.exitCode, 1);
    EXPECT_TRUE(undo.err.contains(QStringLiteral("left alone (a symbolic link is at its path now, where the run "
                                                 "wrote a file): ")
                                  + lib.files.at(0)))
        << undo.err.toStdString();
    EXPECT_EQ(readAll(victim), victimBytes);
    EXPECT_TRUE(QFileInfo(lib.files.at(0)).isSymLink());
    EXPECT_TRUE(lib.restored(1));
    EXPECT_TRUE(lib.restored(2));
}

// A run killed before its first "after" line is the newest run: undo --last undoes it, not
// the run before, and counts the file it changed; where it had changed nothing, undo says
// so and the next undo --last goes on to the run before.
TEST(CliJournal, UndoLastTakesARunKilledBeforeItsFirstAfterLine)
{
    for (const bool wrote : {true, false}) {
        SCOPED_TRACE(wrote ? "killed after writing" : "killed before writing");
        Library lib;
        ASSERT_EQ(lib.run(QString(), QStringLiteral("First")).exitCode, 0);
        const QByteArray afterFirst = readAll(lib.files.at(0));

        // What the killed run left: its journal with one "before" line, and the file
        // written or not.
        QString error;
        const QString path = NewJournalPath(DefaultJournalFolder(), error);
        ASSERT_FALSE(path.isEmpty()) << error.toStdString();
        {
            UndoJournalWriter writer;
            ASSERT_TRUE(writer.create(path)) << writer.errorString().toStdString();
            TagRecord old, wanted;
            ClearTagRecord(old);
            ASSERT_TRUE(ReadTagRecord(lib.files.at(0), old));
            wanted = old;
            wanted.V2MODIFY = true;
            wanted.v2title = QStringLiteral("Killed");
            TagWrite plan;
            UndoWrite undo;
            ASSERT_TRUE(PrepareTagWrite(lib.files.at(0), wanted, plan));
            ASSERT_FALSE(SaveReplacedBytes(plan, undo));
            ASSERT_TRUE(writer.beforeWrite(0, lib.files.at(0), old, undo));
            ASSERT_TRUE(writer.flushBefore());
            if (wrote) {
                ASSERT_TRUE(CommitTagWrite(plan));
            }
        }

        const CliResult listed = runCli({"journals"});
        EXPECT_TRUE(listed.out.section('\n', 0, 0).contains(QStringLiteral("(1 file; the run was stopped)  ") + path))
            << listed.out.toStdString();
        const CliResult undo = runCli({"undo", "--last"});
        EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
        EXPECT_TRUE(undo.err.contains(QStringLiteral("files the run wrote: %1\n").arg(wrote ? 1 : 0)))
            << undo.err.toStdString();
        EXPECT_EQ(readAll(lib.files.at(0)), afterFirst);
        EXPECT_EQ(title(lib.files.at(1)), QStringLiteral("First"));
        EXPECT_EQ(title(lib.files.at(2)), QStringLiteral("First"));

        // Done with: the run before is next.
        const CliResult next = runCli({"undo", "--last"});
        EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
        EXPECT_TRUE(next.err.contains(QStringLiteral("files the run wrote: 3\n"))) << next.err.toStdString();
        for (int i = 0; i < lib.files.size(); ++i)
            EXPECT_TRUE(lib.restored(i)) << i;
        // Both runs are done with: the list names neither.
        const CliResult left = runCli({"journals"});
        EXPECT_FALSE(left.out.contains(lib.folder)) << left.out.toStdString();
        EXPECT_FALSE(left.out.contains(path)) << left.out.toStdString();
    }
}
