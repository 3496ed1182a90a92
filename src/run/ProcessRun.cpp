#include "run/ProcessRun.h"

#include "filelist/FileList.h"
#include "macros/MacroValues.h"
#include "macros/TemplateExpansion.h"
#include "patterns/PatternJob.h"
#include "platform/FileAttributes.h"
#include "platform/PathCodec.h"
#include "platform/PathFile.h"
#include "run/ParallelFor.h"
#include "run/ReadAhead.h"
#include "run/Session.h"
#include "tags/TagAccess.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

// A failure raised inside one step abandons that step only; the run goes on with the
// next step of the same file and does not count it.
template <typename Step>
void guarded(Step &&step)
{
    try {
        step();
    } catch (...) {
    }
}

// A read, write or attribute change that throws counts as a failed one.
template <typename Call>
bool counted(Call &&call)
{
    try {
        return call();
    } catch (...) {
        return false;
    }
}

double progressMaximum(int count)
{
    return count == 0 ? 10.0 : double(count);
}

// Files a real run handles between two flushes of the undo records, and the most saved
// tag bytes it keeps in memory for them.
// Larger batches let more of their new files' flushes share one commit of the file
// system's journal.
constexpr int BatchFiles = 256;
constexpr qint64 BatchBytes = qint64(8) << 20;

// A batch in flight holds two descriptors per file that is renamed over (the file, locked,
// and its new copy): the batch is kept within the process's limit, with room to spare.
int batchFilesWithin(const struct rlimit &limit)
{
    if (limit.rlim_cur == RLIM_INFINITY)
        return BatchFiles;
    const qint64 spare = (static_cast<qint64>(limit.rlim_cur) - 256) / 2;
    return static_cast<int>(std::clamp<qint64>(spare, 1, BatchFiles));
}
// Failed files named in a closing message; the rest are counted.
constexpr int NamedFailures = 5;

// One file of a real run between its planning and its write.
struct Pending {
    int position = 0;
    QString path;
    TagRecord oldRecord;
    TagRecord newRecord;
    FileOutcome outcome;
    TagWrite plan;
    UndoWrite undo;
    bool write = false;   // the tags change
    bool record = false;  // an undo record is kept (the tags or the mode change)
    bool skip = false;    // no writing steps at all (no undo record could be kept)
    StagedWrite staged;   // the write's first step done, its rename left
    bool written = false; // the write went through
    FileIdentity made;    // the file as the write left it (from its descriptor)
    ReplaceError reason;  // why the write failed
};

// What a batch's writes need beside the batch: where staged copies are recorded, and the
// session's test hooks.
struct BatchContext {
    bool keepModificationTime = false;
    WriteObserver *observer = nullptr;
    std::function<void(int)> afterRename;
    WriteLog *log = nullptr;
};

