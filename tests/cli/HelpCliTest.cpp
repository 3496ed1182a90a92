// --help, help, --version, usage errors, and that the help, the man pages and the bash
// completion agree with what the programs accept.
#include "TestSupport.h"

#include "app/AppIdentity.h"
#include "help/HelpText.h"
#include "macros/MacroCatalogue.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace orv::test {
namespace {

using cli::CommandDoc;
using cli::OptionDoc;

// Documented, and wired by the work on the undo journals' list (remove once it has landed).
QString docFile(const char *name)
{
    // ORVANTIS_BINARY_DIR is a string literal fixed at build time, and the preprocessor joins it
    // with "/doc/". The man pages and the bash completion script are read from this folder of the
    // build tree.
    return QStringLiteral(ORVANTIS_BINARY_DIR "/doc/") + QString::fromLatin1(name);
}

// Man page source with the escapes of option names undone, so that "--v1-title" is found.
QString manPageText(const char *name)
{
    QFile file(docFile(name));
    // A page that is missing or cannot be opened gives an empty string. The man page test turns
    // that into a failed assertion that asks for the docs target to be built.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Man page source writes each hyphen of an option as backslash-hyphen, so "\-\-v1\-title"
    // becomes "--v1-title" here. Without this replacement no option name would ever be found in a
    // page.
    return QString::fromUtf8(file.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
}

// The row of a label in a help listing: two blanks, the label, then blanks or a line end.
bool hasRow(const QString &help, const QString &label)
{
    // The anchor at the start and the blank or line end after the label stop a label from matching
    // inside a longer one. For example, "--v1" does not match the row "  --v1-title ...", because
    // the next character there is "-". Escaping is needed because macro codes hold regex
    // characters such as "$".
    return help.contains(QRegularExpression(QStringLiteral("(^|\\n)  ") + QRegularExpression::escape(label)
                                            + QStringLiteral("( |\\n)")));
}

// Checks that the general help goes to standard output with exit 0 and that every command has a
// row in it.
TEST(HelpCli, GeneralHelpListsEveryCommandOnStandardOutput)
{
    const CliResult help = runCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith("usage: orvantis-cli COMMAND"));
    for (const CommandDoc &c : cli::Commands()) {
        // A command row is two blanks, the name, one or more blanks of padding, then the summary
        // up to the line end. The summary is escaped so its punctuation is matched literally.
        EXPECT_TRUE(help.out.contains(QRegularExpression("\\n  " + c.name + " +" + QRegularExpression::escape(c.summary) + "\\n")))
            << c.name.toStdString();
    }
    // "-h" and "help" must give output equal to "--help", byte for byte.
    for (const char *other : {"-h", "help"}) {
        const CliResult r = runCli({other});
        EXPECT_EQ(r.exitCode, 0) << other;
        EXPECT_EQ(r.out, help.out) << other;
    }
}

// For each command, its help lists every option and operand, with the value placeholder and the
// default, and the help comes out the same whichever way it is asked for.
TEST(HelpCli, CommandHelpShowsEveryOptionWithItsValueAndDefault)
{
    for (const CommandDoc &c : cli::Commands()) {
        SCOPED_TRACE(c.name.toStdString());
        const CliResult help = runCli({c.name, "--help"});
        ASSERT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.err.isEmpty());
        EXPECT_TRUE(help.out.startsWith("usage: orvantis-cli " + c.name));
        std::vector<OptionDoc> all = cli::CommandOptions(c);
        all.insert(all.end(), c.options.begin(), c.options.end()); // with the operands
        for (const OptionDoc &o : all) {
            // An option that takes a value is listed as its name, one blank, then the placeholder.
            // An option with no value is listed as the name alone.
            const QString label = o.value.isEmpty() ? o.name : o.name + ' ' + o.value;
            EXPECT_TRUE(hasRow(help.out, label)) << label.toStdString();
            if (!o.defaultValue.isEmpty()) {
                // Both sides are simplified, so a default that the help wraps over two lines, or
                // pads with blanks, still matches.
                EXPECT_TRUE(help.out.simplified().contains("(default: " + o.defaultValue.simplified() + ")"))
                    << label.toStdString();
            }
        }
        EXPECT_TRUE(help.out.contains("-h, --help"));
        // The job commands list every macro code, from the macro table.
        for (const MacroInfo &m : MacroTable())
            EXPECT_EQ(hasRow(help.out, m.code), c.templates) << m.code.toStdString();

        // The same text whichever way it is asked for, wherever --help stands.
        QList<QStringList> forms = {{"help", c.name}, {c.name, "-h"}};
        // Only commands with option groups get a form where "--help" comes after an option with
        // its value ("--folder x"). That form checks that the help still wins over a half-built
        // job.
        if (!c.groups.isEmpty())
            forms.append({c.name, "--folder", "x", "--help"});
        for (const QStringList &args : forms) {
            const CliResult r = runCli(args);
            EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString();
            EXPECT_TRUE(r.out == help.out) << args.join(' ').toStdString();
        }
    }
    // After "--" it is a file name.
    const CliResult file = runCli({"tags", "--", "--help"});
    // The word after "--" is an operand, so "--help" is taken as a file name. The command fails
    // with exit 2 and names that file on standard error instead of printing help.
    EXPECT_EQ(file.exitCode, 2);
    EXPECT_TRUE(file.err.contains("--help"));
}

