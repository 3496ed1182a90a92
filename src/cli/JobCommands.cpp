/*
 * Runs the command-line job commands. runJobCommand sends undo, journals and suggest their raw
 * arguments; summary, test, run and save-script first go through parseJobArgs, which builds a
 * JobArgs (the JobOptions plus reporting, confirmation, journal and source settings) and checks
 * how the options fit together. runCommand loads the files into a Session, copies the options into
 * it, may show a guard walk and ask for confirmation, then drives JobEngine's test or run. A
 * CliListener prints and counts each file as it finishes, and a TerminalProgress draws one
 * progress line on standard error. The two share the interruptAsked flag, which the SIGINT handler
 * sets and the engine reads through TerminalProgress::cancelled.
 */
#include "cli/Commands.h"
#include "cli/RecordFormat.h"
#include "cli/Source.h"

#include "platform/PathCodec.h"
#include "platform/PathFile.h"
#include "run/JobEngine.h"
#include "run/JobGuards.h"
#include "patterns/PatternSuggest.h"
#include "run/JobOptions.h"
#include "run/JournalIndex.h"
#include "run/ProcessRun.h"
#include "rename/NameTemplate.h"
#include "run/Session.h"
#include "tags/TagAccess.h"
#include "tags/TagFields.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace orv::cli {