// Writes a batch's files on the pool: each staged (written in place, or its new file made),
// the new files flushed, then renamed, then each folder that got a rename flushed once, and
// the files closed (closing a replaced file frees its blocks). The batch's
// files are distinct files (a file met again ends the batch before it), so their writes
// may overlap. Touches nothing but the batch.
void writeBatch(std::vector<Pending> &batch, int threads, const BatchContext &context)
{
    std::vector<Pending *> writes;
    for (Pending &p : batch)
        if (!p.skip && p.write)
            writes.push_back(&p);
    const auto optionsOf = [&context](Pending &p) {
        WriteOptions options;
        options.written = &p.made;
        options.log = context.log;
        options.keepModificationTime = context.keepModificationTime;
        if (context.observer) {
            WriteObserver *observer = context.observer;
            const int position = p.position;
            options.onStaged = [observer, position](const StagedCopy &copy) {
                return counted([&] { return observer->staged(position, copy); });
            };
        }
        if (context.afterRename) {
            const int position = p.position;
            options.afterSwap = [&context, position] { context.afterRename(position); };
        }
        options.expect = &p.undo.before;
        // Undo puts these bytes back: they must be what the write replaces.
        options.replacedHead = &p.undo.head.bytes;
        options.replacedTail = &p.undo.tail.bytes;
        options.error = &p.reason;
        options.flushLater = true;
        // A batch's files stay locked until their renames: waiting for a file another run
        // holds could wait for each other.
        options.waitForLock = false;
        return options;
    };
    ParallelFor(static_cast<int>(writes.size()), threads, [&](int w) {
        Pending &p = *writes[static_cast<size_t>(w)];
        p.written = counted([&] { return StageTagWrite(p.plan, optionsOf(p), p.staged); });
    });
    // The steps below concern the new files only; a write done in place is finished. (Each
    // step's threads are started anew: none are started for a step with nothing to do.)
    std::vector<Pending *> staged;
    for (Pending *p : writes)
        if (p->written && p->staged.pending())
            staged.push_back(p);
    writes = std::move(staged);
    // Every new file's write-back was started as it was made; their flushes now mostly
    // wait on the same journal commits.
    ParallelFor(static_cast<int>(writes.size()), threads, [&](int w) {
        Pending &p = *writes[static_cast<size_t>(w)];
        p.written = counted([&] { return FlushStaged(p.staged, &p.reason); });
    });
    // The renames go on side by side too: each one is its file's switch from old to new,
    // and their order would not survive a power cut anyway (their folders are flushed
    // after them), so a kill or a crash leaves each file old or new, never a mix; each one
    // waits on the replaced file's inode, so done in turn they would add up.
    std::vector<QByteArray> renamedIn(writes.size());
    ParallelFor(static_cast<int>(writes.size()), threads, [&](int w) {
        Pending &p = *writes[static_cast<size_t>(w)];
        if (p.written && p.staged.pending()) {
            const QByteArray folder = p.staged.folder();
            p.written = counted([&] { return FinishEnds(p.staged, optionsOf(p)); });
            if (p.written)
                renamedIn[static_cast<size_t>(w)] = folder;
        }
    });
    QList<QByteArray> folders;
    for (const QByteArray &f : renamedIn)
        if (!f.isEmpty() && !folders.contains(f))
            folders << f;
    // Makes the renames last. The files are whole under their names already, so a folder
    // that cannot be flushed does not undo their writes.
    ParallelFor(static_cast<int>(folders.size() + writes.size()), threads, [&](int i) {
        if (i < folders.size())
            guarded([&] { SyncFolder(folders.at(i)); });
        else
            writes[static_cast<size_t>(i - folders.size())]->staged = StagedWrite();
    });
}

// A batch being written on its own thread while the run plans the next one.
class BatchInFlight {
public:
    ~BatchInFlight() { wait(); }
    bool active() const { return m_active; }
    // Starts writing the batch; where no thread can be started, writes it here and now.
    // A batch with nothing to write (a run over files that already hold the job's tags)
    // needs no thread.
    void start(std::vector<Pending> &&batch, int threads, const BatchContext &context)
    {
        m_batch = std::move(batch);
        m_active = true;
        if (std::none_of(m_batch.begin(), m_batch.end(), [](const Pending &p) { return p.write && !p.skip; }))
            return;
        try {
            m_thread = std::thread([this, threads, &context] { guarded([&] { writeBatch(m_batch, threads, context); }); });
        } catch (...) {
            guarded([&] { writeBatch(m_batch, threads, context); });
        }
    }
    // Waits for the batch's writes and hands the batch back (empty when none was started).
    std::vector<Pending> wait()
    {
        if (m_thread.joinable())
            m_thread.join();
        m_active = false;
        return std::move(m_batch);
    }
    // The files the batch writes or records (device, inode).
    QSet<QPair<quint64, quint64>> files;

private:
    std::vector<Pending> m_batch;
    std::thread m_thread;
    bool m_active = false;
};

// The mode the writing options leave a file with.
quint32 modeAfterOptions(quint32 mode, const Session &s, bool afterOnly)
{
    if (!afterOnly && s.ClearReadOnly)
        mode |= S_IWUSR;
    if (s.ResetReadOnly)
        mode &= ~quint32(S_IWUSR | S_IWGRP | S_IWOTH);
    if (s.ResetArchive)
        mode |= S_IWUSR;
    return mode;
}

// The folder of a path as the file system takes it.
QByteArray folderOf(const QByteArray &native)
{
    const qsizetype slash = native.lastIndexOf('/');
    return slash > 0 ? native.left(slash) : QByteArray(slash == 0 ? "/" : ".");
}

// The folders where a write of a path leaves its temporary files: the path's own, and the
// folder it leads to when it is a symbolic link.
QList<QByteArray> foldersOf(const QByteArray &native, bool isLink)
{
    QList<QByteArray> folders{folderOf(native)};
    if (isLink) {
        if (char *real = ::realpath(native.constData(), nullptr)) {
            const QByteArray r(real);
            std::free(real);
            folders << folderOf(r);
        }
    }
    return folders;
}

