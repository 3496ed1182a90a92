// How an ID3v2 write reaches the disk: in place when the new tag fits the old one,
// through a new file renamed over the old one when it grows or goes, in place for a file
// with other names, and never leaving a damaged file or a stray temporary file behind.
#include "tags/TagAccess.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <QSet>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orv;
using orv::test::readAll;
using orv::test::TempDir;

namespace {

qsizetype audioStart(const QByteArray &file)
{
    if (!file.startsWith("ID3") || file.size() < 10)
        return 0;
    const auto b = [&file](int i) { return static_cast<qsizetype>(static_cast<uchar>(file.at(i))); };
    return 10 + ((b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9));
}

QByteArray audioOf(const QByteArray &file)
{
    const qsizetype start = audioStart(file);
    qsizetype end = file.size();
    if (end - start >= 128 && file.mid(end - 128, 3) == "TAG")
        end -= 128;
    return file.mid(start, end - start);
}

const QByteArray &fixtureAudio()
{
    static const QByteArray audio = readAll(test::fixturesDir() + QStringLiteral("/notag.mp3"));
    return audio;
}

struct stat statOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

// Every name in a folder, hidden ones included: a temporary file left behind shows here.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TagRecord v2Record(const QString &title, const QString &artist = QStringLiteral("Artist"))
{
    TagRecord r;
    r.V2MODIFY = r.V2TAGEXIST = true;
    r.v2title = title;
    r.v2artist = artist;
    r.v2album = "Album";
    r.v2year = "2024";
    r.v2genre = "Rock";
    r.v2track = "1";
    return r;
}

QString titleOf(const QString &path)
{
    TagRecord r;
    ClearTagRecord(r);
    EXPECT_TRUE(ReadTagRecord(path, r));
    return r.v2title.text();
}

// A copy of v23only.mp3 whose tag carries 8 KiB of padding: more than TagLib keeps for a
// small file (it renders such a tag 7 KiB smaller, which would move the audio down).
QByteArray widePaddedFile()
{
    const QByteArray file = readAll(test::fixturesDir() + QStringLiteral("/v23only.mp3"));
    const qsizetype start = audioStart(file);
    const qsizetype body = start - 10 + 8192;
    QByteArray header = file.left(10);
    for (int i = 0; i < 4; ++i)
        header[9 - i] = static_cast<char>((body >> (7 * i)) & 0x7F);
    return header + file.mid(10, start - 10) + QByteArray(8192, '\0') + file.mid(start);
}

} // namespace

// The usual re-tagging case costs one write of the tag's bytes: same file, same audio offset,
// also where TagLib would render the tag at another size.
TEST(SafeWrite, TagThatFitsIsWrittenInPlace)
{
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"padding of its own", readAll(test::fixturesDir() + QStringLiteral("/extraframes.mp3"))},
        {"no padding, shorter frames", readAll(test::fixturesDir() + QStringLiteral("/both.mp3"))},
        {"wide padding TagLib would drop", widePaddedFile()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const QString path = dir.write(QStringLiteral("a.mp3"), c.bytes);
        const struct stat before = statOf(path);
        ASSERT_TRUE(WriteTagRecord(path, v2Record(QStringLiteral("Short"))));
        const QByteArray after = readAll(path);
        EXPECT_EQ(statOf(path).st_ino, before.st_ino);
        EXPECT_EQ(after.size(), c.bytes.size());
        EXPECT_EQ(audioStart(after), audioStart(c.bytes));
        EXPECT_EQ(audioOf(after), audioOf(c.bytes));
        EXPECT_EQ(titleOf(path), QStringLiteral("Short"));
    }
}

