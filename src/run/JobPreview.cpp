/*
 * Builds, for the first files of a list, the tags a run of the job would give them, writing
 * nothing. rows walks the files in list order and sets list and folder positions as a run would.
 * Across calls it keeps each file's read tags and size, and each folder's file count, until
 * clear() drops both.
 */
#include "run/JobPreview.h"

#include "macros/MacroEnvironment.h"
#include "macros/MacroValues.h"
#include "macros/TemplateExpansion.h"
#include "patterns/PatternJob.h"
#include "tags/TagAccess.h"

namespace orv {

std::vector<PreviewRow> JobPreview::rows(const FileList &list, const TagRecord &job,
                                         const QList<NamePattern> &patterns, int count)
{
    std::vector<PreviewRow> out;
    // Rows stop at the smallest of the list's size, count and MaxListEntries, but ListCount still
    // counts the list up to MaxListEntries, so macros see the run's total rather than the rows
    // shown.
    const int n = int(std::min<qsizetype>({list.size(), qsizetype(count), qsizetype(MaxListEntries)}));
    RunContext context;
    context.ListCount = int16_t(std::min<qsizetype>(list.size(), MaxListEntries));
    MacroValues values;
    ExpansionCache cache;
    QStringView previousFolder;
    for (int i = 0; i < n; ++i) {
        context.CurrentFile = list.at(i);
        const QString &path = context.CurrentFile;
        // The per-folder values as the run sets them; the folder's file count once.
        const QStringView folder = QStringView(path).first(path.lastIndexOf(QLatin1Char('/')) + 1);
        // Folder values reset only when the folder differs from the previous file's: /a/1, /a/2,
        // /b/1 give FolderPosition 1, 2, then 1 again, since both positions are raised before use.
        if (i == 0 || folder != previousFolder) {
            context.FolderPosition = 0;
            context.FolderCount = int16_t(FolderRunLength(list, i));
            SplitFolderParts(context, values);
            const QString key = folder.toString();
            auto known = m_folderFiles.constFind(key);
            if (known == m_folderFiles.constEnd()) {
                CountFolderFiles(context, values);
                m_folderFiles.insert(key, values.FolderFileCount);
            } else {
                values.FolderFileCount = int16_t(*known);
            }
            previousFolder = folder;
        }
        ++context.ListPosition;
        ++context.FolderPosition;
        UpdateFileBaseName(context, values);
        SplitNames(values);

        auto read = m_read.find(path);
        if (read == m_read.end()) {
            Read r;
            ClearTagRecord(r.record);
            r.ok = ReadTagRecord(path, r.record, r.size);
            read = m_read.insert(path, r);
        }
        if (read->size >= 0)
            values.FileSize = read->size;

        PreviewRow row;
        row.position = i;
        row.path = path;
        row.read = read->ok;
        row.oldRecord = read->record;
        row.oldRecord.V1MODIFY = job.V1MODIFY;
        row.oldRecord.V2MODIFY = job.V2MODIFY;
        ClearTagRecord(row.newRecord);
        NameCaptures captures;
        row.pattern = patterns.isEmpty() ? -1 : MatchFirst(patterns, path, captures);
        row.missed = !patterns.isEmpty() && row.pattern < 0;
        // A file no given pattern matched, or whose tags could not be read, is shown as it stands:
        // the old record with both modify flags off.
        if (row.missed || !row.read) {
            row.newRecord = row.oldRecord;
            row.newRecord.V1MODIFY = row.newRecord.V2MODIFY = false;
        } else {
            // With a matched pattern the job is first filled with its captures, which the macros
            // can also read; otherwise the job is used as given.
            const TagRecord withCaptures = row.pattern >= 0 ? JobWithCaptures(job, captures) : TagRecord();
            const MacroEnvironment env{context, values, row.oldRecord, QDateTime(), &cache,
                                       row.pattern >= 0 ? &captures : nullptr};
            BuildNewRecord(row.oldRecord, row.newRecord, row.pattern >= 0 ? withCaptures : job, env);
        }
        out.push_back(std::move(row));
    }
    return out;
}

void JobPreview::clear()
{
    m_read.clear();
    m_folderFiles.clear();
}

} // namespace orv
