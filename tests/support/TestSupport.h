#pragma once

#include "platform/Progress.h"
#include "platform/Prompts.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QProcess;

namespace orv::test {

// Folder of the committed fixture files.
QString fixturesDir();
// Path of the orvantis-cli built beside the tests.
QString cliPath();

// A fresh temporary folder for one test, removed with it.
class TempDir {
public:
    TempDir();
    // Removes the folder by its names' exact bytes (QTemporaryDir leaves names that are not
    // UTF-8 behind), folders a test closed included.
    ~TempDir();
    QString path() const { return m_dir.path(); }
    // Path of a name inside the folder (sub-folders are created as needed).
    QString file(const QString &relative) const;
    // Copies fixtures/<name> into the folder (as <as>, or under its own name).
    QString copyFixture(const QString &name, const QString &as = QString()) const;
    // Writes bytes to a file in the folder and returns its path.
    QString write(const QString &relative, const QByteArray &bytes) const;

private:
    QTemporaryDir m_dir;
};

QByteArray readAll(const QString &path);

// What a file must give back after a run and its undo: its bytes, permission bits and
// modification time (all empty when the file cannot be examined).
struct FileSnapshot {
    QByteArray bytes;
    unsigned mode = 0;
    qint64 mtimeNs = 0;
    friend bool operator==(const FileSnapshot &, const FileSnapshot &) = default;
};
FileSnapshot SnapshotOf(const QString &path);

// Prompts with planned answers; records every message.
class FakePrompts : public Prompts {
public:
    struct Shown {
        QString text;
        MessageIcon icon;
        MessageButtons buttons;
    };
    QList<Shown> shown;
    QList<MessageAnswer> answers; // consumed in order; when empty: Ok / Yes
    MessageAnswer message(const QString &text, MessageIcon icon, MessageButtons buttons) override;
    QStringList texts() const;
};

// Progress that records every call as text, e.g. "caption:Checking Consistency...",
// "range:0:3", "value:1", "show", "hide", "busy:1", "repaint".
class RecordingProgress : public Progress {
public:
    QStringList calls;
    void setCaption(const QString &c) override { calls << QStringLiteral("caption:") + c; }
    void setRange(double a, double b) override
    {
        calls << QStringLiteral("range:%1:%2").arg(a).arg(b);
    }
    void setValue(double v) override { calls << QStringLiteral("value:%1").arg(v); }
    void show() override { calls << QStringLiteral("show"); }
    void hide() override { calls << QStringLiteral("hide"); }
    void setBusy(bool b) override { calls << QStringLiteral("busy:%1").arg(b ? 1 : 0); }
    void repaintMain() override { calls << QStringLiteral("repaint"); }
};

// Result of running orvantis-cli.
struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
};
// Waits for a started CLI process and collects its exit code and output.
CliResult finishCli(QProcess &process);
CliResult runCli(const QStringList &args, const QByteArray &stdinData = QByteArray(),
                 const QString &workingDir = QString());

} // namespace orv::test