TEST(HelpCli, VersionOfBothPrograms)
{
    // The expected version is built from the three numbers. For example, 1, 4 and 0 give "1.4.0".
    const QString version = QStringLiteral("%1.%2.%3").arg(VersionMajor).arg(VersionMinor).arg(VersionRevision);
    const CliResult cliVersion = runCli({"--version"});
    EXPECT_EQ(cliVersion.exitCode, 0);
    EXPECT_EQ(cliVersion.out, "orvantis-cli " + version + "\n");
    EXPECT_TRUE(cliVersion.err.isEmpty());

    // The window answers --help and --version before it needs a display: with no usable
    // platform plugin, making the application would abort.
    for (const auto &[arg, start] : {std::pair{"--version", "orvantis " + version + "\n"},
                                     std::pair{"--help", QStringLiteral("usage: orvantis [PATH...]\n")}}) {
        QProcess window;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The platform plugin name does not exist. If the window program built its application
        // before it handled the flag, Qt would abort, and the checks for NormalExit and exit 0
        // below would fail.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        window.setProcessEnvironment(env);
        window.start(QStringLiteral(ORVANTIS_GUI), {QString::fromLatin1(arg)});
        // The 30-second limit turns a hang into a failed assertion instead of a stalled test run.
        ASSERT_TRUE(window.waitForFinished(30000)) << arg;
        EXPECT_EQ(window.exitStatus(), QProcess::NormalExit) << arg;
        EXPECT_EQ(window.exitCode(), 0) << arg;
        const QString out = QString::fromUtf8(window.readAllStandardOutput());
        EXPECT_TRUE(out.startsWith(start)) << arg << ": " << out.toStdString();
        if (QString::fromLatin1(arg) == "--help") {
            // Window options are matched by name only, with no value placeholder in the label.
            for (const OptionDoc &o : cli::WindowOptions())
                EXPECT_TRUE(hasRow(out, o.name)) << o.name.toStdString();
        }
    }
}