namespace {

// ---- job options ----

// What a test or a run prints of each file: what changes (old and new values of the
// fields that change, and failures), the whole report tree, or nothing.
enum class ReportMode { Changes, Full, None };

// What one job command line asks for: the job's options, how to report, whether confirmation was
// given, where the journal goes, and the source options kept apart from plain names so runCommand
// can refuse a mix of both.
struct JobArgs {
    JobOptions options;
    bool json = false;
    ReportMode report = ReportMode::Changes;
    bool yes = false;
    QString journal;
    QStringList sourceArgs; // --folder/--playlist with their values, for LoadSource
    QStringList positional;
    bool renamePlaylist = false; // with --rename: write the loaded playlist anew
};

// On success i is moved onto the value, so the caller's loop resumes after it. With no argument
// left, error becomes e.g. "--rename needs a value" and i is not changed.
bool takeValue(const QStringList &args, int &i, QString &value, QString &error)
{
    if (i + 1 >= args.size()) {
        error = args.at(i) + QStringLiteral(" needs a value");
        return false;
    }
    value = args.at(++i);
    return true;
}

// Maps a MODE onto one tag's four flags. Unknown text returns false with no flag touched.
bool applyMode(const QString &mode, bool &include, bool &edit, bool &copy, bool &remove)
{
    // "skip" only clears include; edit, copy and remove keep whatever they held.
    if (mode == QLatin1String("skip")) {
        include = false;
        return true;
    }
    // Points at the one flag to set, so the three modes share the clearing below.
    bool *selected = nullptr;
    if (mode == QLatin1String("edit"))
        selected = &edit;
    else if (mode == QLatin1String("copy"))
        selected = &copy;
    else if (mode == QLatin1String("remove"))
        selected = &remove;
    else
        return false;
    include = true;
    // All three are cleared first, so "--v1 copy --v1 edit" leaves only edit set.
    edit = copy = remove = false;
    *selected = true;
    return true;
}

// Genre-list position of a --v1-genre / --v2-genre value: "" 0, "%fclear" 1, a name 2 + n.
bool genrePosition(const QString &value, int &position)
{
    if (value.isEmpty()) {
        position = 0;
        return true;
    }
    if (value == QLatin1String("%fclear")) {
        position = 1;
        return true;
    }
    // Both a negative index and one past the list are refused. Index 0 becomes position 2, because
    // positions 0 and 1 belong to the empty value and "%fclear".
    const int index = GenreIndex(value);
    if (index < 0 || index >= GenreNames().size())
        return false;
    position = index + 2;
    return true;
}

// Reads the arguments once, left to right, so a later option overrides an earlier one, and a
// --script writes its settings over whatever came before it. The first problem sets error and
// returns false. Rules that join several options are checked only after the walk, so they also
// cover what a script brought in.
bool parseJobArgs(const QStringList &args, JobArgs &job, QString &error)
{
    JobOptions &o = job.options;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        QString v;
        // Takes the next argument into v and advances i; false, with error set, when none is left.
        const auto needs = [&] { return takeValue(args, i, v, error); };
        if (a == QLatin1String("--script")) {
            if (!needs())
                return false;
            // A script record or a job file, whichever the file is.
            const ScriptLoadResult load = LoadJobScript(v, o);
            if (load.outcome == ScriptLoadResult::Refused) {
                error = QStringLiteral("An error occured reading the script.   \n%1: %2").arg(v, load.detail);
                return false;
            }
            // A partly loaded script also fails, since the job would mix the script's settings
            // with defaults.
            if (load.outcome == ScriptLoadResult::Partly) {
                error = QStringLiteral("%1: %2").arg(v, load.detail);
                return false;
            }
        } else if (a == QLatin1String("--v1") || a == QLatin1String("--v2")) {
            if (!needs())
                return false;
            const bool ok = a == QLatin1String("--v1")
                ? applyMode(v, o.includeV1, o.editV1, o.copyV1, o.removeV1)
                : applyMode(v, o.includeV2, o.editV2, o.copyV2, o.removeV2);
            if (!ok) {
                error = a + QStringLiteral(": MODE is one of skip, edit, copy, remove");
                return false;
            }
        } else if (a == QLatin1String("--v1-genre") || a == QLatin1String("--v2-genre")) {
            if (!needs())
                return false;
            // A reference into the options, so genrePosition writes the chosen tag's genre
            // directly; it is left alone when the value is refused.
            int &target = a == QLatin1String("--v1-genre") ? o.v1Genre : o.v2Genre;
            if (!genrePosition(v, target)) {
                error = QStringLiteral("%1: not a genre of the list: %2").arg(a, v);
                return false;
            }
        } else if (a == QLatin1String("--v2-version")) {
            if (!needs())
                return false;
            static const QStringList versions = {QStringLiteral("keep"), QStringLiteral("2.3"), QStringLiteral("2.4")};
            // indexOf gives -1 for any other text, for example "2.2".
            const int at = int(versions.indexOf(v));
            if (at < 0) {
                error = QStringLiteral("--v2-version: VERSION is one of keep, 2.3, 2.4, not ") + v;
                return false;
            }
            // "keep" (0) stays 0; "2.3" (1) becomes 3 and "2.4" (2) becomes 4, so the field holds
            // the ID3v2 minor version, or 0 for no conversion.
            o.v2Version = at == 0 ? 0 : at + 2;
        } else if (a == QLatin1String("--parse")) {
            if (!needs())
                return false;
            // A pattern is checked here, so a bad one is a usage error before any file is read.
            // Each --parse appends, and the order is kept.
            const NamePattern pattern(v);
            if (!pattern.isValid()) {
                error = QStringLiteral("--parse %1: %2").arg(v, pattern.error());
                return false;
            }
            o.namePatterns << v;
        } else if (a == QLatin1String("--clear-readonly")) {
            o.clearReadOnly = true;
        } else if (a == QLatin1String("--reset-readonly")) {
            o.resetReadOnly = true;
        } else if (a == QLatin1String("--reset-archive")) {
            o.resetArchive = true;
        } else if (a == QLatin1String("--rename")) {
            if (!needs())
                return false;
            // Stored unparsed; the check after the loop covers this value and a template from a
            // job file alike.
            o.renameTemplate = v;
        } else if (a == QLatin1String("--rename-replace")) {
            if (!needs())
                return false;
            // The check after the loop takes "_" to mean that no replacement was given.
            o.renameReplacement = v;
        } else if (a == QLatin1String("--rename-ascii")) {
            o.renameAscii = true;
        } else if (a == QLatin1String("--rename-playlist")) {
            job.renamePlaylist = true;
        } else if (a == QLatin1String("--keep-mtime")) {
            o.keepModificationTime = true;
        } else if (a == QLatin1String("--json")) {
            job.json = true;
        } else if (a == QLatin1String("--quiet")) {
            job.report = ReportMode::None;
        } else if (a == QLatin1String("--report")) {
            if (!needs())
                return false;
            if (v == QLatin1String("changes"))
                job.report = ReportMode::Changes;
            else if (v == QLatin1String("full"))
                job.report = ReportMode::Full;
            else if (v == QLatin1String("none"))
                job.report = ReportMode::None;
            else {
                error = QStringLiteral("--report: MODE is one of changes, full, none");
                return false;
            }
        } else if (a == QLatin1String("--yes")) {
            job.yes = true;
        } else if (a == QLatin1String("--journal")) {
            if (!needs())
                return false;
            job.journal = v;
        } else if (a == QLatin1String("--folder") || a == QLatin1String("--playlist")) {
            // Unlike the value options, a missing value is not refused here: the option alone goes
            // into sourceArgs.
            job.sourceArgs << a;
            if (i + 1 < args.size())
                job.sourceArgs << args.at(++i);
        } else if (a.startsWith(QLatin1String("--v1-")) || a.startsWith(QLatin1String("--v2-"))) {
            // --v1-title, --v2-album-artist: a template of a field of the table (the genre
            // and the version are options of their own, above).
            const bool v1 = a.startsWith(QLatin1String("--v1-"));
            // Drops the five characters "--v1-" or "--v2-", leaving e.g. "album-artist" to compare
            // with each field's option name.
            const QString option = a.mid(5);
            // Pointer to the JobOptions member that holds this field's template for the chosen tag
            // version.
            QString JobOptions::*target = nullptr;
            // The loop does not break, so if two fields shared an option name the last would win.
            for (const TagFieldInfo &f : TagFields()) {
                if (option == QLatin1String(f.option))
                    target = TemplateOf(f.field, v1 ? 1 : 2);
            }
            if (!target) {
                error = QStringLiteral("unknown option: ") + a;
                return false;
            }
            // The name is checked before the value is taken, so "--v1-bogus" reports as unknown,
            // not as missing a value.
            if (!needs())
                return false;
            o.*target = v;
        } else if (a.startsWith(QLatin1String("--")) && a.size() > 2) {
            error = QStringLiteral("unknown option: ") + a;
            return false;
        } else {
            job.positional << a;
        }
    }
    // The name template and its replacement, from the options or a job file.
    if (!o.renameTemplate.isEmpty()) {
        // The parsed template is thrown away; only the error text matters here. error is still
        // empty at this point, because every failure above returned.
        NameTemplate::parse(o.renameTemplate, error);
        if (error.isEmpty())
            error = ReplacementRefusal(o.renameReplacement);
        if (!error.isEmpty()) {
            error = QStringLiteral("--rename: ") + error;
            return false;
        }
    } else if (job.renamePlaylist || o.renameAscii || o.renameReplacement != QLatin1String("_")) {
        error = QStringLiteral("--rename-replace, --rename-ascii and --rename-playlist go with --rename TEMPLATE");
        return false;
    }
    // A conversion is part of storing the tag: a job that leaves or removes it has none.
    if (o.v2Version != 0 && (!o.includeV2 || o.removeV2)) {
        error = QStringLiteral("--v2-version converts the ID3v2 tag the job stores: use it with --v2 edit or copy");
        return false;
    }
    return true;
}