// A tag that grows (or a file that gets its first tag) is written as a new file: new
// inode, the old file's permission bits, owner and group, the audio and the other frames
// unchanged, room for the next change, and nothing left beside it.
TEST(SafeWrite, GrowingTagReplacesTheFileWhole)
{
    for (const char *fixture : {"notag.mp3", "extraframes.mp3", "v24only.mp3"}) {
        SCOPED_TRACE(fixture);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(fixture));
        const QByteArray before = readAll(path);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 1234, 5678), 0);
        }
        const struct stat old = statOf(path);

        // 400 more bytes than any of these tags and its padding hold.
        const QString longTitle(200, QLatin1Char('L'));
        TagRecord grown = v2Record(longTitle, QString(200, QLatin1Char('A')));
        TagRecord held;
        ASSERT_TRUE(ReadTagRecord(path, held));
        grown.v2comment = held.v2comment; // the file's comment is a field of the record: it stays
        ASSERT_TRUE(WriteTagRecord(path, grown));
        const QByteArray after = readAll(path);
        const struct stat now = statOf(path);
        EXPECT_NE(now.st_ino, old.st_ino);
        EXPECT_EQ(now.st_mode & 07777, 0640u);
        if (root) {
            EXPECT_EQ(now.st_uid, 1234u);
            EXPECT_EQ(now.st_gid, 5678u);
        }
        EXPECT_EQ(audioOf(after), audioOf(before));
        EXPECT_EQ(audioOf(after), fixtureAudio());
        EXPECT_EQ(after.right(128), before.right(128)); // the ID3v1 tag or the last audio bytes
        EXPECT_EQ(titleOf(path), longTitle);
        for (const char *kept : {"APIC", "image/png", "COMM", "A comment", "TMOO"}) {
            if (before.contains(kept)) {
                EXPECT_TRUE(after.contains(kept)) << kept;
            }
        }
        EXPECT_EQ(after.mid(audioStart(after) - 4096, 4096), QByteArray(4096, '\0')) << "padding";
        EXPECT_EQ(namesIn(dir.path()), QStringList{QString::fromLatin1(fixture)});

        // The padding takes the next, slightly longer tag in place.
        const QString longer(256, QLatin1Char('M'));
        ASSERT_TRUE(WriteTagRecord(path, v2Record(longer, QString(256, QLatin1Char('B')))));
        EXPECT_EQ(statOf(path).st_ino, now.st_ino);
        EXPECT_EQ(audioStart(readAll(path)), audioStart(after));
        EXPECT_EQ(titleOf(path), longer);
    }
}

// Removing the ID3v2 tag moves the audio down; it goes through a new file as well.
TEST(SafeWrite, DeletingTheTagReplacesTheFileWhole)
{
    for (bool emptyTag : {false, true}) {
        SCOPED_TRACE(emptyTag ? "every frame emptied" : "tag deleted");
        TempDir dir;
        const QString path = dir.copyFixture(QStringLiteral("both.mp3"));
        const QByteArray before = readAll(path);
        const ino_t inode = statOf(path).st_ino;
        TagRecord r;
        ClearTagRecord(r);
        r.V2MODIFY = true;
        r.V2TAGEXIST = emptyTag; // all texts empty: the tag has no frame left
        ASSERT_TRUE(WriteTagRecord(path, r));
        const QByteArray after = readAll(path);
        EXPECT_NE(statOf(path).st_ino, inode);
        EXPECT_EQ(after, before.mid(audioStart(before)));
        EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("both.mp3")});
    }
}

