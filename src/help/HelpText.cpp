/*
 * Holds the command-line programs' documentation as data and renders it as plain-text help, roff
 * man pages and a bash completion script. Option groups, commands and the window's options are
 * each built once into function-local statics. OptionGroups, Commands and WindowOptions hand out
 * references to them. A command names shared groups by key ("SOURCE", "JOB") instead of copying
 * their options, so one change to an option here reaches every output. The plain texts are laid
 * out by wrap and appendRow at 79 columns, every roff text passes through roffText, and
 * BashCompletion turns each option's ValueKind into a completion rule.
 */
#include "help/HelpText.h"
#include "tags/TagFields.h"

#include "macros/MacroCatalogue.h"
#include "tags/TagFields.h"
#include "tags/TagAccess.h"

#include <QMap>
#include <cstdio>
#include <cstring>

#ifndef ORVANTIS_VERSION
#error "ORVANTIS_VERSION is the project's version, set by the build"
#endif

namespace orv::help {

namespace {

// The program names printed in usage lines, version lines and man page headers.
const QString Cli = QStringLiteral("orvantis-cli");
const QString Window = QStringLiteral("orvantis");

// A flag takes no value: its value stays empty, and optionLabel and the completion's value table
// both test for that.
OptionDoc flag(const char *name, const char *meaning, const char *defaultValue = "")
{
    return {QString::fromUtf8(name), QString(), ValueKind::None, QString::fromUtf8(meaning),
            QString::fromUtf8(defaultValue)};
}

// An option with a value. The value is the placeholder shown after the name, and the kind decides
// how bash completes it.
OptionDoc valued(const char *name, const char *value, ValueKind kind, const char *meaning,
                 const char *defaultValue = "")
{
    return {QString::fromUtf8(name), QString::fromUtf8(value), kind, QString::fromUtf8(meaning),
            QString::fromUtf8(defaultValue)};
}

// A positional argument. Its name has no leading "-", which is how isOperand tells it apart from
// an option.
OptionDoc operand(const char *name, ValueKind kind, const char *meaning)
{
    return {QString::fromUtf8(name), QString(), kind, QString::fromUtf8(meaning), QString()};
}

// Operands are shown under Arguments, are kept out of CommandOptions, and give the command its
// operand kind in the completion.
bool isOperand(const OptionDoc &o)
{
    return !o.name.startsWith(QLatin1Char('-'));
}

// Builds one tag version's options from its number. For 1 the names are --v1, --v1-track ...
// --v1-year and --v1-genre, and the mode text calls ID3v2 the other tag.
std::vector<OptionDoc> tagVersionOptions(int version)
{
    const QByteArray v = QByteArray::number(version);
    const QByteArray other = version == 1 ? "ID3v2" : "ID3v1";
    const QByteArray tag = "ID3v" + v;
    std::vector<OptionDoc> options;
    // Each concatenation is a temporary QByteArray that lives until the end of the full
    // expression, so its constData stays valid while valued copies it into QStrings.
    options.push_back(valued(("--v" + v).constData(), "MODE", ValueKind::Mode,
                             ("what happens to the " + tag + " tag: skip (leave it alone), edit (fill it "
                              "from the templates), copy (copy it from the " + other + " tag), remove "
                              "(remove it)").constData(),
                             "edit"));
    // The five fields both versions share; each is a text template whose default is shown as
    // "empty".
    for (const char *field : {"track", "title", "artist", "album", "year"}) {
        options.push_back(valued(("--v" + v + "-" + field).constData(), "T", ValueKind::Text,
                                 (tag + " " + field + " template").constData(), "empty"));
    }
    options.push_back(valued(("--v" + v + "-genre").constData(), "G", ValueKind::Genre,
                             (tag + " genre: \"\" leaves it, %fclear clears it, otherwise a genre name "
                              "of the list, in any case").constData(),
                             "\"\""));
    if (version == 2) {
        // The later fields, which ID3v1 lacks and a script (.ovs) cannot hold.
        const auto meaning = [](TagField field) -> QByteArray {
            switch (field) {
            case TagField::AlbumArtist: return "ID3v2 album artist template (TPE2)";
            case TagField::Disc: return "ID3v2 disc template (TPOS: \"n\" or \"n/N\")";
            case TagField::Comment: return "ID3v2 comment template (the comment with language \"eng\" and no "
                                           "description; other comments are never touched)";
            case TagField::Composer: return "ID3v2 composer template (TCOM)";
            case TagField::Compilation: return "ID3v2 compilation template (TCMP: \"1\" marks a compilation, "
                                               "%fclear removes the mark)";
            default: return {};
            }
        };
        // Fields marked inScript are skipped here. Each other field of the table gets "--v2-" plus
        // its option name, with the meaning the switch gives it.
        for (const TagFieldInfo &f : TagFields()) {
            if (f.inScript)
                continue;
            options.push_back(valued((QByteArray("--v2-") + f.option).constData(), "T", ValueKind::Text,
                                     (meaning(f.field) + "; a job file (.ovj) keeps it, a script (.ovs) cannot")
                                         .constData(),
                                     "empty"));
        }
    }
    return options;
}

// Shared by test and run, so both list the same modes and the same default.
OptionDoc reportOption()
{
    return valued("--report", "MODE", ValueKind::Report,
                  "what is printed of each file: changes (the fields that change, old and new, and "
                  "failures), full (the whole report tree of every file), none",
                  "changes");
}

// The keys "SOURCE" and "JOB" are what CommandDoc.groups refers to. The title and intro are
// printed as the section heading and its paragraph.
std::vector<OptionGroup> buildGroups()
{
    std::vector<OptionGroup> groups;
    groups.push_back({QStringLiteral("SOURCE"), QStringLiteral("SOURCE (exactly one)"),
                      QStringLiteral("The files of the job, as the wizard's file page loads them: one of "
                                     "these options, or MP3 files, folders (every MP3 file below them) and "
                                     "playlists (.m3u, .m3u8) named as plain arguments, loaded in turn."),
                      {
                          valued("--folder", "DIR", ValueKind::Folder,
                                 "every MP3 file below DIR, in the order the folder button lists them "
                                 "(by name, folders after files)"),
                          valued("--playlist", "FILE.m3u", ValueKind::Playlist,
                                 "the entries of a playlist, checked as the playlist button checks them"),
                      }});
    // Options appear in the help, the man page and the completion in the order pushed here:
    // --script first, then all of ID3v1, then all of ID3v2, then the rest.
    std::vector<OptionDoc> job;
    job.push_back(valued("--script", "FILE", ValueKind::Script,
                         "every setting from a script (.ovs) or a job file (.ovj) saved by the window or "
                         "by save-script; the file's content tells which",
                         "the window's initial settings"));
    for (int version : {1, 2})
        for (OptionDoc &o : tagVersionOptions(version))
            job.push_back(std::move(o));
    job.push_back(valued("--v2-version", "V", ValueKind::Version,
                         "the version of a stored ID3v2 tag: keep (the file's own; 2.3 for a new tag), 2.3 or "
                         "2.4 (converted, keeping every frame)",
                         "keep"));
    {
        // The field names come from the field table, so a field added there is named here.
        QStringList fieldNames;
        for (const TagFieldInfo &f : TagFields())
            fieldNames << QString(f.name);
        // The meaning is filled in afterwards because it needs QString::arg for the field list,
        // which the const char* helpers cannot take.
        OptionDoc parse = valued("--parse", "PATTERN", ValueKind::Text, "", "none");
        parse.meaning = QStringLiteral(
            "read fields from the file and folder names, e.g. '%{artist}/%{year} - %{album}/%{track} %{title}': the "
            "pattern matches the last parts of the path (the file name without its extension last); %{field} is a "
            "field by its name (%1), %{*} skips text, any other %{name} is a capture the templates can use as "
            "%{name}; a blank matches blanks or underscores; %[...%] is optional, %(a%|b%) alternatives, %% a "
            "\"%\"; 're:' starts a regular expression with named groups instead. A captured field fills that field "
            "in every tag the job edits, unless the field has a template. May be given more than once: the first "
            "pattern that matches is used; a file none matches is left as it is. Job files (.ovj) keep patterns, "
            "scripts (.ovs) cannot")
                            .arg(fieldNames.join(QStringLiteral(", ")));
        job.push_back(std::move(parse));
    }
    job.push_back(flag("--clear-readonly", "make read-only files writable before their tags are written", "off"));
    job.push_back(flag("--reset-readonly", "leave every processed file read-only", "off"));
    job.push_back(flag("--reset-archive", "leave every processed file writable", "off"));
    job.push_back(valued("--rename", "TEMPLATE", ValueKind::Text,
                         "rename each file after its tags as the job leaves them: the new path below the "
                         "loaded folder (a playlist's files: below their own folder); %{FIELD} is a field "
                         "(artist, title, album, genre, year, track), %{ext} the extension, macros and "
                         "modifiers work as in tag templates, / makes folders; the extension is kept. Names "
                         "two files would share, or that exist, stop the run before anything is written; "
                         "undo gives the old names back",
                         "no renames"));
    job.push_back(valued("--rename-replace", "C", ValueKind::Text,
                         "the character that takes the place of / \\ : * ? \" < > | and control characters "
                         "in new names (\"\" drops them)",
                         "_"));
    job.push_back(flag("--rename-playlist", "write the playlist of --playlist anew with the new names (undo "
                                            "puts its old bytes back)",
                       "off"));
    job.push_back(flag("--rename-ascii", "new names of ASCII letters only (accents dropped where a letter has "
                                         "them, other characters replaced)",
                       "off"));
    job.push_back(flag("--keep-mtime", "a written file keeps its modification time (undo gives back the old one "
                                       "either way)", "off"));
    groups.push_back({QStringLiteral("JOB"), QStringLiteral("JOB"),
                      QStringLiteral("A job starts from the window's initial settings (both tags edited, "
                                     "every template empty) or from --script; the options after it change "
                                     "single settings, in the order given. A template is text mixed with "
                                     "macro codes (listed below); an empty one keeps the field's value, and "
                                     "modifiers alone act on that value."),
                      std::move(job)});
    return groups;
}

// Shared by test and run as the meaning of their --json flag.
const char *JsonMeaning = "one JSON object per file and line: position, path, read, old and new record, "
                          "written, changed (false when the file's tags already are what the job asks, so it "
                          "is not written), new_path (with --rename) and, for a file that failed, error with the reason; a path that is "
                          "not UTF-8 also has path_bytes, its exact bytes in base64. With --parse, match "
                          "(false: no pattern reads the path, the file is left as it is) and the pattern "
                          "used or patternsTried. guards, where the job does more to a file than its templates "
                          "say: the fields that lose a value the file has (lose) or have it cut to fit ID3v1 "
                          "(cut), the tags it gains (gain) or loses (loseTag)";

// Commands in the order the general help, the man page and the completion list them. Each entry
// holds the name, synopsis, summary, description, the group keys it takes, its own options and
// operands, and whether the macro list is appended to its help.
std::vector<CommandDoc> buildCommands()
{
    std::vector<CommandDoc> c;
    // Short form that turns the literal texts into QStrings.
    const auto S = [](const char *s) { return QString::fromUtf8(s); };
    c.push_back({S("tags"), S("[--json] FILE..."), S("read each file's tags"),
                 S("Reads the ID3v1 and ID3v2 tags of each FILE as a job reads them and prints them as the "
                   "test report shows them. A file that cannot be read is named on standard error, the "
                   "others are still shown, and the exit status is then 2."),
                 {},
                 {flag("--json", "one JSON object per file and line: path (and path_bytes for a path that is "
                                 "not UTF-8), read, record"),
                  operand("FILE...", ValueKind::Mp3File, "the MP3 files to read")}});
    c.push_back({S("list"), S("[--json] SOURCE"), S("the file list the window would build, one path a line"),
                 S("Loads the SOURCE as the window's file page does, with the same messages on standard "
                   "error, and prints every file of the list. Bytes of a name that are not UTF-8 show as "
                   "U+FFFD in text output."),
                 {S("SOURCE")},
                 {flag("--json", "one JSON object per file and line: path, and for a path that is not UTF-8 "
                                 "path_bytes, its exact bytes in base64")}});
    // The trailing true makes CliCommandHelp append the macro list, since JOB options take
    // templates.
    c.push_back({S("summary"), S("[JOB]"), S("the job summary, line for line as the summary page shows it"),
                 S("Prints the summary of the JOB without touching any file."),
                 {S("JOB")},
                 {},
                 true});
    c.push_back({S("test"), S("[JOB] SOURCE [--json] [--report MODE] [--quiet]"),
                 S("test run: compute every file's new tags, write nothing"),
                 S("Reads every file of the SOURCE, computes the tags the JOB would give it and prints, for "
                   "every file that would change or fails, its fields as they are and as they would become; "
                   "then the counts on standard error. Nothing is written. Ctrl+C stops after the current "
                   "file."),
                 {S("SOURCE"), S("JOB")},
                 {flag("--json", JsonMeaning), reportOption(),
                  flag("--quiet", "print no file, only the counts (the same as --report none)")},
                 true});
    c.push_back({S("run"), S("[JOB] SOURCE [--json] [--report MODE] [--quiet] [--yes] [--journal FILE]"),
                 S("real run: write the tags (keeps an undo journal)"),
                 S("Writes the tags the JOB gives every file of the SOURCE. Before a file is written, what "
                   "undo needs is recorded in an undo journal, so that even a run stopped half way can be "
                   "undone. On a terminal the run asks for confirmation first; without one it writes "
                   "nothing unless --yes is given. Ctrl+C stops after the current file (a second one at "
                   "once); the journal undoes what was written."),
                 {S("SOURCE"), S("JOB")},
                 {flag("--json", JsonMeaning), reportOption(),
                  flag("--quiet", "print no file, only the counts (the same as --report none)"),
                  flag("--yes", "answer the confirmation question with yes (needed without a terminal)"),
                  valued("--journal", "FILE", ValueKind::Journal, "where to keep the undo journal",
                         "a new file in $XDG_STATE_HOME/orvantis (~/.local/state/orvantis), whose path is "
                         "printed")},
                 true});
    c.push_back({S("undo"), S("JOURNAL | --last [--trust-journal]"), S("put back the tags recorded in an undo journal"),
                 S("Restores the files the run of the journal wrote, as they were before it. A file changed "
                   "since that run is left alone, with a message. Every line of a journal carries a check "
                   "made with a key private to the user who ran it; an entry whose line was changed is "
                   "left alone, and a journal that belongs to another user or carries no checks (an older "
                   "version's) is refused unless --trust-journal is given."),
                 {},
                 {operand("JOURNAL", ValueKind::Journal, "an undo journal written by run or by the window"),
                  flag("--last", "the newest journal not yet undone (see journals)"),
                  flag("--trust-journal",
                       "undo a journal of another user or without checks all the same (changed lines are still "
                       "refused; owners are not given back)")}});
    // An empty synopsis: CliCommandHelp then prints the bare usage line, and the man page trims
    // the blank it would leave in the subsection title.
    c.push_back({S("journals"), S(""), S("list the undo journals not yet undone, newest first"),
                 S("Lists the journals in $XDG_STATE_HOME/orvantis (~/.local/state/orvantis) that have not "
                   "been undone, newest first: the runs of orvantis-cli and of the window."),
                 {},
                 {}});
    c.push_back({S("suggest"), S("SOURCE"), S("propose name patterns for the files of the SOURCE"),
                 S("Tries name patterns of the usual layouts (album folders with or without years, disc "
                   "folders, \"NN - Title\", \"NN. Title\", \"NN Artist - Title\", ...) on the files of the "
                   "SOURCE, read from the folder given, and prints the best, the one that matches most "
                   "files first, each with the fields it reads from the first file it matches. Use one "
                   "with --parse."),
                 {S("SOURCE")},
                 {}});
    c.push_back({S("save-script"), S("FILE [JOB] [--yes]"),
                 S("write the job as a script (.ovs) or a job file (.ovj)"),
                 S("Saves the JOB in the format FILE's extension names, for the window's Load Script "
                   "button and --script: a job file (.ovj, UTF-8 JSON) keeps every character and "
                   "setting; a script (.ovs, the window's original fixed format) holds templates of at "
                   "most 256 characters of Windows-1252, and a job it cannot hold is refused, naming "
                   "what would be lost, with nothing written."),
                 {S("JOB")},
                 {operand("FILE", ValueKind::Script, "the file to write: NAME.ovj or NAME.ovs"),
                  flag("--yes", "replace an existing file without asking")},
                 true});
    c.push_back({S("help"), S("[COMMAND]"), S("this list, or the options of one command"),
                 S("Without a COMMAND, lists the commands; with one, prints its options as "
                   "'orvantis-cli COMMAND --help' does."),
                 {},
                 {operand("COMMAND", ValueKind::Command, "a command name")}});
    return c;
}

// The window program's positional paths and its two info flags, shown by WindowHelp and the window
// man page.
std::vector<OptionDoc> buildWindowOptions()
{
    return {
        operand("PATH...", ValueKind::Mp3File,
                "MP3 files, folders (every MP3 file below them) and M3U playlists (.m3u, .m3u8) loaded "
                "into the file list when the window is up, in the order given; the whole argument text "
                "counts as one path when it names one; a path that does not exist is named in a "
                "message; an empty file is ignored"),
        flag("--help", "print this help and end"),
        flag("--version", "print the program name and version and end"),
    };
}

// ---- plain text ----

// Words of text in lines of at most width characters, each line after the first
// starting with indent blanks.
QString wrap(const QString &text, int width, int indent, int firstColumn = 0)
{
    // Words are split on single blanks with empty parts skipped, so runs of blanks collapse. A
    // word that would pass width starts a new line at indent, but the first word of a line is
    // never moved, so a word longer than the line stays whole. Example with width 5 and indent 2:
    // "aa bb cc" gives "aa bb" at column 5; "cc" would reach column 8, so it becomes "\n  cc".
    QString out;
    // column counts the characters already on the current line. Callers that wrote a label first
    // pass its width as firstColumn.
    int column = firstColumn;
    bool lineStart = true;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!lineStart && column + 1 + word.size() > width) {
            out += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            column = indent;
            lineStart = true;
        }
        if (!lineStart) {
            out += QLatin1Char(' ');
            ++column;
        }
        out += word;
        column += int(word.size());
        lineStart = false;
    }
    return out;
}

