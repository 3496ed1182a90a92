#pragma once

#include "filelist/FileList.h"
#include "patterns/NamePattern.h"
#include "platform/Progress.h"
#include "run/ProcessRun.h"
#include "tags/TagRecord.h"

#include <QList>

#include <QString>
#include <QStringList>

#include <vector>

namespace orv {

// What a job does to files beyond what its templates say, counted over a run so that
// it can be said before anything is written: values a file has that it would lose,
// ID3v1 values cut to fit, tags a file would gain or lose, files no name pattern reads.
class JobGuards {
public:
    JobGuards();
    // One file's records as the run built them (a file that failed or was not read
    // counts for nothing).
    void add(const TagRecord &oldRecord, const TagRecord &newRecord, const FileOutcome &outcome);

    bool any() const;
    // "12 files would lose their title", or "lost" after a real run.
    QStringList lines(bool done = false) const;
    // One file's part, as a JSON object ({"lose":["title"],"cut":["album"],"gain":["ID3v1"],
    // "loseTag":[]}), or empty when the job does nothing of the kind to it.
    static QString fileJson(const TagRecord &oldRecord, const TagRecord &newRecord, const FileOutcome &outcome);

    int lose(int fieldRow) const { return m_lose.at(size_t(fieldRow)); }
    int cut(int fieldRow) const { return m_cut.at(size_t(fieldRow)); }
    int gainV1 = 0, gainV2 = 0, loseV1Tag = 0, loseV2Tag = 0, unmatched = 0;

private:
    std::vector<int> m_lose, m_cut; // by row of the field table
};

// Counts what a job would do to every file of a list, by the test run's own walk: it
// reads the files, writes nothing and plans no renames. Takes its own session, so it may
// run on a thread of its own while the caller's session is in use. False when the list
// cannot be walked or progress was cancelled first (the counts then cover only the files
// walked).
bool CountJobGuards(const FileList &files, const TagRecord &job, const QList<NamePattern> &patterns,
                    Progress &progress, JobGuards &guards);

} // namespace orv