// A file with a second name keeps it: the write goes into the one inode, growing or
// shrinking, and both names read the new tag. The audio (over a megabyte, so it moves in
// several pieces) comes through byte for byte both ways.
TEST(SafeWrite, HardLinkedFileIsWrittenInPlace)
{
    TempDir dir;
    const QByteArray both = readAll(test::fixturesDir() + QStringLiteral("/both.mp3"));
    const QByteArray audio = fixtureAudio().repeated(400);
    const QByteArray original = both.left(audioStart(both)) + audio + both.right(128);
    const QString path = dir.write(QStringLiteral("both.mp3"), original);
    const QString other = dir.file(QStringLiteral("sub/other name.mp3"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    const ino_t inode = statOf(path).st_ino;

    const QString longTitle(256, QLatin1Char('H'));
    ASSERT_TRUE(WriteTagRecord(path, v2Record(longTitle)));
    EXPECT_EQ(statOf(path).st_ino, inode);
    EXPECT_EQ(statOf(path).st_nlink, 2u);
    EXPECT_EQ(titleOf(other), longTitle);
    const QByteArray grown = readAll(other);
    EXPECT_GT(audioStart(grown), audioStart(original));
    EXPECT_EQ(audioOf(grown), audio);
    EXPECT_EQ(grown.right(128), original.right(128));

    TagRecord del;
    ClearTagRecord(del);
    del.V2MODIFY = true;
    ASSERT_TRUE(WriteTagRecord(other, del));
    EXPECT_EQ(statOf(other).st_ino, inode);
    EXPECT_EQ(readAll(path), original.mid(audioStart(original)));
    EXPECT_EQ(namesIn(dir.path()), (QStringList{QStringLiteral("both.mp3"), QStringLiteral("sub")}));
}

// Through a symbolic link the target is written; the link stays a link, and the new file
// is made in the target's folder.
TEST(SafeWrite, SymbolicLinkStaysALink)
{
    TempDir dir;
    const QString target = dir.copyFixture(QStringLiteral("v23only.mp3"), QStringLiteral("music/real.mp3"));
    const QString link = dir.file(QStringLiteral("links/link.mp3"));
    ASSERT_EQ(::symlink("../music/real.mp3", QFile::encodeName(link).constData()), 0);

    const QString longTitle(300, QLatin1Char('S'));
    ASSERT_TRUE(WriteTagRecord(link, v2Record(longTitle)));
    EXPECT_TRUE(S_ISLNK(statOf(link).st_mode));
    EXPECT_TRUE(S_ISREG(statOf(target).st_mode));
    EXPECT_EQ(titleOf(target), longTitle);
    EXPECT_EQ(audioOf(readAll(target)), fixtureAudio());
    EXPECT_EQ(namesIn(dir.file(QStringLiteral("music"))), QStringList{QStringLiteral("real.mp3")});
    EXPECT_EQ(namesIn(dir.file(QStringLiteral("links"))), QStringList{QStringLiteral("link.mp3")});
}

// An ID3v2 tag behind junk at the start of the file (TagLib finds it there, players do
// not) is not written where nobody would see it: the file stays as it was.
TEST(SafeWrite, TagBehindJunkIsLeftAlone)
{
    const QByteArray tagged = readAll(test::fixturesDir() + QStringLiteral("/v23only.mp3"));
    const QByteArray junk(300, '\0');
    for (const QString &title : {QStringLiteral("J"), QString(256, QLatin1Char('J'))}) {
        SCOPED_TRACE(title.size());
        TempDir dir;
        const QString path = dir.write(QStringLiteral("junk.mp3"), junk + tagged);
        EXPECT_FALSE(WriteTagRecord(path, v2Record(title)));
        EXPECT_EQ(readAll(path), junk + tagged);
    }
}

// The hidden name of the new file is shortened to fit beside a name of the longest length.
TEST(SafeWrite, LongestFileNameStillGrows)
{
    TempDir dir;
    const QString name = QString(251, QLatin1Char('n')) + QStringLiteral(".mp3");
    const QString path = dir.copyFixture(QStringLiteral("notag.mp3"), name);
    ASSERT_TRUE(WriteTagRecord(path, v2Record(QStringLiteral("Long Name"))));
    EXPECT_EQ(titleOf(path), QStringLiteral("Long Name"));
    EXPECT_EQ(namesIn(dir.path()), QStringList{name});
}

// When the new file cannot be made or written, the write fails, the old file keeps every
// byte and no temporary file stays behind: a folder that takes no new name (immutable), and
// a full disk (a tiny tmpfs). Each needs root; skipped where the system does not allow it.
TEST(SafeWrite, FailureLeavesTheOldFileExactlyAsItWas)
{
    const QString longText(256, QLatin1Char('F')); // grows every tag past its padding
    const auto attempt = [&longText](const QString &folder, const QStringList &files) {
        const QStringList namesBefore = namesIn(folder);
        for (const QString &file : files) {
            SCOPED_TRACE(file.toStdString());
            const QString path = folder + QLatin1Char('/') + file;
            const QByteArray before = readAll(path);
            // The ID3v1 part would fit, but the file is written whole or not at all.
            TagRecord both = v2Record(longText, longText);
            both.V1MODIFY = both.V1TAGEXIST = true;
            both.v1title = "New V1";
            EXPECT_FALSE(WriteTagRecord(path, both));
            EXPECT_EQ(readAll(path), before);
            TagRecord del;
            ClearTagRecord(del);
            del.V2MODIFY = true;
            EXPECT_EQ(WriteTagRecord(path, del), !before.startsWith("ID3")); // no tag: nothing to do
            EXPECT_EQ(readAll(path), before);
        }
        EXPECT_EQ(namesIn(folder), namesBefore);
    };

    bool ranOne = false;
    const QString chattr = QStandardPaths::findExecutable(QStringLiteral("chattr"));
    if (!chattr.isEmpty()) {
        SCOPED_TRACE("immutable folder");
        TempDir dir;
        const QString folder = dir.file(QStringLiteral("locked"));
        QDir().mkpath(folder);
        dir.copyFixture(QStringLiteral("both.mp3"), QStringLiteral("locked/both.mp3"));
        if (QProcess::execute(chattr, {QStringLiteral("+i"), folder}) == 0) {
            struct Unlock {
                QString chattr, folder;
                ~Unlock() { QProcess::execute(chattr, {QStringLiteral("-i"), folder}); }
            } unlock{chattr, folder};
            attempt(folder, {QStringLiteral("both.mp3")});
            ranOne = true;
        }
    }
    {
        SCOPED_TRACE("full disk");
        TempDir dir;
        const QString folder = dir.file(QStringLiteral("small"));
        QDir().mkpath(folder);
        if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                        QStringLiteral("size=64k"), QStringLiteral("tmpfs"), folder})
            == 0) {
            struct Unmount {
                QString folder;
                ~Unmount() { QProcess::execute(QStringLiteral("umount"), {folder}); }
            } unmount{folder};
            for (const char *name : {"both.mp3", "notag.mp3", "extraframes.mp3"})
                dir.copyFixture(QString::fromLatin1(name), QStringLiteral("small/") + QString::fromLatin1(name));
            QFile fill(folder + QStringLiteral("/fill"));
            ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
            const QByteArray block(1024, '\0');
            while (fill.write(block) == block.size() && fill.flush()) {
            }
            fill.close();
            attempt(folder, {QStringLiteral("both.mp3"), QStringLiteral("notag.mp3"), QStringLiteral("extraframes.mp3")});
            ranOne = true;
        }
    }
    if (!ranOne)
        GTEST_SKIP() << "needs chattr +i or a mountable tmpfs (root)";
}