// ---- output ----

// A file's lines of the report tree, appended to a text: "N [name]" ("  FAILED: reason"
// after it when the file failed), then its two versions' seven field rows.
void appendTree(QString &to, int listPosition, const QString &path, bool unchanged, const QString &failure,
                const TagRecord &record, LaterRows later, const QString &converted)
{
    // listPosition arrives 1-based from the caller; the unchanged flag is passed on for the node
    // text.
    to += TestReportModel::FileNodeText(listPosition, TestReportModel::NodeName(path), unchanged);
    if (!failure.isEmpty())
        to += QLatin1String("  FAILED: ") + failure;
    to += QLatin1Char('\n');
    if (!converted.isEmpty())
        to += QLatin1String("  ID3v2 converted: ") + converted + QLatin1Char('\n');
    // Both versions are always listed. The row count of each depends on later, so the rows of the
    // two records line up.
    for (int version = 1; version <= 2; ++version) {
        to += version == 1 ? QLatin1String("  ID3v1\n") : QLatin1String("  ID3v2\n");
        const int rows = TestReportModel::RowCount(version, later);
        for (int row = 0; row < rows; ++row) {
            to += QLatin1String("    ");
            TestReportModel::AppendFieldText(to, record, version, row, later);
            to += QLatin1Char('\n');
        }
    }
}

// Ctrl+C asks a run to stop after the file it is working on; a second one ends the
// program at once (the journal keeps what undo needs either way). A signal can only reach
// the program through a flag of its own.
std::atomic<bool> interruptAsked{false};

// Only stores the atomic flag. The engine sees it through TerminalProgress::cancelled.
void onInterrupt(int)
{
    interruptAsked.store(true);
}

// Installs the handler for one run; the default comes back after the first Ctrl+C.
void catchInterrupt()
{
    // Cleared first, so a Ctrl+C left from an earlier run in the same process does not stop this
    // one.
    interruptAsked.store(false);
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    // SA_RESETHAND puts the default action back when the first SIGINT is delivered, so the second
    // one ends the process.
    action.sa_flags = SA_RESETHAND;
    // No other signal is blocked while the handler runs.
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
}

// Calls each(version, row, was, now, later) for every field of the two tags that the new
// record changes, until it returns false.
template <typename Each>
void forChangedFields(const TagRecord &oldRecord, const TagRecord &newRecord, Each each)
{
    // later is worked out once from both records, so each row index means the same field in the
    // old and the new record.
    const LaterRows later = LaterRowsOf(oldRecord, newRecord);
    for (int version = 1; version <= 2; ++version) {
        const int rows = TestReportModel::RowCount(version, later);
        for (int row = 0; row < rows; ++row) {
            const QString was = TestReportModel::FieldValue(oldRecord, version, row, later);
            const QString now = TestReportModel::FieldValue(newRecord, version, row, later);
            // A false from each ends both loops at once.
            if (was != now && !each(version, row, was, now, later))
                return;
        }
    }
}

// Whether the new record changes any field: what a test run's full report needs to know,
// without the lines that say how.
bool changesFields(const TagRecord &oldRecord, const TagRecord &newRecord)
{
    // The callback returns false on the first difference, so the walk stops there.
    bool changes = false;
    forChangedFields(oldRecord, newRecord, [&](int, int, const QString &, const QString &, LaterRows) {
        changes = true;
        return false;
    });
    return changes;
}

// The fields of a file's two tags that the new record changes: "ID3v2 Title: "A" → "B"".
QStringList changedFields(const TagRecord &oldRecord, const TagRecord &newRecord)
{
    QStringList lines;
    forChangedFields(oldRecord, newRecord, [&](int version, int row, const QString &was, const QString &now,
                                               LaterRows later) {
            // Appended piece by piece into room made once: a test run makes a dozen of these
            // lines a file.
            QString line;
            // 32 covers the fixed text around the two values, so a usual line is built with no
            // second allocation.
            line.reserve(32 + was.size() + now.size());
            line += QLatin1String("ID3v");
            // Version 1 or 2 becomes the digit '1' or '2'.
            line += QChar(u'0' + version);
            // Row 0 is whether the tag exists, held as text: only "True" reads as present, any
            // other value as absent.
            if (row == 0) {
                const auto state = [](const QString &v) {
                    return v == QLatin1String("True") ? QLatin1String("present") : QLatin1String("absent");
                };
                line += QLatin1String(" tag: ");
                line += state(was);
                line += QStringView(u" → ");
                line += state(now);
            } else {
                // Every row after 0 is taken to have a field, since RowField's result is
                // dereferenced without a check.
                const TagFieldInfo &f = FieldInfo(*TestReportModel::RowField(version, row, later));
                line += QLatin1Char(' ');
                line += f.label;
                line += QLatin1String(": \"");
                line += was;
                line += QStringView(u"\" → \"");
                line += now;
                line += QLatin1Char('"');
                // What a job throws away is said where it happens.
                if (version == 1 && f.v1ClippedBit && (newRecord.v1Clipped & f.v1ClippedBit))
                    line += QLatin1String("  (cut to fit ID3v1)");
                else if (now.trimmed().isEmpty() && !was.trimmed().isEmpty())
                    line += QLatin1String("  (emptied)");
            }
            lines << line;
            return true;
    });
    return lines;
}

