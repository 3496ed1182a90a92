// Times the window's test run on a folder, the way a user starts it: the folder loaded
// through the folder button, two templates typed, Next pressed on the summary page.
// Prints the time of the test run and the longest time the wizard went without a paint.
//   window_test_run FOLDER      (QT_QPA_PLATFORM=offscreen works)
#include "app/Dialogs.h"
#include "app/Wizard.h"
#include "platform/Prompts.h"
#include "run/Session.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

namespace {

class YesPrompts : public orv::Prompts {
public:
    orv::MessageAnswer message(const QString &, orv::MessageIcon, orv::MessageButtons buttons) override
    {
        return buttons == orv::MessageButtons::Ok ? orv::MessageAnswer::Ok : orv::MessageAnswer::No;
    }
};

class FolderDialogs : public orv::Dialogs {
public:
    explicit FolderDialogs(QString folder) : m_folder(std::move(folder)) {}
    QString chooseFolder(QWidget *, const QString &, const QString &) override { return m_folder; }
    QString openFile(QWidget *, const QString &, const QString &, const QString &, const QString &) override { return {}; }
    QString saveFile(QWidget *, const QString &, const QString &, const QString &, const QString &) override { return {}; }
    void showModal(QDialog &) override {}
    void showWindow(QWidget &) override {}
    int chooseItem(QWidget *, const QString &, const QString &, const QStringList &) override { return -1; }

private:
    QString m_folder;
};

// The longest gap between two paints of the wizard while armed.
class PaintGap : public QObject {
public:
    explicit PaintGap(QWidget &window) : m_window(window) { qApp->installEventFilter(this); }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
    }
    qint64 longest() const { return std::max(m_longest, m_clock.elapsed() - m_last); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched == &m_window && m_clock.isValid()) {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        }
        return false;
    }

private:
    QWidget &m_window;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer phases;
    phases.start();
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: window_test_run FOLDER\n";
        return 2;
    }
    QTemporaryDir scratch;
    orv::Session session;
    YesPrompts prompts;
    FolderDialogs dialogs(QString::fromLocal8Bit(argv[1]));
    orv::WizardEnvironment env;
    env.programFolder = QApplication::applicationDirPath();
    env.pluginSettingsPath = scratch.filePath(QStringLiteral("plugins.ini"));
    env.journalFolder = scratch.filePath(QStringLiteral("journals"));
    orv::frmWizard wizard(session, prompts, dialogs, env);
    wizard.show();
    QApplication::processEvents();
    QTextStream err(stderr);
    err << "phase: window shown " << phases.restart() << " ms\n";
    const auto click = [&](const char *name) {
        if (auto *b = wizard.findChild<QAbstractButton *>(QLatin1String(name)))
            b->click();
    };
    click("cmdNEXT");
    click("cmdLOADDIR");
    err << "phase: folder loaded " << phases.restart() << " ms\n";
    wizard.findChild<QLineEdit *>(QStringLiteral("ID3v1TITLE"))->setText(QStringLiteral("%filname$pro"));
    wizard.findChild<QLineEdit *>(QStringLiteral("ID3v2ALBUM"))->setText(QStringLiteral("%folsalb"));
    for (int i = 0; i < 4 && wizard.CurStep != orv::frmWizard::StateSummary; ++i) {
        QElapsedTimer page;
        page.start();
        click("cmdNEXT");
        err << "  page " << wizard.CurStep << ": " << page.elapsed() << " ms\n";
    }
    err << "phase: pages to the summary " << phases.restart() << " ms\n";
    PaintGap gap(wizard);
    gap.start();
    QElapsedTimer clock;
    clock.start();
    click("cmdNEXT");
    wizard.repaint();
    QTextStream(stdout) << "window test run of " << session.report.fileCount() << " files: " << clock.elapsed()
                        << " ms, longest time without a paint " << gap.longest() << " ms\n";
    return wizard.CurStep == orv::frmWizard::StateReport ? 0 : 1;
}