// Another program replaces or changes the file at the worst moment: with the new bytes
// ready, right before they go in. The write leaves both alone, says why, and leaves no
// temporary or staged file.
TEST(SafeWrite, FileChangedDuringTheWriteIsLeftToTheOtherProgram)
{
    enum class Way { Ordinary, HardLinked, InPlace };
    const struct {
        const char *name;
        Way way;
        bool renameOver; // a new version renamed over the name, else written into the file
    } cases[] = {
        {"grow, renamed over", Way::Ordinary, true},
        {"grow, written into", Way::Ordinary, false},
        {"hard-linked grow, renamed over", Way::HardLinked, true},
        {"hard-linked grow, written into", Way::HardLinked, false},
        {"tag fits, written into", Way::InPlace, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QByteArray original = readAll(test::fixturesDir() + QStringLiteral("/both.mp3"));
        const QString path = dir.write(QStringLiteral("music/song.mp3"), original);
        const QString other = dir.file(QStringLiteral("other.mp3"));
        if (c.way == Way::HardLinked) {
            ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        }
        TagWrite plan;
        ASSERT_TRUE(PrepareTagWrite(path, v2Record(c.way == Way::InPlace ? QStringLiteral("S") : QString(200, 'G')), plan));
        const QByteArray theirs = original + "their change";
        const auto otherProgram = [&] {
            if (c.renameOver) {
                const QString fresh = dir.write(QStringLiteral("music/fresh.tmp"), theirs);
                ASSERT_TRUE(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) == 0);
            } else {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::Append));
                f.write("their change");
            }
        };
        ReplaceError error;
        WriteOptions options;
        options.error = &error;
        options.beforeSwap = otherProgram;
        EXPECT_FALSE(CommitTagWrite(plan, options));
        EXPECT_EQ(error.kind, ReplaceError::Kind::ChangedDuring);
        EXPECT_EQ(error.text(), QStringLiteral("changed by another program during the write"));
        EXPECT_EQ(readAll(path), theirs);
        if (c.way == Way::HardLinked && c.renameOver) {
            EXPECT_EQ(readAll(other), original) << "the other name's file was changed";
        }
        EXPECT_EQ(namesIn(dir.file(QStringLiteral("music"))), QStringList{QStringLiteral("song.mp3")});
    }
}

