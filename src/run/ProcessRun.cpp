#include "run/ProcessRun.h"

#include "filelist/FileList.h"
#include "macros/MacroValues.h"
#include "macros/TemplateExpansion.h"
#include "platform/FileAttributes.h"
#include "run/Session.h"
#include "tags/TagAccess.h"

#include <exception>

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

} // namespace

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

bool ProcessRun(Session &s, bool realRun, Prompts &prompts, Progress &progress, WriteObserver *observer)
{
    // Positions and counts of the run are 16-bit; a longer list cannot be walked.
    const int count = static_cast<int>(s.fileList.size());
    if (count > MaxListEntries) {
        prompts.message(RunErrorMessage(), MessageIcon::Critical, MessageButtons::Ok);
        return false;
    }

    s.report.clear();
    s.report.reserve(count);
    s.context.ListCount = static_cast<int16_t>(count);
    s.context.ListPosition = 0;
    s.context.FolderPosition = 0;
    QString previousFolder;
    bool errorSeen = false;
    ExpansionCache cache;

    progress.setBusy(true);
    progress.repaintMain();
    progress.setCaption(realRun ? QStringLiteral("Processing Tagging...")
                                : QStringLiteral("Testing Operation..."));
    progress.setRange(0, progressMaximum(count));
    progress.show();
    s.undo.reset(count);

    for (int i = 1; i <= count; ++i) {
        progress.setValue(i);
        progress.repaintMain();
        s.context.CurrentFile = s.fileList.at(i - 1);

        // The folder as FolderOf gives it (up to the last "/"), without a copy per file.
        const QString &current = s.context.CurrentFile;
        const QStringView folder = QStringView(current).first(current.lastIndexOf(QLatin1Char('/')) + 1);
        if (i == 1 || folder != previousFolder) {
            s.context.FolderPosition = 0;
            guarded([&] { SplitFolderParts(s.context, s.values); });
            guarded([&] { CountFolderFiles(s.context, s.values); });
            previousFolder = folder.toString();
        }
        ++s.context.ListPosition;
        ++s.context.FolderPosition;

        guarded([&] { UpdateFileBaseName(s.context, s.values); });
        guarded([&] { SplitNames(s.values); });

        ClearTagRecord(s.newRecord);
        ClearTagRecord(s.oldRecord);
        // The read gives the file's size as UpdateFileSize would (kept when the path is
        // no regular file), from the one look at the file the read makes anyway.
        const bool read = counted(
            [&] { return ReadTagRecord(s.context.CurrentFile, s.oldRecord, s.values.FileSize); });
        if (!read)
            errorSeen = true;
        s.oldRecord.V1MODIFY = s.JobSettings.V1MODIFY;
        s.oldRecord.V2MODIFY = s.JobSettings.V2MODIFY;
        s.undo.UndoTags[i - 1] = s.oldRecord;

        guarded([&] {
            const MacroEnvironment env{s.context, s.values, s.oldRecord, s.now, &cache};
            BuildNewRecord(s.oldRecord, s.newRecord, s.JobSettings, env);
        });
        guarded([&] { FillTestReport(s.newRecord, s.context, s.report); });

        const QString &path = s.context.CurrentFile;
        FileOutcome outcome;
        outcome.read = read;
        if (!realRun) {
            if (observer)
                observer->fileProcessed(i - 1, path, s.oldRecord, s.newRecord, outcome);
            if (progress.cancelled())
                break;
            continue;
        }
        if (observer && !observer->beforeWrite(i - 1, path, s.oldRecord)) {
            // Without a record of what undo needs, the file is not touched.
            errorSeen = true;
            observer->fileProcessed(i - 1, path, s.oldRecord, s.newRecord, outcome);
            if (progress.cancelled())
                break;
            continue;
        }
        if (s.ClearReadOnly && !counted([&] { return SetFileAttributes(path, Attr::None); }))
            errorSeen = true;
        const bool written = counted([&] { return WriteTagRecord(path, s.newRecord); });
        s.undo.UndoWritten[i - 1] = written;
        if (!written)
            errorSeen = true;
        if (s.ResetReadOnly && !counted([&] { return SetFileAttributes(path, Attr::ReadOnly); }))
            errorSeen = true;
        if (s.ResetArchive && !counted([&] { return SetFileAttributes(path, Attr::Archive); }))
            errorSeen = true;
        if (observer) {
            observer->afterWrite(i - 1, path, written);
            outcome.written = written;
            observer->fileProcessed(i - 1, path, s.oldRecord, s.newRecord, outcome);
        }
        // A stop asked for ends the run here, with the file just done complete.
        if (progress.cancelled())
            break;
    }

    progress.hide();
    progress.setBusy(false);

    if (errorSeen) {
        prompts.message(RunErrorMessage(), MessageIcon::Critical, MessageButtons::Ok);
        if (prompts.message(UndoOfferMessage(), MessageIcon::None, MessageButtons::YesNo)
            == MessageAnswer::Yes)
            RollBack(s, prompts, progress);
    }
    return !errorSeen;
}

bool RollBack(Session &s, Prompts &prompts, Progress &progress)
{
    const int count = static_cast<int>(s.fileList.size());
    progress.setBusy(true);
    progress.repaintMain();
    progress.setCaption(QStringLiteral("Rolling Back Last Operation..."));
    progress.setRange(0, progressMaximum(count));
    progress.show();

    bool failed = false;
    // Last write first: a file listed twice gets back the tags it had before its first
    // write, not those between the two writes.
    for (int i = count; i >= 1; --i) {
        if (s.undo.written(i - 1)) {
            const QString path = s.fileList.at(i - 1);
            if (!counted([&] { return SetFileAttributes(path, Attr::None); }))
                failed = true;
            if (!counted([&] { return WriteTagRecord(path, s.undo.UndoTags.at(i - 1)); }))
                failed = true;
        }
        progress.setValue(i);
    }

    if (failed)
        prompts.message(RollBackErrorMessage(), MessageIcon::Critical, MessageButtons::Ok);
    progress.hide();
    progress.setBusy(false);
    return !failed;
}

} // namespace orv
