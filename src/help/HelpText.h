#pragma once

// What both programs say about themselves: the commands and options of orvantis-cli, the
// command line of the window, the template macros (taken from the macro table), and the
// renderings of all that as --help text, man pages and a bash completion. One table per
// thing: a new command is one CommandDoc, a new option one OptionDoc, and every output
// (help, man page, completion) picks it up.

#include <QString>
#include <QStringList>
#include <vector>

namespace orv::help {

// What an option's value (or an operand) is: drives the completion and the help's wording.
enum class ValueKind {
    None,     // a flag
    Text,     // free text (a template)
    Mode,     // skip, edit, copy, remove
    Report,   // changes, full, none
    Genre,    // "", %fclear or a genre name
    Version,  // keep, 2.3, 2.4
    Folder,
    Mp3File,
    Playlist, // *.m3u
    Script,   // *.ovs
    Journal,  // an undo journal
    Command,  // a command name
};

struct OptionDoc {
    QString name;         // "--v1-title"; an operand is written in capitals: "FILE..."
    QString value;        // "T" for "--v1-title T"; empty for a flag or an operand
    ValueKind kind = ValueKind::None;
    QString meaning;      // one sentence
    QString defaultValue; // empty when there is nothing to say
};

// Options shared by several commands ("SOURCE", "JOB").
struct OptionGroup {
    QString key;   // how a command names it
    QString title; // heading
    QString intro; // one sentence under the heading
    std::vector<OptionDoc> options;
};

struct CommandDoc {
    QString name;
    QString synopsis;     // what follows the command name in the usage line
    QString summary;      // one line for the command list
    QString description;  // a paragraph for the command's help
    QStringList groups;   // keys of the shared groups it takes, in order
    std::vector<OptionDoc> options; // its own options and operands
    bool templates = false; // takes templates: its help lists the macro codes
};

const std::vector<OptionGroup> &OptionGroups();
const std::vector<CommandDoc> &Commands();
const CommandDoc *FindCommand(const QString &name);
// Every option a command accepts (shared groups first, then its own), operands left out.
std::vector<OptionDoc> CommandOptions(const CommandDoc &command);

// The window's command line.
const std::vector<OptionDoc> &WindowOptions();

// "1.0.99"
QString VersionText();

// --- text for a terminal ---
QString CliGeneralHelp();
QString CliCommandHelp(const CommandDoc &command);
QString CliVersion();    // "orvantis-cli 1.0.99\n"
QString WindowHelp();
QString WindowVersion(); // "orvantis 1.0.99\n"
// The macro codes and modifiers, one line each.
QString MacroHelp();
// "try 'orvantis-cli run --help'" (or the general help when command is empty).
QString UsageHint(const QString &command);

// --- files made at build time ---
QString CliManPage();
QString WindowManPage();
QString BashCompletion();

// The window's --help and --version, looked at before any window is made (so they work
// without a display). Returns the exit code when one of them was given, -1 otherwise.
int HandleWindowInfoOption(int argc, char **argv);

} // namespace orv::help

// The terminal's commands print the help and check their options against it.
namespace orv::cli {
using namespace orv::help;
}