// The identity a run read the file with must still hold when the write starts: a file
// changed between the read and the write is not written.
TEST(SafeWrite, FileChangedSinceItWasReadIsNotWritten)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("both.mp3"));
    TagWrite plan;
    ASSERT_TRUE(PrepareTagWrite(path, v2Record(QString(200, 'G')), plan));
    const FileIdentity read = IdentityOf(QFile::encodeName(path));
    ASSERT_TRUE(read.valid());
    const struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), later, 0), 0);
    const QByteArray before = readAll(path);
    ReplaceError error;
    WriteOptions options;
    options.expect = &read;
    options.error = &error;
    EXPECT_FALSE(CommitTagWrite(plan, options));
    EXPECT_EQ(error.kind, ReplaceError::Kind::ChangedBefore);
    EXPECT_EQ(readAll(path), before);
}

namespace {

// Another program rewrites one byte of the file in place, its times set back (within the
// file system's time granularity) or not; theirs is the file's bytes after.
void changeOneByte(const QString &path, qsizetype at, bool timesSetBack, QByteArray &theirs)
{
    const QByteArray native = QFile::encodeName(path);
    const struct stat was = statOf(path);
    theirs = readAll(path);
    theirs[at] = theirs.at(at) == 'x' ? 'y' : 'x';
    const int fd = ::open(native.constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, theirs.constData() + at, 1, at), 1);
    ::close(fd);
    if (timesSetBack) {
        const struct timespec times[2] = {was.st_atim, was.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), times, 0), 0);
    }
}

// The write a run makes of the plan (checked against what undo saved) fails and leaves the
// other program's bytes.
void expectLeftToTheOtherProgram(const TagWrite &plan, const UndoWrite &undo, const QString &path,
                                 const QByteArray &theirs)
{
    ReplaceError error;
    WriteOptions options;
    options.expect = &undo.before;
    options.replacedHead = &undo.head.bytes;
    options.replacedTail = &undo.tail.bytes;
    options.error = &error;
    EXPECT_FALSE(CommitTagWrite(plan, options));
    EXPECT_EQ(error.kind, ReplaceError::Kind::ChangedBefore);
    EXPECT_EQ(readAll(path), theirs);
}

} // namespace