QString optionLabel(const OptionDoc &o)
{
    // A flag's label is its name alone; a valued option also shows its placeholder, as in
    // "--report MODE".
    return o.value.isEmpty() ? o.name : o.name + QLatin1Char(' ') + o.value;
}

QString meaningWithDefault(const OptionDoc &o)
{
    // Appends " (default: X)" only when a default was given. Flags and operands made without one
    // show none.
    return o.defaultValue.isEmpty() ? o.meaning : o.meaning + QStringLiteral(" (default: ") + o.defaultValue + QLatin1Char(')');
}

// "  LABEL      meaning..." with the meaning wrapped in its column.
void appendRow(QString &out, const QString &label, const QString &meaning, int column = 24)
{
    // A label that would leave fewer than two blanks before the column goes on its own line, and
    // the meaning starts on the next line at the column. With column 24, "  --report MODE" is 15
    // characters and is padded to 24.
    QString line = QStringLiteral("  ") + label;
    if (line.size() + 2 > column) {
        out += line + QLatin1Char('\n');
        line = QString(column, QLatin1Char(' '));
    } else {
        line = line.leftJustified(column, QLatin1Char(' '));
    }
    // firstColumn equals column, so the first line's words and the wrapped lines share one left
    // edge.
    out += line + wrap(meaning, 79, column, column) + QLatin1Char('\n');
}