// What the job converts of a file's ID3v2 tag: the write's own account where it made one
// (with the frames it mapped), else the two versions the records show (a test run).
QString conversionNote(const TagRecord &oldRecord, const TagRecord &newRecord, const FileOutcome &outcome)
{
    // A write's own account wins over the records, as it names the frames it mapped.
    if (!outcome.v2Converted.isEmpty())
        return outcome.v2Converted;
    // A note is made only when both records have an ID3v2 tag, the new one modifies it, a target
    // version is set and it differs. Old 3 with new 4 gives "2.3→2.4".
    if (!oldRecord.V2TAGEXIST || !newRecord.V2MODIFY || !newRecord.V2TAGEXIST || newRecord.v2Version == 0
        || oldRecord.v2Version == newRecord.v2Version)
        return {};
    return QStringLiteral("2.%1\u21922.%2").arg(oldRecord.v2Version).arg(newRecord.v2Version);
}

// The progress window as one line on a terminal's standard error; nothing otherwise.
class TerminalProgress : public Progress {
public:
    // The engine's cancel check reads the Ctrl+C flag here, so a run stops between files.
    bool cancelled() const override { return interruptAsked.load(); }
    // Drawing is on only when standard error is a terminal; output is taken to share that terminal
    // when standard output is one as well.
    explicit TerminalProgress(QTextStream &err)
        : m_err(err), m_on(::isatty(STDERR_FILENO) == 1), m_sharesTerminal(m_on && ::isatty(STDOUT_FILENO) == 1)
    {
    }
    void setCaption(const QString &caption) override { m_caption = caption; }
    // Only the maximum is kept; the line shows value/maximum, e.g. "Processing 12/340" for a
    // caption "Processing".
    void setRange(double, double maximum) override { m_maximum = maximum; }
    void setValue(double value) override
    {
        if (!m_on)
            return;
        // "\r" returns to the start of the line and "\x1b[K" erases the rest, so a shorter line
        // leaves no tail of the one before. Both numbers are cut to whole numbers.
        m_err << '\r' << m_caption << ' ' << qint64(value) << '/' << qint64(m_maximum) << "\x1b[K";
        m_err.flush();
    }
    void hide() override
    {
        if (!m_on)
            return;
        m_err << "\r\x1b[K";
        m_err.flush();
    }
    // Output printed while the run goes on. Where it goes to the terminal the progress line
    // is on, that line is cleared first and the text shown at once; the next value draws
    // the line again below it.
    void print(QTextStream &out, const QString &text)
    {
        if (m_sharesTerminal)
            hide();
        // When the output goes elsewhere it is not flushed, so a pipe or file stays buffered.
        out << text;
        if (m_sharesTerminal)
            out.flush();
    }

private:
    QTextStream &m_err;
    bool m_on;
    bool m_sharesTerminal;
    QString m_caption;
    double m_maximum = 0;
};

// A yes on a terminal; no without one.
bool askYes(Io &io)
{
    // With no terminal it returns no without reading, so a command fed from a pipe never waits for
    // an answer.
    if (!io.stdinIsTerminal)
        return false;
    io.err << "[y/N] ";
    io.err.flush();
    QTextStream in(stdin);
    // An empty line or end of input reads as no; only "y" or "yes", in any case, is a yes.
    const QString answer = in.readLine().trimmed().toLower();
    return answer == QLatin1String("y") || answer == QLatin1String("yes");
}