// Another program's change to the tag bytes that leaves size and modification time as
// they were (both within the file system's time granularity) is found by the bytes: the
// write leaves the file alone, so undo never puts back bytes the file did not hold.
TEST(SafeWrite, TagBytesChangedWithinTheSameTimeAreNotWritten)
{
    const struct {
        const char *name;
        const char *title; // the new title: same tag size (in place) or larger (new file)
        bool inV1;         // the other program changes the ID3v1 tag, else the ID3v2 tag
    } cases[] = {
        {"in place, ID3v2 changed", "S", false},
        {"in place, ID3v1 changed", "S", true},
        {"new file, ID3v2 changed", nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = dir.copyFixture(QStringLiteral("both.mp3"));
        const QByteArray native = QFile::encodeName(path);
        TagWrite plan;
        ASSERT_TRUE(PrepareTagWrite(path, v2Record(c.title ? QString::fromLatin1(c.title) : QString(200, 'G')), plan));
        plan.tail.change = true; // both ends replaced, so either change is in what the write replaces
        plan.tail.old = 128;
        plan.tail.bytes = readAll(path).right(128);
        UndoWrite undo;
        const ReplaceError error = SaveReplacedBytes(plan, undo);
        ASSERT_FALSE(error) << error.text().toStdString();

        // One byte of the tag's text changes; the times are set back.
        const QByteArray before = readAll(path);
        QByteArray theirs;
        changeOneByte(path, c.inV1 ? before.size() - 128 + 3 : before.indexOf("TIT2") + 11, true, theirs);
        ASSERT_TRUE(IdentityOf(native).sameFileAs(undo.before));
        expectLeftToTheOtherProgram(plan, undo, path, theirs);
    }
}

// A run saves for undo the bytes its read loaded. A file another program changed after that
// read (its times set back or not) is left with the other program's bytes, and the undo
// record holds what was read, not theirs.
TEST(SafeWrite, FileChangedAfterTheReadIsNotWrittenOver)
{
    for (const bool timesSetBack : {true, false}) {
        SCOPED_TRACE(timesSetBack ? "times set back" : "new times");
        TempDir dir;
        const QString path = dir.copyFixture(QStringLiteral("both.mp3"));
        const QByteArray ours = readAll(path);
        LoadedTags loaded;
        TagRecord read;
        qint64 size = -1;
        ASSERT_TRUE(loaded.read(path, read, size));
        QByteArray theirs;
        changeOneByte(path, ours.indexOf("TIT2") + 11, timesSetBack, theirs);

        TagWrite plan;
        ASSERT_TRUE(loaded.prepare(v2Record(QStringLiteral("S")), plan));
        ASSERT_TRUE(plan.head.change);
        UndoWrite undo;
        const ReplaceError error = SaveReplacedBytes(plan, undo);
        ASSERT_FALSE(error) << error.text().toStdString();
        EXPECT_EQ(undo.head.bytes, ours.left(undo.head.bytes.size()));
        expectLeftToTheOtherProgram(plan, undo, path, theirs);
    }
}

// A write that must not wait for the lock (a run's batch) fails at once on a file another
// write holds, and leaves it alone.
TEST(SafeWrite, LockedFileFailsAtOnceWhenTheWriteMustNotWait)
{
    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "new file");
        TempDir dir;
        const QString path = dir.copyFixture(QStringLiteral("both.mp3"));
        TagWrite plan;
        ASSERT_TRUE(PrepareTagWrite(path, v2Record(inPlace ? QStringLiteral("S") : QString(200, 'G')), plan));
        const QByteArray before = readAll(path);
        QFile holder(path);
        ASSERT_TRUE(holder.open(QIODevice::ReadOnly));
        ASSERT_EQ(::flock(holder.handle(), LOCK_EX), 0);
        ReplaceError error;
        WriteOptions options;
        options.waitForLock = false;
        options.error = &error;
        EXPECT_FALSE(CommitTagWrite(plan, options));
        EXPECT_EQ(error.kind, ReplaceError::Kind::Busy);
        EXPECT_EQ(readAll(path), before);
        EXPECT_EQ(namesIn(dir.path()), QStringList{QFileInfo(path).fileName()});
    }
}