QString paragraph(const QString &text)
{
    return wrap(text, 79, 0) + QLatin1Char('\n');
}

QString numericNote(const MacroInfo &m)
{
    // Marks the macros flagged numeric, the ones the window offers for Track and Year.
    return m.numeric ? QStringLiteral(" [Track, Year]") : QString();
}

// ---- roff ----

QString roffText(QString text)
{
    // Backslashes become \e first, before the \- escapes are added; the other order would escape
    // those backslashes again. Each minus becomes \- so roff prints a minus rather than a hyphen.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    text.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    // A line starting with "." or "'" would be read as a roff request. The zero-width \& in front
    // keeps it as text.
    if (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('\'')))
        text.prepend(QStringLiteral("\\&"));
    return text;
}

QString roffOption(const OptionDoc &o)
{
    // The name is set in bold and the value placeholder in italic, each switched back to roman
    // with \fR.
    QString s = QStringLiteral("\\fB") + roffText(o.name) + QStringLiteral("\\fR");
    if (!o.value.isEmpty())
        s += QStringLiteral(" \\fI") + roffText(o.value) + QStringLiteral("\\fR");
    return s;
}

void roffOptionList(QString &out, const std::vector<OptionDoc> &options)
{
    for (const OptionDoc &o : options) {
        // Each option becomes a .TP tagged paragraph: the label line, then its meaning with any
        // default, closed by a period.
        out += QStringLiteral(".TP\n") + roffOption(o) + QLatin1Char('\n');
        out += roffText(meaningWithDefault(o)) + QStringLiteral(".\n");
    }
}