QString failureList(const QString &first, const QList<QPair<QString, QString>> &failures)
{
    if (failures.isEmpty())
        return first;
    QString text = first + QStringLiteral("\n\n");
    text += failures.size() == 1 ? QStringLiteral("1 file failed:") : QStringLiteral("%1 files failed:").arg(failures.size());
    for (int i = 0; i < failures.size() && i < NamedFailures; ++i)
        text += QLatin1Char('\n') + DisplayPath(failures.at(i).first) + QStringLiteral(": ") + failures.at(i).second;
    if (failures.size() > NamedFailures)
        text += QStringLiteral("\n... and %1 more").arg(failures.size() - NamedFailures);
    return text;
}

} // namespace

QString FailureReason(const FileOutcome &outcome, bool realRun)
{
    if (!outcome.error.isEmpty())
        return outcome.error;
    if (!outcome.read)
        return QStringLiteral("its tags could not be read");
    if (realRun && outcome.changed && !outcome.written)
        return QStringLiteral("its tags could not be written");
    return QString();
}

QString RunErrorMessage()
{
    return QStringLiteral("An error occured during the operation.");
}

QString UndoOfferMessage()
{
    return QStringLiteral("Do you want to attempt to undo the previous tagging operation?");
}

QString RollBackErrorMessage()
{
    return QStringLiteral(
        "An error occured restoring the tags. Please run UNDO again after checking the files.");
}

QString RunErrorText(const QList<QPair<QString, QString>> &failures)
{
    return failureList(RunErrorMessage(), failures);
}

QString RollBackErrorText(const QList<QPair<QString, QString>> &failures)
{
    return failureList(RollBackErrorMessage(), failures);
}

bool ProcessRun(Session &s, bool realRun, Prompts &prompts, Progress &progress, WriteObserver *observer)
{
    const RunEnd end = RunFiles(s, realRun, progress, observer);
    if (end.tooLong) {
        prompts.message(RunErrorMessage(), MessageIcon::Critical, MessageButtons::Ok);
        return false;
    }
    if (!end.failures.isEmpty()) {
        prompts.message(RunErrorText(end.failures), MessageIcon::Critical, MessageButtons::Ok);
        if (prompts.message(UndoOfferMessage(), MessageIcon::None, MessageButtons::YesNo) == MessageAnswer::Yes)
            RollBack(s, prompts, progress);
    }
    return end.failures.isEmpty();
}

namespace {

// A file's look before its read in a real run: what it was, and whether it may be written.
struct FileLook {
    FileIdentity was;
    QString unfinished;        // why the file must not be written
    ReadAhead::Result taken;   // the read, when taken before its turn
    bool tookEarly = false;
    bool rereadInTurn = false; // read again in turn: an earlier write may have changed it
};

// A file's tags as read, and what the job makes of them.
struct FileRead {
    bool read = false;
    TagFailure failure;
    TagRecord oldRecord;
    TagRecord newRecord;
    QString refusal; // why the job leaves this file alone
    int pattern = -1;    // the name pattern that read the path, or -1
    bool missed = false; // name patterns were given and none reads the path: the file is left alone
    std::unique_ptr<LoadedTags> loaded; // a real run's load, for the write plan
    int loadedBy = -1;                  // the reader that loaded it
};

// One run over the session's list: the state it keeps from file to file, and each step
// of a file's turn as a stage of its own.
class RunLoop {
public:
    RunLoop(Session &s, bool realRun, Progress &progress, WriteObserver *observer)
        : s(s)
        , realRun(realRun)
        , progress(progress)
        , observer(observer)
        , count(static_cast<int>(s.fileList.size()))
        , batchContext{s.KeepModificationTime, observer, s.afterRename, s.writeLog}
    {
    }

    QList<QPair<QString, QString>> run();

private:
    void enterFile(int i);
    FileLook lookBeforeReading(int index);
    bool cleanFoldersOf(const QByteArray &native, bool isLink);
    FileRead readTags(int index, FileLook &look);
    void planRecord(int index, FileRead &r);
    void planWrite(Pending &p, FileRead &r, const FileLook &look);
    void keep(Pending &&p);
    void submitBatch();
    void completeInFlight();
    void finishOne(Pending &p);
    void fail(Pending &p, const QString &reason);

    Session &s;
    const bool realRun;
    Progress &progress;
    WriteObserver *const observer;
    const int count;
    QList<QPair<QString, QString>> failures;
    ExpansionCache cache;
    QString previousFolder;
    std::optional<ReadAhead> reads;

