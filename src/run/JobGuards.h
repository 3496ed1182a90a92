#pragma once

#include "run/ProcessRun.h"
#include "tags/TagRecord.h"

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

} // namespace orv