QString roffHeader(const QString &name, const QString &summary)
{
    // The date field of .TH is left empty and %2 is the build's version. The name is upper-cased
    // for the title line.
    return QStringLiteral(".\\\" Made by orvantis-docgen from the programs' help text; edit src/help/HelpText.cpp.\n"
                          ".TH %1 1 \"\" \"Orvantis %2\" \"User Commands\"\n"
                          ".SH NAME\n%3 \\- %4\n")
        .arg(name.toUpper(), VersionText(), roffText(name), roffText(summary));
}

void roffMacros(QString &out)
{
    out += QStringLiteral(".SH TEMPLATE MACROS\n"
                          "A template is literal text mixed with macro codes, each replaced by a value "
                          "of the file being tagged, and modifiers, which act on the whole result. "
                          "Codes are matched exactly and case\\-sensitively. "
                          "Codes marked [Track, Year] are the ones the window's insert buttons accept "
                          "for the Track and Year fields.\n");
    // Macros with cataloguePosition 0 are gathered here and printed after the others under their
    // own note. The rest keep MacroTable's order.
    QString handTyped;
    for (const MacroInfo &m : MacroTable()) {
        QString entry = QStringLiteral(".TP\n\\fB") + roffText(m.code) + QStringLiteral("\\fR\n");
        if (!m.description.isEmpty())
            entry += roffText(m.description) + QStringLiteral(": ");
        entry += roffText(m.explanation + numericNote(m)) + QStringLiteral(".\n");
        if (m.cataloguePosition == 0)
            handTyped += entry;
        else
            out += entry;
    }
    out += QStringLiteral(".PP\nNot in the window's macro lists, but recognised when typed by hand:\n")
        + handTyped;
}

void roffFiles(QString &out)
{
    // Fixed text that does not pass through roffText, so its roff escapes are written out by hand.
    out += QStringLiteral(
        ".SH FILES\n"
        ".TP\n\\fI$XDG_STATE_HOME/orvantis/undo\\-*.jsonl\\fR (default \\fI~/.local/state/orvantis\\fR)\n"
        "Undo journals: one for every real run of the window or of \\fBorvantis\\-cli run\\fR, written "
        "before each file is changed, private to the user (the folder 0700, each journal 0600). "
        "\\fBorvantis\\-cli journals\\fR lists those not yet undone.\n"
        ".TP\n\\fI$XDG_STATE_HOME/orvantis/journal.key\\fR\n"
        "The user's key for the checks on every journal line (made on first use, 0600).\n"
        ".TP\n\\fI$XDG_CONFIG_HOME/Kelvora/Kelvora Plugins.ini\\fR (default \\fI~/.config\\fR)\n"
        "The settings store: the window records itself there, at every start, in the host "
        "application's plug\\-in list.\n"
        ".TP\n\\fI$XDG_CONFIG_HOME/orvantis/window.ini\\fR (default \\fI~/.config\\fR)\n"
        "The window's size and place, the help window's, and the folders its file dialogs last "
        "opened. A job's settings live only in script and job files.\n"
        ".TP\n\\fI*.ovs\\fR, \\fI*.ovj\\fR\n"
        "Script files (the fixed Windows\\-1252 format) and job files (versioned UTF\\-8 JSON, every "
        "character kept): every setting of a job, saved by the window's ready page or by "
        "\\fBorvantis\\-cli save\\-script\\fR, read by Load Script and \\fB\\-\\-script\\fR.\n"
        ".TP\n\\fI/usr/share/orvantis/KVORTA10.htm\\fR\n"
        "The help document the window shows (under the installation prefix).\n");
}