    // A real run plans a batch of files, keeps their undo records durably with one flush,
    // then writes them. A file met again (by another name too) ends the batch first, so
    // its read sees the earlier write.
    std::vector<Pending> batch;
    // The two batches' vectors take turns, so their room (a few hundred kilobytes) is
    // allocated once, not grown again for every batch.
    std::vector<Pending> spare;
    int batchLimit = 64;
    QSet<QPair<quint64, quint64>> batchFiles;
    qint64 batchBytes = 0;
    // Every path and file (device, inode) the run's entries met so far, before and at
    // their turn: a later entry that meets one again is read in turn.
    QSet<QString> earlierPaths;
    QSet<QPair<quint64, quint64>> earlierFiles;
    QSet<QByteArray> cleanedFolders;
    QByteArray lastFolder; // the folder of the last file that is no link, when cleaned
    bool lastFolderTouched = false;
    QSet<QByteArray> touchedFolders; // a clean-up finished or removed something there
    // Staged copies of ours that a kill left (folder -> names): their files may be half
    // copied, and only an undo of that run can finish them.
    QHash<QByteArray, QList<QByteArray>> stagedIn;
    // The batch being written while the next is planned (declared after what it uses).
    const BatchContext batchContext;
    BatchInFlight inFlight;
};

QList<QPair<QString, QString>> RunLoop::run()
{
    s.report.clear();
    if (s.keepReport)
        s.report.reserve(count);
    s.context.ListCount = static_cast<int16_t>(count);
    s.context.ListPosition = 0;
    s.context.FolderPosition = 0;

    progress.setBusy(true);
    progress.repaintMain();
    progress.setCaption(realRun ? QStringLiteral("Processing Tagging...") : QStringLiteral("Testing Operation..."));
    progress.setRange(0, progressMaximum(count));
    progress.show();
    s.undo.reset(count, s.keepReport);

    // Reads overlap on a few threads ahead of the loop (session.readAheadThreads); the loop
    // takes them in list order. In a real run a file that an earlier entry also names is
    // read again in turn, after that entry's write, and so is a file that changed since it
    // was read ahead (a clean-up finished an interrupted write of ours in it).
    reads.emplace(s.fileList, realRun, s.readAheadThreads, ReadAhead::DefaultWindow, s.beforeReadAhead);
    struct rlimit descriptors {};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0)
        batchLimit = batchFilesWithin(descriptors);
    batch.reserve(static_cast<size_t>(batchLimit));
    if (realRun) {
        earlierPaths.reserve(count);
        earlierFiles.reserve(count);
    }

    for (int i = 1; i <= count; ++i) {
        enterFile(i);
        FileLook look;
        if (realRun)
            look = lookBeforeReading(i - 1);
        guarded([&] { UpdateFileBaseName(s.context, s.values); });
        guarded([&] { SplitNames(s.values); });
        FileRead r = readTags(i - 1, look);
        planRecord(i - 1, r);

        Pending p;
        p.position = i - 1;
        p.path = s.context.CurrentFile;
        p.outcome.read = r.read;
        p.outcome.pattern = r.pattern;
        p.outcome.patternMissed = r.missed;
        // A file no pattern reads is not touched at all, its mode included.
        p.skip = r.missed;
        if (r.missed)
            p.outcome.changed = false;
        if (!r.read)
            fail(p, QStringLiteral("cannot read its tags: ") + (r.failure ? r.failure.text() : QStringLiteral("the read failed")));
        if (!r.refusal.isEmpty())
            fail(p, r.refusal);
        if (!realRun) {
            if (observer)
                observer->fileProcessed(p.position, p.path, r.oldRecord, r.newRecord, p.outcome);
            // The record is moved, not copied: the file is done with.
            s.undo.setOldRecord(p.position, std::move(r.oldRecord));
            if (progress.cancelled())
                break;
            continue;
        }
        planWrite(p, r, look);
        keep(std::move(p));
        // A stop asked for ends the run here: the files up to this one are written below.
        if (progress.cancelled())
            break;
        if (static_cast<int>(batch.size()) >= batchLimit || batchBytes >= BatchBytes)
            submitBatch();
    }
    submitBatch();
    completeInFlight();

    reads.reset();
    progress.hide();
    progress.setBusy(false);
    return failures;
}

