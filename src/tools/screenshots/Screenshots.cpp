#include "tools/screenshots/Screenshots.h"

#include "app/Dialogs.h"
#include "app/PluginEntry.h"
#include "app/StatusWindow.h"
#include "app/Wizard.h"
#include "filelist/FileList.h"
#include "run/Session.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPalette>
#include <QComboBox>
#include <QDialog>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTreeView>
#include <QGuiApplication>
#include <algorithm>
#include <functional>

namespace orv {

namespace {

void Settle()
{
    // Five rounds of event processing 20 ms apart, about 100 ms in all, let queued layout and
    // paint work finish before a grab.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

bool Save(QWidget &widget, const QString &file)
{
    Settle();
    // QWidget::grab renders the widget itself rather than the screen, so a covered window still
    // comes out whole.
    const bool ok = widget.grab().save(file);
    QTextStream(stdout) << (ok ? "wrote " : "FAILED ") << file << '\n';
    return ok;
}

// Answers every question with Yes and shows nothing.
class YesPrompts : public Prompts {
public:
    MessageAnswer message(const QString &, MessageIcon, MessageButtons buttons) override
    {
        // A message offering only Ok gets Ok; any other set of buttons gets Yes.
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Yes;
    }
};

// Hands out the sample folder and photographs every modal window instead of waiting on it.
class ShotDialogs : public Dialogs {
public:
    ShotDialogs(QString folder, QString outDir) : m_folder(std::move(folder)), m_out(std::move(outDir)) {}
    void setFolder(const QString &folder) { m_folder = folder; }
    // The stored folder is returned at once, with no dialog shown; openFile, saveFile and
    // chooseItem answer with an empty path or -1.
    QString chooseFolder(QWidget *, const QString &, const QString &) override { return m_folder; }
    QString openFile(QWidget *, const QString &, const QString &, const QString &, const QString &) override
    {
        return QString();
    }
    QString saveFile(QWidget *, const QString &, const QString &, const QString &, const QString &) override
    {
        return QString();
    }
    void showModal(QDialog &dialog) override
    {
        dialog.show();
        // The dialog is shown, grabbed and hidden instead of waiting on it. Save runs before the
        // && so that every grab is tried even after a failure, and m_ok stays false once any grab
        // fails. nextName is not cleared, so a second window before it is set again overwrites the
        // same file.
        m_ok = Save(dialog, m_out + QLatin1Char('/') + nextName) && m_ok;
        dialog.hide();
    }
    void showWindow(QWidget &window) override
    {
        window.show();
        m_ok = Save(window, m_out + QLatin1Char('/') + nextName) && m_ok;
        window.hide();
    }
    int chooseItem(QWidget *, const QString &, const QString &, const QStringList &) override { return -1; }
    QString nextName;
    bool ok() const { return m_ok; }

private:
    QString m_folder;
    QString m_out;
    bool m_ok = true;
};

// The longest time the wizard and its progress window went without painting, while armed.
class PaintClock : public QObject {
public:
    PaintClock(QWidget &window, QWidget &status) : m_window(window), m_status(status)
    {
        // An application-wide filter sees the paint events of every widget; eventFilter keeps only
        // those whose top-level window is one of the two watched.
        QApplication::instance()->installEventFilter(this);
    }
    ~PaintClock() override { QApplication::instance()->removeEventFilter(this); }
    void start()
    {
        m_longest = 0;
        m_paints = 0;
        m_clock.start();
        m_last = 0;
    }
    // The gap up to now counts too: a window that stops painting at the end is caught.
    qint64 longestGap() const { return std::max(m_longest, m_clock.elapsed() - m_last); }
    int paints() const { return m_paints; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Until start() is called the clock is invalid, so paints before then are not counted.
        if (event->type() == QEvent::Paint && m_clock.isValid()) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && (widget->window() == &m_window || widget->window() == &m_status)) {
                const qint64 now = m_clock.elapsed();
                // Gaps are measured between counted paints: paints at 10, 250 and 260 ms give gaps
                // of 10, 240 and 10, so the longest is 240.
                m_longest = std::max(m_longest, now - m_last);
                m_last = now;
                ++m_paints;
            }
        }
        // Returning false lets the paint event go on to the widget.
        return false;
    }

private:
    QWidget &m_window;
    QWidget &m_status;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_paints = 0;
};

// The window's surroundings for a shot or a timed job: settings and journals in scratch.
WizardEnvironment ScratchEnvironment(const QTemporaryDir &scratch)
{
    WizardEnvironment env;
    // Plugin settings and journals go under the scratch folder, which is removed with its
    // QTemporaryDir, so a shot or timed run leaves no settings behind.
    env.programFolder = QApplication::applicationDirPath();
    env.pluginSettingsPath = scratch.filePath(QStringLiteral("plugins.ini"));
    env.journalFolder = scratch.filePath(QStringLiteral("journals"));
    return env;
}

// A whole job on count copies of one sample file: load, test, back to the report of a
// full-size list, real run, undo. Prints the times and grabs the screen mid-run.
bool TimeLargeJob(const QString &outDir, const QString &sampleFolder, int count)
{
    // The first *.mp3 the iterator finds, in any subfolder, is the sample. Without one there is no
    // job.
    QDirIterator it(sampleFolder, {QStringLiteral("*.mp3")}, QDir::Files, QDirIterator::Subdirectories);
    if (!it.hasNext())
        return false;
    const QString sample = it.next();
    QTemporaryDir scratch;
    const QString album = scratch.filePath(QStringLiteral("Nova - Skyline [Arc Records]"));
    QDir().mkpath(album);
    for (int i = 1; i <= count; ++i) {
        // The copies are numbered with five zero-padded digits ("00001 - Track.mp3"), so their
        // names sort in number order. The first failed copy ends the job with false.
        if (!QFile::copy(sample, album + QStringLiteral("/%1 - Track.mp3").arg(i, 5, 10, QLatin1Char('0'))))
            return false;
    }

    Session session;
    YesPrompts prompts;
    ShotDialogs dialogs(album, outDir);
    const WizardEnvironment env = ScratchEnvironment(scratch);
    frmWizard wizard(session, prompts, dialogs, env);
    wizard.move(40, 40);
    wizard.show();
    Settle();
    const auto click = [&](const char *name) {
        if (auto *b = wizard.findChild<QAbstractButton *>(QLatin1String(name)))
            b->click();
    };
    PaintClock paints(wizard, wizard.statusWindow());
    QTextStream out(stdout);
    bool ok = true;
    const auto timed = [&](const QString &what, const std::function<void()> &step) {
        paints.start();
        QElapsedTimer clock;
        clock.start();
        step();
        // repaint() paints at once, so the step's final state is painted before the gap is read.
        wizard.repaint();
        out << what << ": " << clock.elapsed() << " ms, longest time without a paint " << paints.longestGap()
            << " ms (" << paints.paints() << " paints)\n";
        out.flush();
    };
    // The screen as the user sees it, a second into the next loop.
    const auto grabLater = [&](const QString &file) {
        // The timer fires only while events are processed. It grabs the whole primary screen a
        // second into whichever following step keeps the event loop running that long.
        QTimer::singleShot(1000, &wizard, [&ok, file] {
            const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
            ok = screen.save(file) && ok;
            QTextStream(stdout) << (ok ? "wrote " : "FAILED ") << file << '\n';
        });
    };

    click("cmdNEXT");
    timed(QStringLiteral("load a folder of %1 files").arg(count), [&] { click("cmdLOADDIR"); });
    if (auto *title = wizard.findChild<QLineEdit *>(QStringLiteral("ID3v1TITLE")))
        title->setText(QStringLiteral("%filname$pro"));
    if (auto *album2 = wizard.findChild<QLineEdit *>(QStringLiteral("ID3v2ALBUM")))
        album2->setText(QStringLiteral("%folsalb"));
    // Four Next clicks move through the tag options, ID3v1, ID3v2 and summary pages.
    for (int i = 0; i < 4; ++i)
        click("cmdNEXT"); // tag options, ID3v1, ID3v2, summary
    grabLater(outDir + QStringLiteral("/13-test-run.png"));
    timed(QStringLiteral("test run"), [&] { click("cmdNEXT"); });

    // The report page of the largest list the run takes, shown again without a new test.
    RunContext context = session.context;
    // The report is padded with copies of the last file's old record, or the job's settings when
    // undo has none, numbered from the next list position up to MaxListEntries. For example, a
    // 12-file report gets positions 13 through MaxListEntries.
    const TagRecord *last = session.undo.oldRecord(session.report.fileCount() - 1);
    const TagRecord record = last ? *last : session.JobSettings;
    for (int i = session.report.fileCount() + 1; i <= MaxListEntries; ++i) {
        context.ListPosition = static_cast<int16_t>(i);
        session.report.append(record, context);
    }
    click("cmdNEXT"); // ready page
    // Going back from the ready page rebuilds the report page over the padded list, so this times
    // the largest report the run can show.
    timed(QStringLiteral("back to a report of %1 files").arg(session.report.fileCount()), [&] { click("cmdPREV"); });
    if (auto *tree = wizard.findChild<QTreeView *>(QStringLiteral("treeTEST"))) {
        timed(QStringLiteral("scroll to its end and open the last file"), [&] {
            const QModelIndex last = tree->model()->index(tree->model()->rowCount() - 1, 0);
            tree->expand(last);
            tree->scrollToBottom();
        });
    }
    click("cmdNEXT");
    grabLater(outDir + QStringLiteral("/14-processing-run.png"));
    timed(QStringLiteral("real run"), [&] { click("cmdNEXT"); });
    grabLater(outDir + QStringLiteral("/15-rollback.png"));
    timed(QStringLiteral("undo"), [&] { click("cmdPROCESSUNDO"); });
    // True only when every timed grab saved and the wizard ended the undo at StateComplete.
    return ok && wizard.CurStep == frmWizard::StateComplete;
}

} // namespace