void roffExitStatus(QString &out)
{
    out += QStringLiteral(".SH EXIT STATUS\n"
                          ".TP\n0\nDone, no error.\n"
                          ".TP\n1\nThe run saw an error (the window would show its error message).\n"
                          ".TP\n2\nBad usage or unusable input; the message is on standard error.\n");
}

void roffExample(QString &out, const QString &what, const QString &command)
{
    // .RS indents and .nf turns filling off, so a command spread over several lines keeps its line
    // breaks.
    out += QStringLiteral(".PP\n") + roffText(what) + QStringLiteral(":\n.PP\n.RS\n.nf\n") + roffText(command)
        + QStringLiteral("\n.fi\n.RE\n");
}

// ---- bash ----

QString bashWords(const QStringList &words)
{
    // Words for compgen -W and for case patterns, joined with blanks and left unquoted.
    return words.join(QLatin1Char(' '));
}

// How the completion names what an operand is.
QString kindName(ValueKind kind)
{
    // The label a command's operand gets in the generated "case $operand". Only the kinds listed
    // in BashCompletion's last loop have a branch there, so "none" and any other label complete
    // nothing.
    switch (kind) {
    case ValueKind::Mp3File: return QStringLiteral("mp3");
    case ValueKind::Playlist: return QStringLiteral("playlist");
    case ValueKind::Script: return QStringLiteral("script");
    case ValueKind::Journal: return QStringLiteral("journal");
    case ValueKind::Command: return QStringLiteral("command");
    case ValueKind::Folder: return QStringLiteral("folder");
    case ValueKind::None:
    case ValueKind::Text:
    case ValueKind::Mode:
    case ValueKind::Report:
    case ValueKind::Genre:
    case ValueKind::Version:
        break;
    }
    return QStringLiteral("none");
}

} // namespace

const std::vector<OptionGroup> &OptionGroups()
{
    // Built on first use. C++ initialises a function-local static once, even with concurrent
    // callers, and the references and pointers handed out stay valid for the program's life.
    static const std::vector<OptionGroup> groups = buildGroups();
    return groups;
}

const std::vector<CommandDoc> &Commands()
{
    static const std::vector<CommandDoc> commands = buildCommands();
    return commands;
}

const CommandDoc *FindCommand(const QString &name)
{
    // Exact, case-sensitive match on the command name; nullptr for an unknown name.
    for (const CommandDoc &c : Commands())
        if (c.name == name)
            return &c;
    return nullptr;
}

std::vector<OptionDoc> CommandOptions(const CommandDoc &command)
{
    std::vector<OptionDoc> options;
    // Group options come first, in the order the command lists its group keys, then the command's
    // own options without its operands. For test that is SOURCE, then JOB, then --json, --report
    // and --quiet.
    for (const QString &key : command.groups)
        for (const OptionGroup &g : OptionGroups())
            if (g.key == key)
                options.insert(options.end(), g.options.begin(), g.options.end());
    for (const OptionDoc &o : command.options)
        if (!isOperand(o))
            options.push_back(o);
    return options;
}

const std::vector<OptionDoc> &WindowOptions()
{
    static const std::vector<OptionDoc> options = buildWindowOptions();
    return options;
}

QString VersionText()
{
    // The version the build defines; the #error check above stops compilation when it is missing.
    return QStringLiteral(ORVANTIS_VERSION);
}

QString CliVersion()
{
    return Cli + QLatin1Char(' ') + VersionText() + QLatin1Char('\n');
}

QString WindowVersion()
{
    return Window + QLatin1Char(' ') + VersionText() + QLatin1Char('\n');
}

QString UsageHint(const QString &command)
{
    // With no command the hint points to the general help, otherwise to that command's help.
    return command.isEmpty() ? QStringLiteral("try '%1 --help'").arg(Cli)
                             : QStringLiteral("try '%1 %2 --help'").arg(Cli, command);
}

QString CliGeneralHelp()
{
    // %1 appears three times, and .arg fills each one with the program name.
    QString out = QStringLiteral("usage: %1 COMMAND [OPTION]...\n"
                                 "       %1 COMMAND --help\n"
                                 "       %1 --version\n\n")
                      .arg(Cli);
    out += paragraph(QStringLiteral(
        "The Orvantis mass-tagging wizard from a terminal: the same jobs as the window, file for file, "
        "from a folder or a playlist, with a test run before the real one and an undo journal after "
        "it."));
    out += QStringLiteral("\nCommands:\n");
    // Command names sit in a 15-column field so the summaries line up.
    for (const CommandDoc &c : Commands())
        appendRow(out, c.name, c.summary, 15);
    out += QLatin1Char('\n');
    out += paragraph(QStringLiteral("'%1 COMMAND --help' shows a command's options and their defaults; "
                                    "'man %1' is the whole reference.")
                         .arg(Cli));
    out += paragraph(QStringLiteral("Exit status: 0 done, 1 the run saw an error, 2 bad usage or unusable "
                                    "input."));
    return out;
}