// The list and folder positions and the folder's macro values of entry i (1-based).
void RunLoop::enterFile(int i)
{
    progress.setValue(i);
    progress.repaintMain();
    s.context.CurrentFile = s.fileList.at(i - 1);

    // The folder as FolderOf gives it (up to the last "/"), without a copy per file.
    const QString &current = s.context.CurrentFile;
    const QStringView folder = QStringView(current).first(current.lastIndexOf(QLatin1Char('/')) + 1);
    if (i == 1 || folder != previousFolder) {
        s.context.FolderPosition = 0;
        s.context.FolderCount = static_cast<int16_t>(FolderRunLength(s.fileList, i - 1));
        guarded([&] { SplitFolderParts(s.context, s.values); });
        guarded([&] { CountFolderFiles(s.context, s.values); });
        previousFolder = folder.toString();
    }
    ++s.context.ListPosition;
    ++s.context.FolderPosition;
}

// Leftovers of an interrupted write of ours are dealt with before the folder's files are
// used: a staged copy finishes its file first. True when a clean-up changed something in
// one of the file's folders, so every file of it is looked at again at its turn.
bool RunLoop::cleanFoldersOf(const QByteArray &native, bool isLink)
{
    // Most files are in the folder of the file before them, which is done with.
    const qsizetype slash = native.lastIndexOf('/');
    if (!isLink && slash > 0 && !lastFolder.isEmpty() && QByteArrayView(native).first(slash) == QByteArrayView(lastFolder))
        return lastFolderTouched;
    const QList<QByteArray> folders = foldersOf(native, isLink);
    bool fresh = false;
    lastFolder.clear();
    for (const QByteArray &f : folders) {
        if (!cleanedFolders.contains(f)) {
            cleanedFolders.insert(f);
            QStringList done;
            QList<QByteArray> left;
            guarded([&] { CleanLeftovers(f, &done, &left); });
            if (!done.isEmpty())
                touchedFolders.insert(f);
            if (!left.isEmpty())
                stagedIn.insert(f, left);
        }
        fresh = fresh || touchedFolders.contains(f);
    }
    if (folders.size() == 1) {
        lastFolder = folders.first();
        lastFolderTouched = fresh;
    }
    return fresh;
}

// A real run's look at a file before its read: its folders cleaned, what it is, whether a
// batch holds it, and whether an interrupted write of ours to it is unfinished.
FileLook RunLoop::lookBeforeReading(int index)
{
    FileLook look;
    const QString &path = s.context.CurrentFile;
    const QByteArray native = EncodePath(path);
    bool inTurn = reads->readInTurn();
    if (!inTurn) {
        look.taken = reads->take(index);
        look.tookEarly = true;
        // A file an earlier entry names too, by this path or under the identity it had
        // then, may have been read before that entry's write: it is read again in turn. A
        // read that found a file no earlier entry saw came after any rename of ours that
        // put it there, so it holds the written bytes.
        inTurn = earlierPaths.contains(path)
            || (look.taken.seen.valid() && earlierFiles.contains({look.taken.seen.dev, look.taken.seen.ino}));
        look.rereadInTurn = inTurn;
    }
    if (!inTurn) {
        // No earlier entry names this file, so no write of this run comes before its
        // read: the reader's look at it gives its folders and identity.
        const bool fresh = cleanFoldersOf(native, look.taken.isLink);
        look.was = fresh ? IdentityOf(native) : look.taken.seen;
    } else {
        struct stat st {};
        const bool seen = ::lstat(native.constData(), &st) == 0;
        const bool fresh = cleanFoldersOf(native, seen && S_ISLNK(st.st_mode));
        look.was = seen && !fresh && !S_ISLNK(st.st_mode) ? IdentityOfStat(st) : IdentityOf(native);
    }
    // A file of the batch being planned or written is read only once its write is done.
    // (Only a file met again can be one; the look costs little and keeps two writes of one
    // file out of a batch whatever the reads saw.)
    const FileIdentity &was = look.was;
    if (was.valid() && inFlight.files.contains({was.dev, was.ino})) {
        completeInFlight();
        look.was = IdentityOf(native);
        look.rereadInTurn = true;
    }
    if (was.valid() && batchFiles.contains({was.dev, was.ino})) {
        submitBatch();
        completeInFlight();
        look.was = IdentityOf(native);
        look.rereadInTurn = true;
    }
    if (!stagedIn.isEmpty() && was.valid()) {
        char *real = ::realpath(native.constData(), nullptr);
        const QByteArray file = real ? QByteArray(real) : native;
        std::free(real);
        const QByteArray base = file.mid(file.lastIndexOf('/') + 1);
        for (const QByteArray &n : stagedIn.value(folderOf(file)))
            if (IsStagedCopyOf(n, base, was.ino))
                look.unfinished = QStringLiteral("an interrupted write of ours to it is not finished; undo the run "
                                                 "that was stopped first (its staged copy: %1)")
                                      .arg(DecodePath(folderOf(file) + '/' + n));
    }
    earlierPaths.insert(path);
    for (const FileIdentity &id : {look.taken.seen, look.was})
        if (id.valid())
            earlierFiles.insert({id.dev, id.ino});
    return look;
}