// The digests undo checks a file against are BLAKE2b-256, marked as such; a record without
// the mark (a journal of an earlier version) holds SHA-256 ones, and a file is still known
// by them.
TEST(SafeWrite, SavedDigestsAreMarkedAndOldSha256RecordsStillMatch)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("both.mp3"));
    TagWrite plan;
    ASSERT_TRUE(PrepareTagWrite(path, v2Record(QString(200, 'G')), plan));
    plan.tail.change = true;
    plan.tail.old = 128;
    plan.tail.bytes = QByteArray("TAG") + QByteArray(125, 'x');
    UndoWrite undo;
    const ReplaceError error = SaveReplacedBytes(plan, undo);
    ASSERT_FALSE(error) << error.text().toStdString();
    const QByteArray head = plan.head.bytes, tail = plan.tail.bytes;
    // Each end after its length; both ends: SHA-256 of their bytes, BLAKE2b of the two digests.
    const auto digests = [&](QCryptographicHash::Algorithm a) {
        const auto hash = [a](const QByteArray &bytes) { return QCryptographicHash::hash(bytes, a); };
        const QByteArray h = hash(QByteArray::number(head.size()) + '|' + head);
        const QByteArray t = hash(QByteArray::number(tail.size()) + '|' + tail);
        const QByteArray both = a == QCryptographicHash::Sha256 ? hash(QByteArray::number(head.size()) + '|' + head + tail)
                                                                : hash(QByteArray::number(h.size()) + '|' + h + t);
        return QList<QByteArray>{both, h, t};
    };
    EXPECT_EQ(undo.digestKind, DigestKind::Blake2b256);
    EXPECT_EQ((QList<QByteArray>{undo.newEnds, undo.newHead, undo.newTail}), digests(QCryptographicHash::Blake2b_256));

    ASSERT_TRUE(CommitTagWrite(plan));
    const QByteArray native = QFile::encodeName(path);
    EXPECT_TRUE(HoldsPlannedWrite(native, undo));
    UndoWrite old = undo;
    old.digestKind = DigestKind::Sha256;
    EXPECT_FALSE(HoldsPlannedWrite(native, old)) << "a digest read as the wrong kind matched";
    const QList<QByteArray> sha = digests(QCryptographicHash::Sha256);
    old.newEnds = sha.at(0);
    old.newHead = sha.at(1);
    old.newTail = sha.at(2);
    EXPECT_TRUE(HoldsPlannedWrite(native, old));
}

// Leftovers of a killed write: a temporary file of ours goes; a staged copy (in either
// name form) is never used here, only reported, and nothing else is touched: not a live
// write's temporary file, not a name outside our pattern, not a folder.
TEST(SafeWrite, LeftoversAreCleanedStagedCopiesKept)
{
    TempDir dir;
    const QString folder = dir.file(QStringLiteral("music"));
    const QByteArray original = readAll(test::fixturesDir() + QStringLiteral("/both.mp3"));
    const QString song = dir.write(QStringLiteral("music/song.mp3"), original);
    const QString other = dir.write(QStringLiteral("music/other.mp3"), original);
    const QByteArray finished = original.left(original.size() - 128);
    const QString older = QStringLiteral(".song.mp3.orvantis-staged-") + QString::number(statOf(song).st_ino);
    const QString current = QFile::decodeName(StagedCopyName("other.mp3", statOf(other).st_ino));
    EXPECT_EQ(current.size(), 49);
    dir.write(QStringLiteral("music/") + older, finished);
    dir.write(QStringLiteral("music/") + current, finished);
    dir.write(QStringLiteral("music/.gone.mp3.orvantis-AbC123"), "half a copy");
    dir.write(QStringLiteral("music/.keep.mp3.orvantis-ABCDEFG"), "not our pattern");
    dir.write(QStringLiteral("music/.held.mp3.orvantis-Xy9Z00"), "a live write's copy");
    QDir().mkpath(folder + QStringLiteral("/.dir.mp3.orvantis-QQQQQQ"));
    QFile held(folder + QStringLiteral("/.held.mp3.orvantis-Xy9Z00"));
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    ASSERT_EQ(::flock(held.handle(), LOCK_EX), 0);
    QStringList messages;
    QList<QByteArray> staged;
    CleanLeftovers(QFile::encodeName(folder), &messages, &staged);
    EXPECT_EQ(readAll(song), original);
    EXPECT_EQ(readAll(other), original);
    EXPECT_EQ(QSet<QByteArray>(staged.begin(), staged.end()),
              (QSet<QByteArray>{QFile::encodeName(older), QFile::encodeName(current)}));
    EXPECT_TRUE(IsStagedCopyOf(QFile::encodeName(older), "song.mp3", statOf(song).st_ino));
    EXPECT_TRUE(IsStagedCopyOf(QFile::encodeName(current), "other.mp3", statOf(other).st_ino));
    EXPECT_FALSE(IsStagedCopyOf(QFile::encodeName(current), "song.mp3", statOf(song).st_ino));
    const QStringList names = namesIn(folder);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()),
              (QSet<QString>{current, older, QStringLiteral(".dir.mp3.orvantis-QQQQQQ"),
                             QStringLiteral(".held.mp3.orvantis-Xy9Z00"), QStringLiteral(".keep.mp3.orvantis-ABCDEFG"),
                             QStringLiteral("other.mp3"), QStringLiteral("song.mp3")}));
    EXPECT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
}