QString MacroHelp()
{
    QString out = wrap(QStringLiteral("Template macros (codes marked [Track, Year] are the ones the window "
                                      "offers for those fields):"),
                       79, 0)
        + QLatin1Char('\n');
    QString handTyped;
    // Listed macros show their description, explanation and numeric note. Hand-typed ones show
    // only their explanation and follow under a separate heading.
    for (const MacroInfo &m : MacroTable()) {
        const QString meaning = (m.description.isEmpty() ? QString() : m.description + QStringLiteral(": "))
            + m.explanation + numericNote(m);
        if (m.cataloguePosition == 0)
            appendRow(handTyped, m.code, m.explanation, 16);
        else
            appendRow(out, m.code, meaning, 16);
    }
    return out + QStringLiteral("Typed by hand (not in the window's lists):\n") + handTyped;
}

QString CliCommandHelp(const CommandDoc &command)
{
    QString out = QStringLiteral("usage: %1 %2").arg(Cli, command.name);
    if (!command.synopsis.isEmpty())
        out += QLatin1Char(' ') + command.synopsis;
    out += QStringLiteral("\n\n") + paragraph(command.description);
    // Each group key is looked up among OptionGroups; a key that no group has prints nothing.
    for (const QString &key : command.groups) {
        for (const OptionGroup &g : OptionGroups()) {
            if (g.key != key)
                continue;
            out += QLatin1Char('\n') + g.title + QStringLiteral(":\n") + QStringLiteral("  ")
                + wrap(g.intro, 79, 2, 2) + QLatin1Char('\n');
            for (const OptionDoc &o : g.options)
                appendRow(out, optionLabel(o), meaningWithDefault(o));
        }
    }
    QString operands, options;
    // The command's own entries are split in two. Operands go under Arguments, which is printed
    // only when there are any. Everything else goes under Options, which always ends with -h,
    // --help.
    for (const OptionDoc &o : command.options)
        appendRow(isOperand(o) ? operands : options, optionLabel(o), meaningWithDefault(o));
    if (!operands.isEmpty())
        out += QStringLiteral("\nArguments:\n") + operands;
    out += QStringLiteral("\nOptions:\n") + options;
    appendRow(out, QStringLiteral("-h, --help"), QStringLiteral("show this help"));
    // Commands marked templates get the macro list appended.
    if (command.templates)
        out += QLatin1Char('\n') + MacroHelp();
    return out;
}

QString WindowHelp()
{
    QString out = QStringLiteral("usage: %1 [PATH...]\n"
                                 "       %1 --help | --version\n\n")
                      .arg(Window);
    out += paragraph(QStringLiteral(
        "The Orvantis mass-tagging wizard: collect MP3 files from a folder tree or a playlist, choose what "
        "becomes of their ID3v1 and ID3v2 tags, look at a test run, write, and undo if need be."));
    out += QStringLiteral("\nArguments:\n");
    for (const OptionDoc &o : WindowOptions())
        appendRow(out, optionLabel(o), meaningWithDefault(o), 16);
    out += QLatin1Char('\n')
        + paragraph(QStringLiteral("The same jobs run without a window through orvantis-cli; "
                                   "'man orvantis' is the whole reference."));
    return out;
}