// The file's tags: from the read ahead, or read again in turn where an earlier write of
// this run may have changed the file. The read gives the file's size as UpdateFileSize
// would (kept when the path is no regular file), from the one look at the file the read
// makes anyway. A real run reads through LoadedTags, which keeps the file's bytes for the
// write that follows, so the file is opened and parsed once.
FileRead RunLoop::readTags(int index, FileLook &look)
{
    FileRead r;
    ClearTagRecord(r.newRecord);
    ClearTagRecord(r.oldRecord);
    ReadAhead::Result taken = look.tookEarly ? std::move(look.taken) : reads->take(index);
    r.loaded = std::move(taken.loaded);
    r.loadedBy = taken.reader;
    r.read = taken.read;
    r.failure = taken.failure;
    if (realRun) {
        if (!r.loaded || look.rereadInTurn || !taken.seen.sameFileAs(look.was)) {
            reads->giveBack(std::move(r.loaded), r.loadedBy);
            r.loadedBy = -1;
            r.loaded = std::make_unique<LoadedTags>();
            ClearTagRecord(taken.record);
            taken.fileSize = -1;
            r.read = counted([&] { return r.loaded->read(s.context.CurrentFile, taken.record, taken.fileSize); });
            r.failure = r.loaded->failure();
        }
        if (r.read)
            r.oldRecord = std::move(taken.record);
    } else {
        r.oldRecord = std::move(taken.record);
    }
    if (taken.fileSize >= 0)
        s.values.FileSize = taken.fileSize;
    r.oldRecord.V1MODIFY = s.JobSettings.V1MODIFY;
    r.oldRecord.V2MODIFY = s.JobSettings.V2MODIFY;
    // A test run hands its record over once the file is done with.
    if (realRun)
        s.undo.setOldRecord(index, r.oldRecord);
    return r;
}

// The record the job makes of the file's tags, and its line in the report.
void RunLoop::planRecord(int index, FileRead &r)
{
    NameCaptures captures;
    r.pattern = s.namePatterns.isEmpty() ? -1 : MatchFirst(s.namePatterns, s.context.CurrentFile, captures);
    r.missed = !s.namePatterns.isEmpty() && r.pattern < 0;
    if (!r.missed) {
        guarded([&] {
            const TagRecord withCaptures = r.pattern >= 0 ? JobWithCaptures(s.JobSettings, captures) : TagRecord();
            const TagRecord &job = r.pattern >= 0 ? withCaptures : s.JobSettings;
            const MacroEnvironment env{s.context, s.values, r.oldRecord, s.now, &cache,
                                       r.pattern >= 0 ? &captures : nullptr};
            BuildNewRecord(r.oldRecord, r.newRecord, job, env);
            if (r.read)
                r.refusal = UnreadableSourceReason(r.oldRecord, r.newRecord, job, env);
        });
    }
    if (!r.refusal.isEmpty() || r.missed) {
        // The file keeps its tags: the report shows them as they are.
        r.newRecord = r.oldRecord;
        r.newRecord.V1MODIFY = r.newRecord.V2MODIFY = false;
    }
    if (s.keepReport)
        guarded([&] { FillTestReport(r.newRecord, r.oldRecord, s.context, s.report); });
    if (s.afterNewRecord)
        guarded([&] {
            const MacroEnvironment env{s.context, s.values, r.oldRecord, s.now, &cache};
            s.afterNewRecord(index, r.read && r.refusal.isEmpty(), r.newRecord, env);
        });
}

