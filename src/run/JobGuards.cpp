/*
 * Counts, over a test run's files, the changes a person may want to be warned of before writing:
 * ID3v1 or ID3v2 tags gained or lost, fields emptied, ID3v1 fields clipped to fit, and files that
 * match no name pattern. add takes each file's old and new records and outcome. any says whether a
 * count is set, lines words the counts as sentences, and fileJson reports one file alone.
 * CountJobGuards gets the counts from a test run through JobEngine, whose listener hands each
 * finished file to add.
 */
#include "run/JobGuards.h"

#include "platform/JsonText.h"
#include "run/JobEngine.h"
#include "run/Session.h"
#include "tags/TagFields.h"

namespace orv {

// m_lose and m_cut hold one count per row of TagFields, so they are sized to it before add and
// lines index them by row.
JobGuards::JobGuards()
    : m_lose(TagFields().size(), 0), m_cut(TagFields().size(), 0)
{
}

void JobGuards::add(const TagRecord &o, const TagRecord &n, const FileOutcome &outcome)
{
    // A file that matched no name pattern counts only here; its fields are not compared.
    if (outcome.patternMissed) {
        ++unmatched;
        return;
    }
    // A file that could not be read or that failed adds nothing to any count.
    if (!outcome.read || !outcome.error.isEmpty())
        return;
    // Each bool adds 0 or 1, so each file counts at most once per kind of change.
    gainV1 += !o.V1TAGEXIST && n.V1TAGEXIST;
    gainV2 += !o.V2TAGEXIST && n.V2TAGEXIST;
    loseV1Tag += o.V1TAGEXIST && !n.V1TAGEXIST;
    loseV2Tag += o.V2TAGEXIST && !n.V2TAGEXIST;
    // Fields are compared only where the tag is there before and after; a tag dropped whole counts
    // in loseV1Tag or loseV2Tag instead.
    const bool v1Kept = o.V1TAGEXIST && n.V1TAGEXIST;
    const bool v2Kept = o.V2TAGEXIST && n.V2TAGEXIST;
    const auto &fields = TagFields();
    for (size_t row = 0; row < fields.size(); ++row) {
        const TagFieldInfo &f = fields[row];
        bool lost = false;
        if (v1Kept && f.v1Text)
            lost = !(o.*f.v1Text).isBlank() && (n.*f.v1Text).isBlank();
        else if (v1Kept && f.field == TagField::Genre)
            lost = o.v1Genre != 254 && n.v1Genre == 254;
        // A field that could not be read is no value the file is known to have.
        if (v2Kept && f.v2Text && !(o.v2Unreadable & f.v2UnreadableBit))
            lost = lost || (!(o.*f.v2Text).isBlank() && (n.*f.v2Text).isBlank());
        // A field emptied in both ID3v1 and ID3v2 still counts once for the file.
        m_lose[row] += lost;
        // A cut counts only when the new ID3v1 text is marked clipped and differs from the old
        // text.
        m_cut[row] += n.V1TAGEXIST && f.v1ClippedBit && (n.v1Clipped & f.v1ClippedBit)
            && n.*f.v1Text != o.*f.v1Text;
    }
}

bool JobGuards::any() const
{
    if (gainV1 || gainV2 || loseV1Tag || loseV2Tag || unmatched)
        return true;
    for (size_t i = 0; i < m_lose.size(); ++i)
        if (m_lose[i] || m_cut[i])
            return true;
    return false;
}

QStringList JobGuards::lines(bool done) const
{
    // For example files(1) gives "1 file" and files(3) gives "3 files".
    const auto files = [](int n) { return n == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(n); };
    const auto their = [](int n) { return n == 1 ? QStringLiteral("its") : QStringLiteral("their"); };
    // done picks past tense for a finished run; otherwise sentences read as what would happen.
    const QString would = done ? QString() : QStringLiteral("would ");
    QStringList out;
    const auto &fields = TagFields();
    for (size_t row = 0; row < fields.size(); ++row) {
        const QString name = QString(fields[row].label).toLower();
        const int n = m_lose[row];
        // For example, with done false, n of 2 and a field labelled Artist: "2 files would lose
        // their artist".
        if (n)
            out << QStringLiteral("%1 %2%3 %4 %5")
                       .arg(files(n), would, done ? QStringLiteral("lost") : QStringLiteral("lose"), their(n), name);
    }
    for (size_t row = 0; row < fields.size(); ++row) {
        const QString name = QString(fields[row].label).toLower();
        const int n = m_cut[row];
        if (n)
            out << QStringLiteral("%1 %2%3 ID3v1 %4 cut to fit")
                       .arg(files(n), done ? QStringLiteral("had ") : QStringLiteral("would have "), their(n), name);
    }
    // Field lines come first, then whole tags gained, then whole tags lost.
    const auto tag = [&](int n, bool gain, const char *version) {
        if (!n)
            return;
        const QString verb = gain ? (done ? QStringLiteral("gained") : QStringLiteral("gain"))
                                  : (done ? QStringLiteral("lost") : QStringLiteral("lose"));
        out << QStringLiteral("%1 %2%3 %4 %5 tag")
                   .arg(files(n), would, verb, gain ? QStringLiteral("an") : their(n), QLatin1String(version));
    };
    tag(gainV1, true, "ID3v1");
    tag(gainV2, true, "ID3v2");
    tag(loseV1Tag, false, "ID3v1");
    tag(loseV2Tag, false, "ID3v2");
    if (unmatched)
        out << (unmatched == 1 ? QStringLiteral("1 file matches no name pattern and %1 left as it is")
                                     .arg(done ? QStringLiteral("was") : QStringLiteral("will be"))
                               : QStringLiteral("%1 files match no name pattern and %2 left as they are")
                                     .arg(unmatched)
                                     .arg(done ? QStringLiteral("were") : QStringLiteral("will be")));
    return out;
}

QString JobGuards::fileJson(const TagRecord &o, const TagRecord &n, const FileOutcome &outcome)
{
    // A fresh JobGuards holds only this file's changes, so each count here is 0 or 1.
    JobGuards one;
    one.add(o, n, outcome);
    if (!one.any() || outcome.patternMissed)
        return {};
    const auto &fields = TagFields();
    const auto list = [](const QStringList &names) {
        QString s = QStringLiteral("[");
        for (const QString &name : names) {
            // s holds only "[" before the first name, so a comma goes before every name but the
            // first.
            if (s.size() > 1)
                s += QLatin1Char(',');
            AppendJsonString(s, name);
        }
        return s + QLatin1Char(']');
    };
    QStringList lose, cut, gain, loseTag;
    for (size_t row = 0; row < fields.size(); ++row) {
        if (one.m_lose[row])
            lose << QString(fields[row].name);
        if (one.m_cut[row])
            cut << QString(fields[row].name);
    }
    if (one.gainV1)
        gain << QStringLiteral("ID3v1");
    if (one.gainV2)
        gain << QStringLiteral("ID3v2");
    if (one.loseV1Tag)
        loseTag << QStringLiteral("ID3v1");
    if (one.loseV2Tag)
        loseTag << QStringLiteral("ID3v2");
    // Field names here come from each row's name, where lines uses its label.
    return QStringLiteral("{\"lose\":%1,\"cut\":%2,\"gain\":%3,\"loseTag\":%4}")
        .arg(list(lose), list(cut), list(gain), list(loseTag));
}

namespace {

class CountingListener : public JobListener {
public:
    explicit CountingListener(JobGuards &guards) : m_guards(guards) {}
    void fileDone(int, const QString &, const TagRecord &oldRecord, const TagRecord &newRecord,
                  const FileOutcome &outcome) override
    {
        m_guards.add(oldRecord, newRecord, outcome);
    }

private:
    JobGuards &m_guards;
};

} // namespace

bool CountJobGuards(const FileList &files, const TagRecord &job, const QList<NamePattern> &patterns,
                    Progress &progress, JobGuards &guards)
{
    Session session;
    session.fileList = files;
    session.JobSettings = job;
    session.namePatterns = patterns;
    // Only the counts are wanted: no record of any file is kept.
    session.keepReport = false;
    session.keepUndoBytes = false;
    CountingListener counting(guards);
    const RunResult result = JobEngine(session, progress).test(counting);
    // False when the walk did not start or was cancelled, since guards may then count only part of
    // the list.
    return result.started && !result.stopped;
}

} // namespace orv