int HandleWindowInfoOption(int argc, char **argv)
{
    // Only a lone argument can be an info option. Any other count, or any other argument, returns
    // -1 to tell the caller nothing was handled.
    if (argc != 2)
        return -1;
    const char *arg = argv[1];
    QString text;
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
        text = WindowHelp();
    else if (std::strcmp(arg, "--version") == 0)
        text = WindowVersion();
    else
        return -1;
    // Written to standard output as UTF-8 bytes with plain stdio.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // 0 on success and 1 when flushing standard output fails, so a write error shows in the exit
    // status.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

QString CliManPage()
{
    // Sections follow in this order: SYNOPSIS, DESCRIPTION, COMMANDS, one per option group, COMMON
    // OPTIONS, OUTPUT, macros, FILES, ENVIRONMENT, EXIT STATUS, EXAMPLES, SEE ALSO.
    QString out = roffHeader(Cli, QStringLiteral("mass-tag the ID3 tags of MP3 files from a terminal"));
    out += QStringLiteral(".SH SYNOPSIS\n");
    // One synopsis line per command, each ended by .br so the lines stack.
    for (const CommandDoc &c : Commands())
        out += QStringLiteral(".B orvantis\\-cli %1\n").arg(roffText(c.name))
            + (c.synopsis.isEmpty() ? QString() : roffText(c.synopsis) + QLatin1Char('\n')) + QStringLiteral(".br\n");
    out += QStringLiteral(".B orvantis\\-cli\n\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n");
    out += QStringLiteral(
        ".SH DESCRIPTION\n"
        "\\fBorvantis\\-cli\\fR runs the jobs of the Orvantis mass\\-tagging wizard, \\fBorvantis\\fR(1), "
        "without a window: a job made of the same settings as the window's pages reads every file of a "
        "folder tree or a playlist, computes each file's new ID3v1 and ID3v2 tags from templates, and "
        "either reports them (\\fBtest\\fR) or writes them (\\fBrun\\fR). The results are the same, file "
        "for file, as the window's. Every real run keeps an undo journal, so that \\fBundo\\fR can put "
        "the old tags back.\n"
        ".PP\n"
        "The window's messages (loaded count, playlist errors, the run's error message) go to standard "
        "error with the same texts; results go to standard output.\n");
    out += QStringLiteral(".SH COMMANDS\n");
    for (const CommandDoc &c : Commands()) {
        // trimmed drops the blank left at the end when the synopsis is empty.
        out += QStringLiteral(".SS %1\n").arg(roffText(c.name + QLatin1Char(' ') + c.synopsis).trimmed());
        QString summary = c.summary;
        // Upper-cases the summary's first character so it opens the sentence, with the description
        // after ". ".
        summary[0] = summary.at(0).toUpper();
        out += roffText(summary) + QStringLiteral(". ") + roffText(c.description) + QLatin1Char('\n');
        if (!c.groups.isEmpty())
            out += QStringLiteral(".PP\nTakes the %1 options below.\n").arg(roffText(c.groups.join(QStringLiteral(" and "))));
        // The command's own options and operands together. Unlike the plain help, the operands are
        // not set apart here.
        roffOptionList(out, c.options);
    }
    // Each option group appears once as its own section, after all the commands.
    for (const OptionGroup &g : OptionGroups()) {
        out += QStringLiteral(".SH %1\n").arg(roffText(g.title)) + roffText(g.intro) + QLatin1Char('\n');
        roffOptionList(out, g.options);
    }
    out += QStringLiteral(".SH COMMON OPTIONS\n");
    // flag is used only for its label and meaning; "-h, --help" is one label, not an option name.
    roffOptionList(out, {flag("-h, --help", "show the command list, or with a command its options"),
                         flag("--version", "print the program name and version")});
    out += QStringLiteral(
        ".SH OUTPUT\n"
        "With \\fB\\-\\-json\\fR, \\fBtest\\fR and \\fBrun\\fR print one JSON object per file and line, in "
        "list order, with the file's position, path, whether it could be read, its old and new tag "
        "record, and whether it was written; \\fBtags \\-\\-json\\fR prints the path, whether it could be "
        "read and the record. A record has the tag record's field names. Without \\fB\\-\\-json\\fR the "
        "test report is printed as a tree, two spaces of indent per level.\n");
    roffMacros(out);
    roffFiles(out);
    out += QStringLiteral(".SH ENVIRONMENT\n"
                          ".TP\n\\fBXDG_STATE_HOME\\fR\nWhere the undo journals are kept (see FILES).\n");
    roffExitStatus(out);
    out += QStringLiteral(".SH EXAMPLES\n");
    // Example commands also pass through roffText, so their minus signs and backslashes are
    // escaped.
    roffExample(out, QStringLiteral("Test a job on a folder: titles from the file names, artist and album from "
                                    "folder names written as Artist - Album [Label], track numbers by position "
                                    "in the folder"),
                QStringLiteral("orvantis-cli test --folder ~/Music/Nova --v1 skip \\\n"
                               "    --v2-title '%filname' --v2-artist '%folsart' \\\n"
                               "    --v2-album '%folsalb $pro' --v2-track '%posfol'"));
    roffExample(out, QStringLiteral("Run a saved script on the files of a playlist, without the question"),
                QStringLiteral("orvantis-cli run --yes --script party.ovs --playlist party.m3u"));
    roffExample(out, QStringLiteral("Save the job for the window, then run it with a journal of your choice"),
                QStringLiteral("orvantis-cli save-script upper.ovs --v1 copy --v2-title '$upp'\n"
                               "orvantis-cli run --script upper.ovs --folder . --journal upper.jsonl"));
    roffExample(out, QStringLiteral("Undo the last run, or a given one"),
                QStringLiteral("orvantis-cli journals\norvantis-cli undo --last\norvantis-cli undo upper.jsonl"));
    out += QStringLiteral(".SH SEE ALSO\n\\fBorvantis\\fR(1)\n");
    return out;
}

QString WindowManPage()
{
    // Shares roffHeader, roffMacros, roffFiles and roffExitStatus with CliManPage, so those
    // sections read the same in both pages.
    QString out = roffHeader(Window, QStringLiteral("mass-tagging wizard for the ID3 tags of MP3 files"));
    out += QStringLiteral(".SH SYNOPSIS\n"
                          ".B orvantis\n[\\fIPATH\\fR...]\n.br\n"
                          ".B orvantis\n\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n");
    out += QStringLiteral(
        ".SH DESCRIPTION\n"
        "\\fBorvantis\\fR edits the ID3v1 and ID3v2 tags of many MP3 files in one pass, one wizard page "
        "at a time: collect the files (a folder tree, or the entries of an M3U playlist); say for each "
        "tag version whether it is left alone, removed, copied from the other version or filled with "
        "new data; write one template per field (Track, Title, Artist, Album, Year) and pick a genre; "
        "look at the summary and at a test run that shows, file by file, what the tags would become; "
        "then write. The old tags are kept in an undo journal, so the run can be undone from the last "
        "page or later with \\fBorvantis\\-cli undo\\fR. The settings of a job can be saved to and "
        "loaded from a script file.\n"
        ".PP\n"
        "Files, folders and playlists can also be named on the command line or dropped on any page "
        "of the window. A run can be stopped after the file being written with Cancel, Escape or "
        "the progress window's close box. The Help button of every page and the macro buttons of "
        "the field pages open the help document.\n");
    out += QStringLiteral(".SH OPTIONS\n");
    // The window page lists the window's operand and flags and has no command sections.
    roffOptionList(out, WindowOptions());
    roffMacros(out);
    roffFiles(out);
    roffExitStatus(out);
    out += QStringLiteral(".SH EXAMPLES\n");
    roffExample(out, QStringLiteral("Start with the files of a playlist loaded"),
                QStringLiteral("orvantis ~/Music/party.m3u"));
    roffExample(out, QStringLiteral("Start with every MP3 file of two folders and one more file"),
                QStringLiteral("orvantis ~/Music/Nova ~/Music/Live extra.mp3"));
    roffExample(out, QStringLiteral("The same job from a terminal, as a test first"),
                QStringLiteral("orvantis-cli test --playlist ~/Music/party.m3u --v2-title '%filname $pro'"));
    out += QStringLiteral(".SH SEE ALSO\n\\fBorvantis\\-cli\\fR(1)\n");
    return out;
}

QString BashCompletion()
{
    // Command names feed both the first-word completion and the value list of Command-kind
    // arguments, such as help's COMMAND.
    QStringList commandNames;
    for (const CommandDoc &c : Commands())
        commandNames << c.name;

    // The first word completes to a command name or one of the two global flags. After that, a
    // per-command case sets $options and $operand, and an unknown command completes nothing.
    QString out = QStringLiteral(
        "# bash completion for orvantis-cli. Made by orvantis-docgen from the program's help text;\n"
        "# edit src/help/HelpText.cpp.\n"
        "_orvantis_cli()\n"
        "{\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    local IFS=$' \\t\\n'\n"
        "    COMPREPLY=()\n"
        "    if [[ $COMP_CWORD -eq 1 ]]; then\n"
        "        COMPREPLY=($(compgen -W '%1 --help --version' -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    local command=${COMP_WORDS[1]} options=\"\" operand=\"\"\n"
        "    case $command in\n")
                      .arg(bashWords(commandNames));
    // Per command: its options and what its operands are.
    QMap<QString, ValueKind> valueOf; // option -> value kind, over all commands
    // valueOf collects every option that takes a value, across all commands. An option name seen
    // again keeps the kind seen last.
    for (const CommandDoc &c : Commands()) {
        QStringList names;
        // Stays None, printed as "none", for a command without operands. With several operands,
        // the last one's kind wins.
        ValueKind operandKind = ValueKind::None;
        for (const OptionDoc &o : CommandOptions(c)) {
            names << o.name;
            if (!o.value.isEmpty())
                valueOf.insert(o.name, o.kind);
        }
        for (const OptionDoc &o : c.options)
            if (isOperand(o))
                operandKind = o.kind;
        // --help is offered for every command, though no OptionDoc holds it.
        names << QStringLiteral("--help");
        out += QStringLiteral("        %1) options='%2' operand=%3 ;;\n")
                   .arg(c.name, bashWords(names), kindName(operandKind));
    }
    out += QStringLiteral("        *) return ;;\n    esac\n");

    // Option values by kind.
    QMap<ValueKind, QStringList> byKind;
    // Inverted so that one case branch such as "--a|--b)" serves every option of a kind. QMap
    // iterates its keys in order, so the script comes out the same every time.
    for (auto it = valueOf.cbegin(); it != valueOf.cend(); ++it)
        byKind[it.value()] << it.key();
    const QString commands = bashWords(commandNames);
    // The bash snippet that completes a value of one kind. File kinds call _orvantis_files with a
    // glob, and fixed choices use compgen -W.
    const auto fileCompletion = [&commands](ValueKind kind) -> QString {
        switch (kind) {
        case ValueKind::Folder:
            return QStringLiteral("_orvantis_files -d");
        case ValueKind::Mp3File:
            // The bracket globs accept the extension in any letter case, so "Song.MP3" is offered
            // too.
            return QStringLiteral("_orvantis_files '*.[mM][pP]3'");
        case ValueKind::Playlist:
            return QStringLiteral("_orvantis_files '*.[mM]3[uU]'");
        case ValueKind::Script:
            return QStringLiteral("_orvantis_files '*.[oO][vV][sSjJ]'");
        case ValueKind::Journal:
            return QStringLiteral("_orvantis_files '*.jsonl'");
        case ValueKind::Mode:
            return QStringLiteral("COMPREPLY=($(compgen -W 'skip edit copy remove' -- \"$cur\"))");
        case ValueKind::Report:
            return QStringLiteral("COMPREPLY=($(compgen -W 'changes full none' -- \"$cur\"))");
        case ValueKind::Genre:
            return QStringLiteral("_orvantis_genres");
        case ValueKind::Version:
            return QStringLiteral("COMPREPLY=($(compgen -W 'keep 2.3 2.4' -- \"$cur\"))");
        case ValueKind::Command:
            return QStringLiteral("COMPREPLY=($(compgen -W '%1' -- \"$cur\"))").arg(commands);
        case ValueKind::Text:
        case ValueKind::None:
            break;
        }
        // ":" is bash's no-op. The branch still returns, so after a Text option nothing is
        // offered, not even option names.
        return QStringLiteral(":");
    };
    out += QStringLiteral("    case $prev in\n");
    // Comes before the option-name test, so a word after a valued option completes as that
    // option's value even when it starts with "-".
    for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
        out += QStringLiteral("        %1) %2; return ;;\n").arg(it.value().join(QLatin1Char('|')), fileCompletion(it.key()));
    // Reached only when the previous word takes no value. A word starting with "-" completes to
    // the command's options; anything else completes by the operand kind.
    out += QStringLiteral("    esac\n"
                          "    if [[ $cur == -* ]]; then\n"
                          "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
                          "        return\n"
                          "    fi\n"
                          "    case $operand in\n");
    // One operand branch per file-like kind; operand labels other than these match no branch.
    for (ValueKind kind : {ValueKind::Mp3File, ValueKind::Playlist, ValueKind::Script, ValueKind::Journal,
                           ValueKind::Command})
        out += QStringLiteral("        %1) %2 ;;\n").arg(kindName(kind), fileCompletion(kind));
    out += QStringLiteral("    esac\n"
                          "}\n\n");

    // Genre names are joined one per line into a single-quoted bash string. Each ' becomes '\'' so
    // a name with an apostrophe closes and reopens the quote.
    QStringList genres;
    for (const QString &g : GenreNames())
        genres << g;
    // _orvantis_files always offers folders, so the user can go into them, and keeps only the
    // files the glob matches (compgen -X "!glob"). _orvantis_genres compares in lower case
    // (${g,,}), so a genre completes in whatever case is typed. It quotes each match with printf
    // %q so a name with blanks stays one word, and offers %fclear first.
    out += QStringLiteral(
               "# Files matching a pattern, and folders to go into; with -d folders only.\n"
               "_orvantis_files()\n"
               "{\n"
               "    local IFS=$'\\n' cur=${COMP_WORDS[COMP_CWORD]}\n"
               "    compopt -o filenames 2>/dev/null\n"
               "    if [[ $1 == -d ]]; then\n"
               "        COMPREPLY=($(compgen -d -- \"$cur\"))\n"
               "    else\n"
               "        COMPREPLY=($(compgen -d -- \"$cur\"; compgen -f -X \"!$1\" -- \"$cur\"))\n"
               "    fi\n"
               "}\n\n"
               "_orvantis_genres()\n"
               "{\n"
               "    local IFS=$'\\n' cur=${COMP_WORDS[COMP_CWORD]} g\n"
               "    local genres='%fclear\n%1'\n"
               "    COMPREPLY=()\n"
               "    while IFS= read -r g; do\n"
               "        [[ ${g,,} == \"${cur,,}\"* ]] && COMPREPLY+=(\"$(printf '%q' \"$g\")\")\n"
               "    done <<< \"$genres\"\n"
               "}\n\n"
               "complete -F _orvantis_cli orvantis-cli\n")
               .arg(genres.join(QLatin1Char('\n')).replace(QLatin1Char('\''), QStringLiteral("'\\''")));
    return out;
}

} // namespace orv::help