// A real run's plan of the file's write: the read-only attribute cleared where asked, the
// write prepared from the load, the bytes it replaces saved, and what undo needs recorded.
void RunLoop::planWrite(Pending &p, FileRead &r, const FileLook &look)
{
    const int at = p.position;
    const QString &path = p.path;
    // The loop's records go to the batch: moved, not copied.
    p.oldRecord = std::move(r.oldRecord);
    p.newRecord = std::move(r.newRecord);

    const bool missed = p.outcome.patternMissed;
    if (s.ClearReadOnly && !missed && !counted([&] { return SetFileAttributes(path, Attr::None); }))
        fail(p, QStringLiteral("its read-only attribute could not be cleared: ") + ErrnoText(errno));
    const bool prepared = counted([&] { return r.loaded->prepare(p.newRecord, p.plan); });
    const TagFailure refused = prepared ? TagFailure() : r.loaded->failure();
    if (prepared)
        p.outcome.v2Converted = r.loaded->conversionNote();
    reads->giveBack(std::move(r.loaded), r.loadedBy);
    ReplaceError reason;
    if (!look.unfinished.isEmpty()) {
        fail(p, look.unfinished);
    } else if (!prepared) {
        fail(p, refused ? refused.text() : QStringLiteral("its tags could not be prepared for writing"));
    } else if (!p.plan.changes()) {
        p.outcome.changed = false; // the file stays as it is, times included
    } else if (counted([&] { return !(reason = SaveReplacedBytes(p.plan, p.undo)); })) {
        p.write = p.record = true;
    } else {
        fail(p, reason ? reason.text() : QStringLiteral("its tags could not be saved for undo"));
    }
    // A writing option that changes the mode alone is recorded too, so undo gives the
    // mode back.
    const FileIdentity &was = look.was;
    if (!p.record && !missed && was.valid() && modeAfterOptions(was.mode, s, false) != was.mode) {
        p.undo = UndoWrite();
        p.undo.before = IdentityOf(EncodePath(path));
        p.record = p.undo.before.valid();
    }
    if (p.record) {
        p.undo.before.mode = was.valid() ? was.mode : p.undo.before.mode; // before ClearReadOnly
        s.undo.change(at).bytes = p.undo;
        if (observer && !counted([&] { return observer->beforeWrite(at, path, p.oldRecord, p.undo); })) {
            // Without a record of what undo needs, the file is not touched.
            p.skip = true;
            s.undo.forget(at);
            fail(p, QStringLiteral("its undo record could not be written"));
        }
    }
}

// The file joins the batch; one with nothing to write and nothing before it still waiting
// is done now (a run over files that are already right then keeps no batch at all).
void RunLoop::keep(Pending &&p)
{
    if (p.record && !p.skip)
        batchFiles.insert({p.undo.before.dev, p.undo.before.ino});
    // What the batch holds: the bytes undo saves and the new tags to write.
    batchBytes += p.undo.head.bytes.size() + p.undo.tail.bytes.size() + p.plan.head.bytes.size();
    if (!p.record && batch.empty() && !inFlight.active())
        finishOne(p);
    else
        batch.push_back(std::move(p));
}

// The batch in flight is finished first, so outcomes stay in list order; then the planned
// batch's undo records are made durable with one flush, and its writes start while the run
// plans the next batch.
void RunLoop::submitBatch()
{
    completeInFlight();
    if (batch.empty())
        return;
    bool durable = true;
    for (const Pending &p : std::as_const(batch))
        if (p.record && !p.skip) {
            durable = !observer || counted([&] { return observer->flushBefore(); });
            break;
        }
    if (!durable)
        for (Pending &p : batch)
            if (p.record && !p.skip) {
                p.skip = true;
                fail(p, QStringLiteral("its undo record could not be kept on disk"));
            }
    inFlight.files = std::move(batchFiles);
    inFlight.start(std::move(batch), s.writeThreads, batchContext);
    batch = std::move(spare);
    batch.clear();
    batch.reserve(static_cast<size_t>(batchLimit));
    batchFiles.clear();
    batchBytes = 0;
}

void RunLoop::completeInFlight()
{
    if (!inFlight.active())
        return;
    std::vector<Pending> done = inFlight.wait();
    inFlight.files.clear();
    for (Pending &p : done)
        finishOne(p);
    done.clear();
    spare = std::move(done);
}