// Prints each file as it is done: its lines of the report tree, or a JSON line (the run
// keeps no report, so a long list costs no memory for one); the failures on standard
// error, with the undo question where there is a terminal to ask on.
class CliListener : public JobListener {
public:
    // realRun tells a run from a test; patterns are the job's name patterns, indexed by
    // outcome.pattern in the JSON lines.
    CliListener(Io &io, TerminalProgress &progress, bool json, ReportMode report, bool realRun,
                const QStringList &patterns)
        : m_io(io), m_out(io.out), m_progress(progress), m_json(json), m_report(report), m_realRun(realRun),
          m_patterns(patterns)
    {
    }
    // Read by runCommand after a test for its "would change, unchanged, failed" line.
    int changing = 0, unchangedFiles = 0, failed = 0;
    JobGuards guards;
    QStringList unmatched; // files no name pattern reads, listed at the end
    void fileDone(int position, const QString &path, const TagRecord &oldRecord, const TagRecord &newRecord,
                  const FileOutcome &outcome) override
    {
        // Each file goes into the guards before any output check, so the totals stay whole even
        // when the output is closed.
        guards.add(oldRecord, newRecord, outcome);
        if (outcome.patternMissed)
            unmatched << path;
        // A real run knows whether it wrote; a test run tells from the records.
        const QString reason = FailureReason(outcome, m_realRun);
        // A failed file gets no conversion note.
        const QString converted = reason.isEmpty() ? conversionNote(oldRecord, newRecord, outcome) : QString();
        // Worked out where they are shown, or where they tell a test run's "changed".
        const bool listChanges = !m_json && m_report == ReportMode::Changes;
        // The change lines are made only when they will be printed. Otherwise the test verdict
        // below uses changesFields, which stops at the first difference.
        const QStringList changes = outcome.read && listChanges ? changedFields(oldRecord, newRecord) : QStringList();
        const bool renamed = reason.isEmpty() && !outcome.newPath.isEmpty() && outcome.newPath != path;
        // A rename alone counts as a change. For a test the verdict is a conversion, or any
        // differing field.
        const bool changed = renamed
            || (outcome.read
                && (m_realRun ? outcome.changed
                              : !converted.isEmpty()
                         || (listChanges ? !changes.isEmpty() : changesFields(oldRecord, newRecord))));
        // Unchanged needs a file that was read with no error, so an unread file counts as neither
        // changed nor unchanged in the tree.
        const bool unchanged = !changed && outcome.read && outcome.error.isEmpty();
        // Each file lands in exactly one counter: failed takes precedence over changed.
        if (!reason.isEmpty())
            ++failed;
        else if (changed)
            ++changing;
        else
            ++unchangedFiles;
        // Output nobody reads any more (a closed pipe) is not made.
        if (m_out.status() != QTextStream::Ok)
            return;
        if (!m_json) {
            // resize(0) empties the text but keeps its capacity.
            m_chunk.resize(0); // keeps its room for the next file
            if (m_report == ReportMode::Full) {
                // Engine positions start at 0; the report numbers files from 1.
                appendTree(m_chunk, position + 1, path, unchanged, reason, newRecord, LaterRowsOf(oldRecord, newRecord),
                           converted);
                if (renamed)
                    m_chunk += QLatin1String("  Name: ") + DisplayPath(path) + QStringLiteral(" → ")
                        + DisplayPath(outcome.newPath) + QLatin1Char('\n');
                if (outcome.patternMissed)
                    m_chunk += QLatin1String("  NO MATCH: no name pattern reads its path; left as it is\n");
            } else if (m_report == ReportMode::Changes && outcome.patternMissed) {
                m_chunk += QString::number(position + 1) + QLatin1Char(' ') + DisplayPath(path)
                    + QLatin1String("  NO MATCH: no name pattern reads its path; left as it is\n");
            } else if (m_report == ReportMode::Changes && (changed || !reason.isEmpty())) {
                m_chunk += QString::number(position + 1);
                m_chunk += QLatin1Char(' ');
                m_chunk += DisplayPath(path);
                if (!reason.isEmpty())
                    m_chunk += QLatin1String("  FAILED: ") + reason;
                m_chunk += QLatin1Char('\n');
                if (!converted.isEmpty())
                    m_chunk += QLatin1String("  ID3v2 version: ") + converted + QLatin1Char('\n');
                for (const QString &c : changes) {
                    m_chunk += QLatin1String("  ");
                    m_chunk += c;
                    m_chunk += QLatin1Char('\n');
                }
                if (renamed)
                    m_chunk += QStringLiteral("  name → ") + DisplayPath(outcome.newPath) + QLatin1Char('\n');
            }
            // In none mode the chunk stays empty and nothing is printed.
            if (!m_chunk.isEmpty())
                m_progress.print(m_out, m_chunk);

            return;
        }
        // JSON output ignores the report mode: one line per file, always.
        m_chunk.resize(0);
        QString &line = m_chunk;
        line += QLatin1String("{\"position\":") + QString::number(position + 1) + QLatin1Char(',');
        // AppendJsonPath and appendJsonField leave a trailing comma, as the text after them starts
        // the next key directly.
        AppendJsonPath(line, "path", path);
        appendJsonField(line, "read", outcome.read);
        line += QLatin1String("\"old\":");
        appendRecordJson(line, oldRecord);
        line += QLatin1String(",\"new\":");
        appendRecordJson(line, newRecord);
        line += QLatin1String(",\"written\":") + (outcome.written ? QLatin1String("true") : QLatin1String("false"))
            + QLatin1String(",\"changed\":") + (changed ? QLatin1String("true") : QLatin1String("false"));
        // Here the comma goes before the key, so the one AppendJsonPath leaves is chopped. A
        // failed file's new path is left out.
        if (!outcome.newPath.isEmpty() && reason.isEmpty()) {
            line += QLatin1Char(',');
            AppendJsonPath(line, "new_path", outcome.newPath);
            line.chop(1);
        }
        // With no name patterns the match keys are left out entirely.
        if (!m_patterns.isEmpty()) {
            line += QLatin1String(",\"match\":") + (outcome.patternMissed ? QLatin1String("false") : QLatin1String("true"));
            // A pattern index names the one that read the path; value() gives an empty string for
            // an index out of range.
            if (outcome.pattern >= 0) {
                line += QLatin1String(",\"pattern\":");
                AppendJsonString(line, m_patterns.value(outcome.pattern));
            } else {
                line += QLatin1String(",\"patternsTried\":[");
                for (qsizetype k = 0; k < m_patterns.size(); ++k) {
                    if (k)
                        line += QLatin1Char(',');
                    AppendJsonString(line, m_patterns.at(k));
                }
                line += QLatin1Char(']');
            }
        }
        // This local shadows the member guards; it holds only this file's part.
        const QString guards = JobGuards::fileJson(oldRecord, newRecord, outcome);
        if (!guards.isEmpty())
            line += QLatin1String(",\"guards\":") + guards;
        if (!converted.isEmpty()) {
            line += QLatin1String(",\"v2Converted\":");
            AppendJsonString(line, converted);
        }

        if (!outcome.error.isEmpty()) {
            line += QLatin1String(",\"error\":");
            AppendJsonString(line, outcome.error);
        }
        // Each object ends with a newline, so standard output is one JSON object per line.
        line += QLatin1String("}\n");
        m_progress.print(m_out, line);
    }