TEST(HelpCli, UsageErrorsGoToStandardErrorWithAHint)
{
    TempDir dir;
    // An existing folder holding one file makes each "--folder" row fail on the combination of
    // arguments and not on a missing folder.
    dir.write("music/a.mp3", "");
    const struct {
        QStringList args;
        const char *hint;
    } rows[] = {
        {{}, "try 'orvantis-cli --help'"},
        {{"bogus"}, "try 'orvantis-cli --help'"},
        {{"help", "bogus"}, "try 'orvantis-cli --help'"},
        {{"--version", "extra"}, "try 'orvantis-cli --help'"},
        {{"run", "--bogus"}, "try 'orvantis-cli run --help'"},
        {{"summary", "--v1", "sometimes"}, "try 'orvantis-cli summary --help'"},
        {{"test", "--v1-title"}, "try 'orvantis-cli test --help'"},
        {{"test", "--folder", dir.file("music"), "--playlist", "x.m3u"}, "try 'orvantis-cli test --help'"},
        {{"list", "--folder", dir.file("music"), "extra"}, "try 'orvantis-cli list --help'"},
        {{"tags"}, "try 'orvantis-cli tags --help'"},
        {{"tags", "--xml", "a.mp3"}, "try 'orvantis-cli tags --help'"},
    };
    // Each row must exit 2, print nothing to standard output, and end standard error with the
    // hint. The hint names the command's own help once a command was recognised, and the general
    // help otherwise, as in "help bogus".
    for (const auto &row : rows) {
        SCOPED_TRACE(row.args.join(' ').toStdString());
        const CliResult r = runCli(row.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        // SkipEmptyParts drops the empty piece after the final newline, so the last element is the
        // hint line itself.
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 2) << r.err.toStdString(); // the reason, then the hint
        EXPECT_EQ(lines.last(), QString::fromLatin1(row.hint));
    }
    // A file that is not there is unusable input, not a usage error: no hint.
    const CliResult missing = runCli({"list", "--playlist", dir.file("missing.m3u")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_FALSE(missing.err.contains("try '"));
}

// Every documented command is dispatched and every documented option is one its parser
// knows: the help cannot promise what the program refuses.
TEST(HelpCli, EveryDocumentedOptionIsAccepted)
{
    TempDir dir;
    // The folder exists but holds only a text file. A Folder value therefore names a real folder,
    // and running a command there has nothing of interest to work on.
    dir.write("empty/readme.txt", "");
    for (const CommandDoc &c : cli::Commands()) {
        if (c.name == "help")
            continue;
        // A bare command may fail for lack of operands. The only check is that it was dispatched
        // and not refused as unknown.
        const CliResult bare = runCli({c.name});
        EXPECT_FALSE(bare.err.contains("unknown command")) << c.name.toStdString();
        for (const OptionDoc &o : cli::CommandOptions(c)) {
            QStringList args{c.name, o.name};
            // Each value kind gets a well-formed value: a mode word, a genre name, the folder, or
            // otherwise a path that does not exist. Any complaint that comes back is then about
            // the input and never "unknown option".
            switch (o.kind) {
            case cli::ValueKind::None: break;
            case cli::ValueKind::Mode: args << "edit"; break;
            case cli::ValueKind::Genre: args << "Rock"; break;
            case cli::ValueKind::Folder: args << dir.file("empty"); break;
            default: args << dir.file("nothing-here"); break;
            }
            // The working directory is the temporary folder, so relative paths resolve there. Any
            // exit code other than -1 is accepted.
            const CliResult r = runCli(args, {}, dir.path());
            EXPECT_NE(r.exitCode, -1) << args.join(' ').toStdString();
            EXPECT_FALSE(r.err.contains("unknown option")) << args.join(' ').toStdString() << "\n"
                                                           << r.err.toStdString();
        }
    }
}

TEST(ManPages, NameEveryCommandOptionAndMacroCode)
{
    const QString cliPage = manPageText("orvantis-cli.1");
    const QString windowPage = manPageText("orvantis.1");
    ASSERT_FALSE(cliPage.isEmpty()) << "build the orvantis-docs target";
    ASSERT_FALSE(windowPage.isEmpty());
    // Both pages need each of these eight ".SH" section headers.
    for (const char *section : {"NAME", "SYNOPSIS", "DESCRIPTION", "TEMPLATE MACROS", "FILES", "EXIT STATUS",
                                "EXAMPLES", "SEE ALSO"}) {
        EXPECT_TRUE(cliPage.contains(QStringLiteral(".SH ") + section)) << section;
        EXPECT_TRUE(windowPage.contains(QStringLiteral(".SH ") + section)) << section;
    }
    for (const CommandDoc &c : cli::Commands()) {
        EXPECT_TRUE(cliPage.contains(".SS " + c.name)) << c.name.toStdString();
        for (const OptionDoc &o : cli::CommandOptions(c))
            EXPECT_TRUE(cliPage.contains("\\fB" + o.name + "\\fR")) << o.name.toStdString();
    }
    for (const OptionDoc &o : cli::WindowOptions())
        EXPECT_TRUE(windowPage.contains("\\fB" + o.name + "\\fR")) << o.name.toStdString();
    for (const MacroInfo &m : MacroTable()) {
        EXPECT_TRUE(cliPage.contains("\\fB" + m.code + "\\fR")) << m.code.toStdString();
        EXPECT_TRUE(windowPage.contains("\\fB" + m.code + "\\fR")) << m.code.toStdString();
    }
    // Where things live, and the examples of a folder job, a playlist job and undo.
    for (const char *text : {"undo-*.jsonl", "Kelvora Plugins.ini", "*.ovs", "KVORTA10.htm"})
        EXPECT_TRUE(cliPage.contains(text) && windowPage.contains(text)) << text;
    // These examples are checked in the command-line page only.
    for (const char *text : {"test --folder", "run --yes --script", "--playlist", "undo --last"})
        EXPECT_TRUE(cliPage.contains(text)) << text;

    // groff has no complaint about either page.
    const QString groff = QStandardPaths::findExecutable(QStringLiteral("groff"));
    // groff is optional. Without it the syntax check is skipped with a message, and the test still
    // passes.
    if (groff.isEmpty()) {
        std::printf("groff not installed: the man pages' syntax is not checked\n");
        return;
    }
    for (const char *page : {"orvantis-cli.1", "orvantis.1"}) {
        QProcess p;
        // "-man" loads the man macros, "-ww" turns on all warnings, and "-z" throws away the
        // formatted output. Only diagnostics can reach standard error, and any of them fails the
        // page.
        p.start(groff, {"-man", "-ww", "-z", docFile(page)});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << page;
        EXPECT_TRUE(p.readAllStandardError().isEmpty()) << page;
    }
}

// What the completion offers after the words typed (the last one being completed).
QStringList complete(const QStringList &words, const QString &workingDir = QString())
{
    // Builds one bash command line. It sources the completion script, sets COMP_WORDS to the words
    // in single quotes and COMP_CWORD to the index of the last word, calls _orvantis_cli, and
    // prints COMPREPLY one entry per line. For two words the index is 1.
    QString script = QStringLiteral("source '%1'; COMP_WORDS=(").arg(docFile("orvantis-cli.bash"));
    for (const QString &w : words)
        script += " '" + w + "'";
    script += QStringLiteral("); COMP_CWORD=%1; _orvantis_cli; printf '%s\\n' \"${COMPREPLY[@]}\"")
                  .arg(words.size() - 1);
    QProcess bash;
    // Without a working directory, bash inherits the test's own, so file completions depend on
    // that folder.
    if (!workingDir.isEmpty())
        bash.setWorkingDirectory(workingDir);
    bash.start(QStringLiteral("bash"), {"-c", script});
    // On a timeout, a single marker entry is returned, so the comparison that fails shows why.
    if (!bash.waitForFinished(30000))
        return {QStringLiteral("(bash did not finish)")};
    QStringList out = QString::fromUtf8(bash.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Sorting makes the comparisons independent of the order in which the completion function
    // fills COMPREPLY.
    out.sort();
    return out;
}

TEST(BashCompletion, CommandsOptionsValuesAndFiles)
{
    if (QStandardPaths::findExecutable(QStringLiteral("bash")).isEmpty())
        GTEST_SKIP() << "bash not installed";
    // The upper-case extension, the text file and the subfolder show which names each position
    // offers. notes.txt is never expected.
    TempDir dir;
    dir.write("a.mp3", "");
    dir.write("b.MP3", "");
    dir.write("list.m3u", "");
    dir.write("job.ovs", "");
    dir.write("job.ovj", "");
    dir.write("notes.txt", "");
    dir.write("sub/c.mp3", "");

    EXPECT_EQ(complete({"orvantis-cli", "s"}), (QStringList{"save-script", "suggest", "summary"}));
    EXPECT_EQ(complete({"orvantis-cli", "--v"}), QStringList{"--version"});
    EXPECT_EQ(complete({"orvantis-cli", "run", "--v2-g"}), QStringList{"--v2-genre"});
    EXPECT_EQ(complete({"orvantis-cli", "run", "--j"}), (QStringList{"--journal", "--json"}));
    EXPECT_EQ(complete({"orvantis-cli", "list", "--j"}), QStringList{"--json"});
    // An empty word after a mode option offers every mode value.
    EXPECT_EQ(complete({"orvantis-cli", "test", "--v1", ""}), (QStringList{"copy", "edit", "remove", "skip"}));
    EXPECT_EQ(complete({"orvantis-cli", "test", "--v1-genre", "classi"}),
              (QStringList{"Classic\\ Rock", "Classical"}));
    // A free-text value such as a title template offers nothing.
    EXPECT_EQ(complete({"orvantis-cli", "test", "--v1-title", ""}), QStringList{});
    EXPECT_EQ(complete({"orvantis-cli", "help", "u"}), QStringList{"undo"});
    // Files by kind, with folders to go into.
    EXPECT_EQ(complete({"orvantis-cli", "tags", ""}, dir.path()), (QStringList{"a.mp3", "b.MP3", "sub"}));
    // A playlist position offers only playlist files, plus folders to descend into.
    EXPECT_EQ(complete({"orvantis-cli", "run", "--playlist", ""}, dir.path()), (QStringList{"list.m3u", "sub"}));
    EXPECT_EQ(complete({"orvantis-cli", "run", "--script", ""}, dir.path()), (QStringList{"job.ovj", "job.ovs", "sub"}));
    // A folder position offers folders only.
    EXPECT_EQ(complete({"orvantis-cli", "list", "--folder", ""}, dir.path()), QStringList{"sub"});
}

} // namespace
} // namespace orv::test
