#pragma once

#include "filelist/FileList.h"
#include "patterns/NamePattern.h"
#include "tags/TagRecord.h"

#include <QHash>
#include <QList>
#include <QString>

#include <vector>

namespace orv {

// One file of a preview: its tags as they are and as the job would make them.
struct PreviewRow {
    int position = 0; // 0-based in the list
    QString path;
    bool read = false;
    int pattern = -1;     // the name pattern that matched, -1 when none did or none is given
    bool missed = false;  // patterns given and none matched: the file stays as it is
    TagRecord oldRecord, newRecord;
};

// The new tags of the first files of a list as a run would build them, for a preview
// that follows every key press: only the files shown are read, once each (their tags and
// their folders' file counts are kept until clear()), and nothing is written.
class JobPreview {
public:
    std::vector<PreviewRow> rows(const FileList &list, const TagRecord &job, const QList<NamePattern> &patterns,
                                 int count);
    // Forgets what was read (the files may have changed).
    void clear();

private:
    struct Read {
        bool ok = false;
        TagRecord record;
        qint64 size = -1;
    };
    QHash<QString, Read> m_read;
    QHash<QString, int> m_folderFiles;
};

} // namespace orv