    // A test run writes nothing, so it has nothing to undo and asks nothing.
    bool undoAfterFailures(const QList<QPair<QString, QString>> &failures) override
    {
        // The failures and the offer are printed in test runs too; only a real run goes on to ask.
        m_io.err << RunErrorText(failures) << '\n' << UndoOfferMessage() << '\n';
        m_io.err.flush();
        return m_realRun && askYes(m_io);
    }
    void warning(const QString &text) override
    {
        m_io.err << text << '\n';
        m_io.err.flush();
    }
    void journalStarted(const QString &path) override
    {
        m_io.err << "undo journal: " << path << '\n';
        m_io.err.flush();
    }

private:
    Io &m_io;
    QTextStream &m_out;
    TerminalProgress &m_progress;
    QString m_chunk;
    bool m_json;
    ReportMode m_report;
    bool m_realRun;
    QStringList m_patterns;
};

QString confirmationText(int count)
{
    // Up to 50 files get the "all the specified" wording; 51 and more get the "large number" one.
    return count > 50
        ? QStringLiteral("WARNING: You are about to modify the tags of a large number of MP3 files. Are you sure you want to proceed?")
        : QStringLiteral("WARNING: You are about to modify the tags of all the specified MP3 files. Are you sure you want to proceed?");
}

int usageError(Io &io, const QString &message)
{
    return UsageError(io, message);
}

// ---- commands ----

int summaryCommand(const JobArgs &job, Io &io)
{
    // Summary takes no files: it prints the settings lines of the job alone, on standard output.
    if (!job.positional.isEmpty() || !job.sourceArgs.isEmpty())
        return usageError(io, QStringLiteral("usage: orvantis-cli summary [JOB]"));
    for (const QString &line : BuildJobSettings(job.options).lines)
        io.out << line << '\n';
    return 0;
}

// Checks the usage first, then loads the files, copies the options into the session, sets up
// renaming, asks for confirmation, and only then starts the engine.
int runCommand(const JobArgs &job, bool realRun, Io &io)
{
    if (!job.positional.isEmpty() && !job.sourceArgs.isEmpty())
        return usageError(io, QStringLiteral("give files and folders, or --folder / --playlist, not both"));
    if (!realRun && (job.yes || !job.journal.isEmpty()))
        return usageError(io, QStringLiteral("--yes and --journal belong to run"));
    // Without --yes a run must be able to ask on a terminal.
    if (realRun && !job.yes && !io.stdinIsTerminal)
        return usageError(io, QStringLiteral("run writes files: confirm with --yes (no terminal to ask on)"));

    Session session;
    // LoadSource gets a copy, so job.sourceArgs stays as given for the folder, playlist and
    // journal checks below.
    QStringList sourceArgs = job.sourceArgs;
    // Positional names go to LoadPaths; otherwise LoadSource is used, even with no source options
    // at all.
    if (job.positional.isEmpty() ? !LoadSource(sourceArgs, session.fileList, io)
                                 : !LoadPaths(job.positional, session.fileList, io))
        return 2;
    const JobSummary summary = BuildJobSettings(job.options);
    session.JobSettings = summary.settings;
    session.namePatterns = summary.patterns;
    session.ClearReadOnly = job.options.clearReadOnly;
    session.ResetReadOnly = job.options.resetReadOnly;
    session.ResetArchive = job.options.resetArchive;
    session.KeepModificationTime = job.options.keepModificationTime;
    // The observer prints each file as it is done; nothing here shows the records again.
    session.keepReport = false;
    if (!job.options.renameTemplate.isEmpty()) {
        QString error;
        // The parse error is ignored: parseJobArgs already refused a template that does not parse.
        session.rename.name = NameTemplate::parse(job.options.renameTemplate, error);
        session.rename.rules.replacement = job.options.renameReplacement;
        session.rename.rules.ascii = job.options.renameAscii;
        // New names are relative to the loaded folder; a playlist's files each keep theirs.
        QString folder;
        // Only the exact form "--folder DIR" gives a root; a folder inside a playlist gives none.
        if (job.sourceArgs.size() == 2 && job.sourceArgs.first() == QLatin1String("--folder"))
            folder = job.sourceArgs.at(1);
        else if (job.positional.size() == 1 && QFileInfo(job.positional.first()).isDir())
            folder = job.positional.first();
        if (!folder.isEmpty())
            session.rename.root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        if (job.renamePlaylist) {
            // --rename-playlist needs exactly "--playlist FILE" as the source.
            if (job.sourceArgs.size() != 2 || job.sourceArgs.first() != QLatin1String("--playlist"))
                return usageError(io, QStringLiteral("--rename-playlist writes the playlist of --playlist FILE anew"));
            session.rename.playlist = AbsolutePath(job.sourceArgs.at(1));
        }
    }

    // The earlier check means a terminal is there to ask on whenever this branch runs.
    if (realRun && !job.yes) {
        // What the job would do beyond its templates is said before the question: a test
        // walk of the same list.
        {
            // A plain Progress, so the guard walk draws nothing on the terminal.
            Progress quiet;
            JobGuards guards;
            CountJobGuards(session.fileList, session.JobSettings, session.namePatterns, quiet, guards);
            for (const QString &line : guards.lines())
                io.err << line << '\n';
        }
        io.err << confirmationText(int(session.fileList.size())) << '\n';
        // Declining is not an error: exit 0, with nothing written.
        if (!askYes(io)) {
            io.err << "Nothing was written.\n";
            return 0;
        }
    }
    TerminalProgress progress(io.err);
    CliListener listener(io, progress, job.json, job.report, realRun, job.options.namePatterns);
    // The handler is installed just before the engine runs and the default is put back right after
    // it.
    catchInterrupt();
    JobEngine engine(session, progress);
    RunResult result;
    if (realRun) {
        JobEngine::JournalPlace place;
        place.path = job.journal;
        place.folder = DefaultJournalFolder();
        // The source is recorded only for "--folder X" or "--playlist X".
        if (job.sourceArgs.size() == 2)
            place.source = QFileInfo(job.sourceArgs.at(1)).absoluteFilePath();
        result = engine.run(listener, place);
    } else {
        result = engine.test(listener);
    }
    ::signal(SIGINT, SIG_DFL);
    io.out.flush();
    if (result.stopped)
        io.err << "stopped by Ctrl+C after " << result.processed << " of " << session.fileList.size() << " files\n";
    // Only a test prints the listener's counts; a run prints the engine's counts further down.
    if (!realRun && result.started)
        io.err << listener.changing << " would change, " << listener.unchangedFiles << " unchanged, "
               << listener.failed << " failed\n";
    if (result.started) {
        for (const QString &line : listener.guards.lines(realRun))
            io.err << line << '\n';
        if (!listener.unmatched.isEmpty()) {
            io.err << "no name pattern matches these files (left as they are):\n";
            for (const QString &path : listener.unmatched)
                io.err << "  " << DisplayPath(path) << '\n';
        }
    }
    if (!result.renameProblems.isEmpty()) {
        // Rename problems mean no file was renamed. A real run with no journal also wrote nothing.
        io.err << (realRun ? "The files cannot be renamed as asked; nothing was renamed"
                           : "The files cannot be renamed as asked; a run would rename nothing")
               << (realRun && result.journal.isEmpty() ? " and nothing was written:\n" : ":\n");
        for (const QString &p : result.renameProblems)
            io.err << "  " << p << '\n';
    } else if (session.rename.active() && result.started) {
        io.err << result.renamed << (realRun ? " renamed\n" : " would be renamed\n");
    }
    // That case ends with exit 1 here, before the written counts, which would all be zero.
    if (!result.renameProblems.isEmpty() && result.journal.isEmpty() && realRun)
        return 1;
    // A run that never started is a usage error (2), except for a too long path list, which exits
    // 1 with the engine's message.
    if (!result.started) {
        if (result.tooLong) {
            io.err << result.error << '\n';
            return 1;
        }
        return usageError(io, result.error);
    }
    if (realRun) {
        // Files whose tags came out as they were are not written and counted apart.
        io.err << result.written << " written, " << result.unchanged << " unchanged, " << result.failed << " failed\n";
        // An empty journal with no journal failure means the run changed nothing and its journal
        // was removed.
        if (result.journal.isEmpty() && !result.journalFailed)
            io.err << "nothing was changed; the undo journal was removed\n";
        if (result.journalFailed)
            io.err << result.error << '\n';
        if (result.undone) {
            for (const QString &m : result.undo.messages)
                io.err << m << '\n';
            if (!result.undo.ok)
                io.err << RollBackErrorMessage() << '\n';
        } else if (!result.ok() && !result.journal.isEmpty()) {
            io.err << "to undo this run: orvantis-cli undo " << result.journal << '\n';
        }
        io.err.flush();
    }
    return result.ok() ? 0 : 1;
}