int TakeScreenshots(const QString &outDir, const QString &sampleFolder, int runFiles)
{
    // ORVANTIS_PALETTE=dark: the pages as a dark desktop theme shows them.
    if (qEnvironmentVariable("ORVANTIS_PALETTE") == QLatin1String("dark")) {
        // The Fusion style draws with the application palette, so the dark colours set below show
        // on every widget.
        QApplication::setStyle(QStringLiteral("Fusion"));
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(45, 45, 48));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        dark.setColor(QPalette::Base, QColor(30, 30, 32));
        dark.setColor(QPalette::AlternateBase, QColor(40, 40, 44));
        dark.setColor(QPalette::Text, QColor(230, 230, 230));
        dark.setColor(QPalette::Button, QColor(55, 55, 60));
        dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
        dark.setColor(QPalette::ToolTipBase, QColor(30, 30, 32));
        dark.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
        dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
        dark.setColor(QPalette::HighlightedText, Qt::white);
        dark.setColor(QPalette::Link, QColor(110, 180, 255));
        dark.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
        dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
        dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
        QApplication::setPalette(dark);
    }
    // A folder that cannot be made shows up later as failed saves.
    QDir().mkpath(outDir);
    QTemporaryDir scratch;
    Session session;
    YesPrompts prompts;
    ShotDialogs dialogs(sampleFolder, outDir);
    const WizardEnvironment env = ScratchEnvironment(scratch);
    frmWizard wizard(session, prompts, dialogs, env);
    wizard.move(40, 40);
    wizard.show();

    bool ok = true;
    const auto shot = [&](const char *name) { ok = Save(wizard, outDir + QLatin1Char('/') + QLatin1String(name)) && ok; };
    const auto click = [&](const char *name) {
        if (auto *b = wizard.findChild<QAbstractButton *>(QLatin1String(name)))
            b->click();
    };
    const auto type = [&](const char *name, const char *text) {
        if (auto *e = wizard.findChild<QLineEdit *>(QLatin1String(name)))
            e->setText(QString::fromUtf8(text));
    };

    shot("01-welcome.png");
    click("cmdNEXT");
    // Without a sample folder, nothing is loaded and the pages are grabbed with an empty list.
    if (!sampleFolder.isEmpty())
        click("cmdLOADDIR");
    shot("02-files.png");
    // The name is set before the click, so the file-list window opened by cmdVIEWLIST is saved
    // under it.
    dialogs.nextName = QStringLiteral("02b-file-list.png");
    click("cmdVIEWLIST");
    click("cmdNEXT");
    shot("03-tag-options.png");

    type("ID3v1TRACK", "%posfol");
    type("ID3v1TITLE", "%filname$pro");
    type("ID3v1ARTIST", "%folsart");
    type("ID3v1ALBUM", "%folsalb");
    type("ID3v1YEAR", "%year");
    wizard.findChild<QComboBox *>(QStringLiteral("ID3v1GENRE"))->setCurrentIndex(2 + 17);
    wizard.findChild<QComboBox *>(QStringLiteral("ID3v1MACROLIST"))->setCurrentIndex(12);
    click("cmdNEXT");
    shot("04-id3v1-fields.png");

    type("ID3v2TRACK", "%posfol");
    type("ID3v2TITLE", "%id3v1title $trm");
    type("ID3v2ARTIST", "%folsart");
    type("ID3v2ALBUM", "%folsalb [%folslab]");
    wizard.findChild<QComboBox *>(QStringLiteral("ID3v2GENRE"))->setCurrentIndex(1);
    click("cmdNEXT");
    shot("05-id3v2-fields.png");

    click("cmdNEXT");
    shot("06-summary.png");
    click("cmdNEXT");
    if (auto *tree = wizard.findChild<QTreeView *>(QStringLiteral("treeTEST"))) {
        // The first file open down to its fields, the second file open at its top level.
        const QModelIndex first = tree->model()->index(0, 0);
        // The first file is expanded along with its first two children, then the second file at
        // its top level, and the first file is selected.
        tree->expand(first);
        tree->expand(tree->model()->index(0, 0, first));
        tree->expand(tree->model()->index(1, 0, first));
        tree->expand(tree->model()->index(1, 0));
        tree->setCurrentIndex(first);
    }
    shot("07-test-report.png");
    if (auto *tabs = wizard.findChild<QTabWidget *>(QStringLiteral("tabREPORT"))) {
        // Tab 1 is grabbed as the table view, then tab 0 is restored so the report page returns to
        // its first tab.
        tabs->setCurrentIndex(1);
        shot("07b-test-report-table.png");
        tabs->setCurrentIndex(0);
    }
    click("cmdNEXT");
    // The read-only option is ticked before the ready page is grabbed.
    if (auto *clear = wizard.findChild<QCheckBox *>(QStringLiteral("chkCLRREADONLY")))
        clear->setChecked(true);
    shot("08-ready.png");
    click("cmdNEXT");
    shot("09-complete.png");

    dialogs.nextName = QStringLiteral("10-help.png");
    click("cmdHELP");
    dialogs.nextName = QStringLiteral("11-macro-reference.png");
    // The wizard's step is set to the ID3v1 page before cmdPARSHELP1 is clicked; the window it
    // opens is saved as the macro reference.
    wizard.CurStep = frmWizard::StateV1Page;
    click("cmdPARSHELP1");

    StatusWindow &status = wizard.statusWindow();
    Progress &progress = wizard.progress();
    // The progress is posed at 5 of 12 under a caption, then the status window holding it is
    // grabbed.
    progress.setCaption(QStringLiteral("Checking Consistency..."));
    progress.setRange(0, 12);
    progress.show();
    progress.setValue(5);
    ok = Save(status, outDir + QStringLiteral("/12-status.png")) && ok;
    progress.hide();
    // The same window during a run: the count and Cancel.
    status.setCancellable(true);
    progress.setCaption(QStringLiteral("Testing Operation..."));
    progress.setRange(0, 12);
    progress.show();
    progress.setValue(5);
    ok = Save(status, outDir + QStringLiteral("/12b-status-run.png")) && ok;
    progress.hide();
    status.setCancellable(false);
    // The timed job builds its own scratch folder, session and wizard, and its result joins ok.
    if (runFiles > 0)
        ok = TimeLargeJob(outDir, sampleFolder, runFiles) && ok;
    // Parsed as (ok && dialogs.ok()) ? 0 : 1: a failed page grab or window grab each give 1.
    return ok && dialogs.ok() ? 0 : 1;
}

} // namespace orv