// The outcome of a file whose batch was written, in list order: the undo store, the
// writing options, the journal's "after" line, the report and the observer.
void RunLoop::finishOne(Pending &p)
{
    const int at = p.position;
    if (!p.skip) {
        if (p.write && !p.written) {
            fail(p, p.reason ? p.reason.text() : QStringLiteral("the write failed"));
            // A write that failed and left the bytes as they were leaves undo only the mode
            // to give back.
            UndoWrite &undo = s.undo.change(at).bytes;
            if (HoldsSavedBytes(EncodePath(p.path), undo))
                undo.head.change = undo.tail.change = false;
        }
        const bool written = p.write && p.written;
        s.undo.UndoWritten[at] = written;
        p.outcome.written = written;
        const auto setAttributes = [&](int value) {
            if (!counted([&] { return SetFileAttributes(p.path, value); }))
                fail(p, QStringLiteral("its attributes could not be set: ") + ErrnoText(errno));
        };
        if (s.ResetReadOnly)
            setAttributes(Attr::ReadOnly);
        if (s.ResetArchive)
            setAttributes(Attr::Archive);
        if (p.record) {
            // The file as written, not a later look at its name: another program may have
            // put a file of its own there meanwhile. (The writing options above change the
            // mode only, which the identity's comparisons leave out.)
            const FileIdentity now = written && p.made.valid() ? p.made : IdentityOf(EncodePath(p.path));
            s.undo.change(at).after = now;
            if (observer)
                observer->afterWrite(at, p.path, written, now);
        }
    }
    // Both fronts' reports say so of a file whose tags were already what the job asks.
    if (s.keepReport && !p.outcome.changed && p.outcome.read && p.outcome.error.isEmpty())
        guarded([&] { s.report.setUnchanged(at + 1); });
    if (observer)
        observer->fileProcessed(at, p.path, p.oldRecord, p.newRecord, p.outcome);
    if (!s.keepUndoBytes)
        s.undo.forget(at);
}

void RunLoop::fail(Pending &p, const QString &reason)
{
    if (p.outcome.error.isEmpty()) {
        p.outcome.error = reason;
        failures.append({p.path, reason});
    }
}

} // namespace

RunEnd RunFiles(Session &s, bool realRun, Progress &progress, WriteObserver *observer)
{
    // Positions and counts of the run are 16-bit; a longer list cannot be walked.
    if (s.fileList.size() > MaxListEntries)
        return RunEnd{true, {}};
    return RunEnd{false, RunLoop(s, realRun, progress, observer).run()};
}

bool RollBack(Session &s, Prompts &prompts, Progress &progress)
{
    const int count = static_cast<int>(s.fileList.size());
    progress.setBusy(true);
    progress.repaintMain();
    progress.setCaption(QStringLiteral("Rolling Back Last Operation..."));
    progress.setRange(0, progressMaximum(count));
    progress.show();

    // One key per file on disk, so a file listed twice (or under two names) is followed
    // through each of its writes.
    const int stored = std::min(count, s.undo.size());
    QList<QString> keys(stored);
    QHash<QString, QList<int>> positionsOf; // the changed positions of each file
    for (int i = 0; i < stored; ++i)
        if (s.undo.touched(i)) {
            const QString real = CanonicalPath(s.fileList.at(i));
            keys[i] = real.isEmpty() ? s.fileList.at(i) : real;
            positionsOf[keys.at(i)] << i;
        }

    QList<QPair<QString, QString>> failures;
    QSet<QString> leftAlone;
    // Last write first: a file listed twice gets back the bytes it had before its first
    // write, not those between the two writes.
    for (int i = count; i >= 1; --i) {
        const int at = i - 1;
        if (at < stored && s.undo.touched(at) && !leftAlone.contains(keys.at(at))) {
            UndoStore::Change &change = s.undo.change(at);
            const QString &path = s.fileList.at(at);
            const QByteArray native = EncodePath(path);
            QString missing;
            const FileIdentity now = IdentityOf(native, &missing);
            if (!now.valid()) {
                leftAlone.insert(keys.at(at));
                failures.append({path, QStringLiteral("not restored: ") + missing});
            } else if (!now.sameFileAs(change.after)) {
                leftAlone.insert(keys.at(at));
                failures.append({path, change.restored
                                           ? QStringLiteral("left alone: changed since the last undo")
                                           : QStringLiteral("left alone: changed since the run")});
            } else if (!change.restored) {
                ReplaceError reason;
                if (counted([&] { return RestoreWrite(native, change.bytes, &now, reason); })) {
                    const FileIdentity restored = IdentityOf(native);
                    for (const int q : std::as_const(positionsOf[keys.at(at)]))
                        s.undo.change(q).after = restored;
                    change.restored = true;
                } else {
                    failures.append({path, QStringLiteral("not restored: ") + reason.text()});
                }
            }
        }
        progress.setValue(i);
    }

    if (!failures.isEmpty())
        prompts.message(RollBackErrorText(failures), MessageIcon::Critical, MessageButtons::Ok);
    progress.hide();
    progress.setBusy(false);
    return failures.isEmpty();
}

} // namespace orv