int journalsCommand(const QStringList &args, Io &io)
{
    // journals takes no arguments.
    if (!args.isEmpty())
        return usageError(io, QStringLiteral("usage: orvantis-cli journals"));
    const QString folder = DefaultJournalFolder();
    const QList<JournalInfo> journals = ListJournals(folder);
    // An empty list is a message on standard error, still with exit 0.
    if (journals.isEmpty())
        io.err << "no run left to undo in " << DisplayPath(folder) << '\n';
    // One line per journal, its description and then its path, on standard output so it can be
    // read by a script.
    for (const JournalInfo &info : journals)
        io.out << JournalLine(info) << "  " << info.path << '\n';
    return 0;
}

int undoCommand(QStringList args, Io &io)
{
    // --trust-journal may stand anywhere; every copy of it is removed before the rest is checked.
    const bool trust = args.removeAll(QStringLiteral("--trust-journal")) > 0;
    QString path;
    // --last takes the first journal that ListJournals returns.
    if (args.size() == 1 && args.first() == QLatin1String("--last")) {
        const QList<JournalInfo> journals = ListJournals(DefaultJournalFolder());
        if (journals.isEmpty()) {
            io.err << "no journal with files left to undo in " << DefaultJournalFolder() << '\n';
            return 2;
        }
        path = journals.first().path;
        io.err << "undoing: " << JournalLine(journals.first()) << '\n';
    } else if (args.size() != 1 || args.first().startsWith(QLatin1String("--"))) {
        return usageError(io, QStringLiteral("usage: orvantis-cli undo JOURNAL | undo --last [--trust-journal]"));
    } else {
        path = args.first();
    }
    Session session;
    TerminalProgress progress(io.err);
    const UndoResult undo = JobEngine(session, progress).undo(path, trust);
    // An undo that could not start is a usage error (exit 2); the hint about --trust-journal is
    // added only where it would let the journal be read.
    if (!undo.started) {
        QString error = undo.error;
        if (undo.trustWouldRead)
            error += QStringLiteral("; --trust-journal undoes it all the same if you know where it comes from");
        return usageError(io, path + QStringLiteral(": ") + error);
    }
    for (const QString &m : undo.messages)
        io.err << m << '\n';
    if (!undo.ok)
        io.err << RollBackErrorMessage() << '\n';
    io.err << "files the run wrote: " << undo.filesRunWrote << '\n' << "files restored: " << undo.restored << '\n';
    if (undo.movedBack > 0)
        io.err << "files given their old names back: " << undo.movedBack << '\n';
    // Partial restores still print their counts, but exit 1.
    return undo.ok ? 0 : 1;
}