// A sparse file keeps its holes through a write that makes a new file.
TEST(SafeWrite, SparseFileStaysSparse)
{
    TempDir dir;
    const QByteArray both = readAll(test::fixturesDir() + QStringLiteral("/both.mp3"));
    const QString path = dir.write(QStringLiteral("sparse.mp3"), both.left(audioStart(both)) + fixtureAudio());
    const QByteArray native = QFile::encodeName(path);
    const qint64 hole = qint64(32) << 20;
    ASSERT_EQ(::truncate(native.constData(), off_t(QFileInfo(path).size() + hole)), 0);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(fixtureAudio());
    }
    if (statOf(path).st_blocks * 512 > hole / 2)
        GTEST_SKIP() << "this file system keeps no holes";
    const FileEnd head{true, QByteArray("ID3\x03\0\0\0\0\x10\0", 10) + QByteArray(2048, '\0'), audioStart(both)};
    ASSERT_TRUE(ReplaceEnds(native, 0, head, FileEnd()));
    EXPECT_EQ(QFileInfo(path).size(), 10 + 2048 + qint64(fixtureAudio().size()) * 2 + hole);
    EXPECT_LT(statOf(path).st_blocks * 512, qint64(4) << 20) << "the holes were filled";
    const QByteArray after = readAll(path);
    EXPECT_EQ(after.mid(2058, fixtureAudio().size()), fixtureAudio());
    EXPECT_EQ(after.right(fixtureAudio().size()), fixtureAudio());
}

// An undo's restore gives mode and time only to the file it wrote: another program that
// moves it away and puts a file of its own at the name the moment the bytes are in finds
// its file with its own mode and time, and the moved file has the saved ones. In place,
// through a new file, and in place for a file with another name.
TEST(SafeWrite, RestoreGivesModeAndTimeOnlyToTheFileItWrote)
{
    struct Case {
        const char *name;
        qsizetype writtenHead; // the head the restore replaces (the saved one is 4096 bytes)
        bool linked;
    };
    for (const Case &c : {Case{"in place", 4096, false}, Case{"new file", 6000, false}, Case{"linked", 6000, true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QByteArray saved(4096, 'o'), audio = fixtureAudio().repeated(20);
        const QString path = dir.write(QStringLiteral("song.mp3"), QByteArray(c.writtenHead, 'n') + audio);
        if (c.linked) {
            ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir.file("other.mp3")).constData()), 0);
        }
        FileIdentity now = IdentityOf(QFile::encodeName(path));
        UndoWrite undo;
        undo.head = FileEnd{true, saved, c.writtenHead};
        undo.before = now;
        undo.before.size = saved.size() + audio.size();
        undo.before.mode = 0640;
        undo.before.mtimeNs = qint64(1000000000) * 1000000000 + 5;

        const QString moved = dir.file(QStringLiteral("moved.mp3"));
        const struct timespec theirTime[2] = {{0, UTIME_OMIT}, {1500000000, 0}};
        const auto swap = [&] {
            ASSERT_EQ(::rename(QFile::encodeName(path).constData(), QFile::encodeName(moved).constData()), 0);
            dir.write(QStringLiteral("song.mp3"), "another program's file");
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0604), 0);
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), theirTime, 0), 0);
        };
        ReplaceError error;
        ASSERT_TRUE(RestoreWrite(QFile::encodeName(path), undo, &now, error, {}, {}, nullptr, swap))
            << error.text().toStdString();
        const struct stat theirs = statOf(path), ours = statOf(moved);
        EXPECT_EQ(readAll(path), QByteArray("another program's file"));
        EXPECT_EQ(theirs.st_mode & 07777, 0604u);
        EXPECT_EQ(theirs.st_mtim.tv_sec, 1500000000);
        EXPECT_EQ(readAll(moved), saved + audio);
        EXPECT_EQ(ours.st_mode & 07777, 0640u);
        EXPECT_EQ(qint64(ours.st_mtim.tv_sec) * 1000000000 + ours.st_mtim.tv_nsec, undo.before.mtimeNs);
    }
}
