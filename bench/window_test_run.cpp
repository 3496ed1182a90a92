// Times the window's test run on a folder, the way a user starts it: the folder loaded
// through the folder button, two templates typed, Next pressed on the summary page.
// Prints the time of the test run and the longest time the wizard went without a paint.
// With --run-undo it goes on with the real run and Undo, and prints for each the longest
// time the progress window and the wizard went without a paint (the files are written and
// put back).
//   window_test_run [--run-undo] FOLDER      (QT_QPA_PLATFORM=offscreen works, or an X server)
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

// Ok to messages; yes or no to questions as asked.
class Answers : public orv::Prompts {
public:
    orv::MessageAnswer message(const QString &, orv::MessageIcon, orv::MessageButtons buttons) override
    {
        if (buttons == orv::MessageButtons::Ok)
            return orv::MessageAnswer::Ok;
        return yes ? orv::MessageAnswer::Yes : orv::MessageAnswer::No;
    }
    bool yes = false;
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

// The longest gap between two paints of a window (any of its widgets) while armed. The
// gap up to the end counts too: a window that stops painting is caught.
class PaintGap : public QObject {
public:
    explicit PaintGap(QWidget &window) : m_window(window) { qApp->installEventFilter(this); }
    ~PaintGap() override { qApp->removeEventFilter(this); }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_longestFrom = 0;
        m_paints = 0;
    }
    qint64 longest() const { return std::max(m_longest, m_clock.elapsed() - m_last); }
    // When the longest gap began, from the start.
    qint64 longestFrom() const { return m_clock.elapsed() - m_last > m_longest ? m_last : m_longestFrom; }
    int paints() const { return m_paints; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_clock.isValid()) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && widget->window() == &m_window) {
                const qint64 now = m_clock.elapsed();
                if (now - m_last > m_longest) {
                    m_longest = now - m_last;
                    m_longestFrom = m_last;
                }
                m_last = now;
                ++m_paints;
            }
        }
        return false;
    }

private:
    QWidget &m_window;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestFrom = 0;
    int m_paints = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer phases;
    phases.start();
    QApplication app(argc, argv);
    QStringList arguments = QApplication::arguments().mid(1);
    const bool runUndo = arguments.removeAll(QStringLiteral("--run-undo")) > 0;
    if (arguments.size() != 1) {
        QTextStream(stderr) << "usage: window_test_run [--run-undo] FOLDER\n";
        return 2;
    }
    QTemporaryDir scratch;
    orv::Session session;
    Answers prompts;
    FolderDialogs dialogs(arguments.first());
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
    QTextStream out(stdout);
    out << "window test run of " << session.report.fileCount() << " files: " << clock.elapsed()
        << " ms, longest time without a paint " << gap.longest() << " ms\n";
    if (wizard.CurStep != orv::frmWizard::StateReport)
        return 1;
    if (!runUndo)
        return 0;

    // The real run and its undo, each timed with the paints of both windows.
    prompts.yes = true;
    click("cmdNEXT"); // ready page
    PaintGap status(wizard.statusWindow());
    const auto timed = [&](const char *what, const char *button) {
        gap.start();
        status.start();
        clock.restart();
        click(button);
        wizard.repaint();
        out << what << ": " << clock.elapsed() << " ms; longest time without a paint: progress window "
            << status.longest() << " ms from " << status.longestFrom() << " ms (" << status.paints()
            << " paints), wizard " << gap.longest() << " ms from " << gap.longestFrom() << " ms (" << gap.paints()
            << " paints)\n";
        out.flush();
    };
    timed("real run", "cmdNEXT");
    if (wizard.CurStep != orv::frmWizard::StateComplete)
        return 1;
    timed("undo", "cmdPROCESSUNDO");
    return wizard.undoPending() ? 1 : 0;
}