int suggestCommand(QStringList args, Io &io)
{
    FileList files;
    QString root;
    // The value after any --folder becomes the root; a later one wins.
    for (int i = 0; i + 1 < args.size(); ++i)
        if (args.at(i) == QLatin1String("--folder"))
            root = args.at(i + 1);
    // A single folder argument is a root too; SuggestionPaths gets it as an absolute path, and an
    // empty string when there is no root.
    if (args.size() == 1 && QFileInfo(args.first()).isDir())
        root = args.first();
    if (args.isEmpty())
        return usageError(io, QStringLiteral("usage: orvantis-cli suggest SOURCE"));
    // The first argument decides the form: names of files and folders, or source options.
    const bool named = !args.first().startsWith(QLatin1String("--"));
    if (named ? !LoadPaths(args, files, io) : !LoadSource(args, files, io))
        return 2;
    if (!args.isEmpty() && !named)
        return usageError(io, QStringLiteral("usage: orvantis-cli suggest SOURCE"));
    const QStringList paths = SuggestionPaths(files, root.isEmpty() ? QString() : QFileInfo(root).absoluteFilePath());
    const QList<PatternSuggestion> suggestions = SuggestPatterns(paths);
    if (suggestions.isEmpty()) {
        io.err << "no pattern of the usual layouts matches these files\n";
        return 1;
    }
    // The count shown is capped at 2000: with 3500 paths each line reads "of 2000 files".
    const int tried = int(std::min<qsizetype>(paths.size(), 2000));
    for (int i = 0; i < suggestions.size(); ++i) {
        const PatternSuggestion &s = suggestions.at(i);
        // Suggestions are numbered from 1; each shows its match count and, below it, a sample path
        // with the fields the pattern read from it.
        io.out << i + 1 << ". " << s.pattern << "  (" << s.matches << " of " << tried << " files)\n";
        QStringList fields;
        for (const auto &c : s.sample)
            fields << QStringLiteral("%1 \"%2\"").arg(c.first, c.second);
        io.out << "   " << DisplayPath(s.samplePath) << ": " << fields.join(QStringLiteral(", ")) << '\n';
    }
    return 0;
}

int saveScriptCommand(const JobArgs &job, Io &io)
{
    // Exactly one positional name, the script path, and no source options.
    if (job.positional.size() != 1 || !job.sourceArgs.isEmpty())
        return usageError(io, QStringLiteral("usage: orvantis-cli save-script FILE.ovs|FILE.ovj [JOB]"));
    const QString path = job.positional.first();
    // A job the format cannot hold is refused before anything is asked or written.
    const QString refusal = ScriptSaveRefusal(path, job.options);
    if (!refusal.isEmpty()) {
        io.err << refusal << '\n';
        return 2;
    }
    // QFileInfo::exists follows links, so a dangling link reads as no file and is not asked about.
    if (QFileInfo::exists(path)) {
        io.err << "The Script '" << QFileInfo(path).fileName() << "' already exists. Do you want to replace it?\n";
        // --yes answers the replace question. Without it the question is asked on a terminal; with
        // no terminal the file is left as it is, with exit 2.
        if (!job.yes && !askYes(io)) {
            io.err << "Nothing was written (--yes replaces it).\n";
            return 2;
        }
    }
    const ScriptSaveResult save = SaveJobScript(path, job.options);
    // A failed write exits 2, with the saver's detail on a line of its own when it gave one.
    if (save.outcome != ScriptSaveResult::Saved) {

        io.err << "An error occured writing the script.   \n";
        if (!save.detail.isEmpty())
            io.err << save.detail << '\n';
        return 2;
    }
    io.err << "The Script was saved successfully.   \n";
    return 0;
}

} // namespace

// undo, journals and suggest are sent out before option parsing. The other commands are parsed
// first, so an option error is reported even when the command name is also unknown.
int runJobCommand(const QStringList &args, Io &io)
{
    if (args.isEmpty())
        return usageError(io, QStringLiteral("no command"));
    const QString command = args.first();
    // Everything after the command name; the command itself never reaches parseJobArgs.
    const QStringList rest = args.mid(1);
    JobArgs job;
    QString error;
    if (command == QLatin1String("undo"))
        return undoCommand(rest, io); // its arguments are not job options
    if (command == QLatin1String("journals"))
        return journalsCommand(rest, io);
    if (command == QLatin1String("suggest"))
        return suggestCommand(rest, io);
    if (!parseJobArgs(rest, job, error))
        return usageError(io, error);
    if (command == QLatin1String("summary"))
        return summaryCommand(job, io);
    if (command == QLatin1String("test"))
        return runCommand(job, false, io);
    if (command == QLatin1String("run"))
        return runCommand(job, true, io);
    if (command == QLatin1String("save-script"))
        return saveScriptCommand(job, io);
    return usageError(io, QStringLiteral("unknown command: ") + command);
}

} // namespace orv::cli
