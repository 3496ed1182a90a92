/*
 * Drives the wizard through each page with fixed inputs and saves a PNG of each page, two modal
 * dialogs and the status window into outDir. YesPrompts answers every question without showing
 * anything. ShotDialogs hands out the sample folder and photographs each modal dialog instead of
 * blocking on it, so nextName must be set before each click that opens one. The result is 0 only
 * when every save succeeded.
 */
#include "app/Screenshots.h"

#include "app/Dialogs.h"
#include "app/PluginEntry.h"
#include "app/StatusWindow.h"
#include "app/Wizard.h"
#include "run/Session.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTreeView>

namespace orv {

namespace {

// Processes pending events five times with 20 ms pauses so layouts and repaints are finished
// before the widget is grabbed.
void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

bool Save(QWidget &widget, const QString &file)
{
    Settle();
    const bool ok = widget.grab().save(file);
    QTextStream(stdout) << (ok ? "wrote " : "FAILED ") << file << '\n';
    return ok;
}

// Answers every question with Yes and shows nothing.
class YesPrompts : public Prompts {
public:
    MessageAnswer message(const QString &, MessageIcon, MessageButtons buttons) override
    {
        // A message with only an Ok button gets Ok; every other button set gets Yes.
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Yes;
    }
};

// Hands out the sample folder and photographs every modal window instead of waiting on it.
class ShotDialogs : public Dialogs {
public:
    ShotDialogs(QString folder, QString outDir) : m_folder(std::move(folder)), m_out(std::move(outDir)) {}
    QString chooseFolder(QWidget *, const QString &, const QString &) override { return m_folder; }
    QString openFile(QWidget *, const QString &, const QString &, const QString &, const QString &) override
    {
        return QString();
    }
    QString saveFile(QWidget *, const QString &, const QString &, const QString &, const QString &) override
    {
        return QString();
    }
    // Showing the dialog without exec() lets the click that opened it return at once. Save comes
    // before && so the shot is still taken after an earlier failure, and m_ok stays false once any
    // save fails.
    void showModal(QDialog &dialog) override
    {
        dialog.show();
        m_ok = Save(dialog, m_out + QLatin1Char('/') + nextName) && m_ok;
        dialog.hide();
    }
    QString nextName;
    bool ok() const { return m_ok; }

private:
    QString m_folder;
    QString m_out;
    bool m_ok = true;
};

} // namespace

int TakeScreenshots(const QString &outDir, const QString &sampleFolder)
{
    QDir().mkpath(outDir);
    // Plugin settings go to a file in this temporary directory, which is removed when the function
    // returns.
    QTemporaryDir scratch;
    Session session;
    YesPrompts prompts;
    ShotDialogs dialogs(sampleFolder, outDir);
    WizardEnvironment env;
    env.programFolder = QApplication::applicationDirPath();
    env.pluginSettingsPath = scratch.filePath(QStringLiteral("plugins.ini"));
    frmWizard wizard(session, prompts, dialogs, env);
    wizard.move(40, 40);
    wizard.show();

    bool ok = true;
    // Save is evaluated first, so every shot is still taken after one fails, while ok keeps the
    // failure.
    const auto shot = [&](const char *name) { ok = Save(wizard, outDir + QLatin1Char('/') + QLatin1String(name)) && ok; };
    // click and type do nothing when no widget of that name exists.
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
    // With no sample folder, nothing is loaded, and the files page is shot empty.
    if (!sampleFolder.isEmpty())
        click("cmdLOADDIR");
    shot("02-files.png");
    // This name is used when cmdVIEWLIST opens its modal list dialog.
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
    // Expands the first top-level node and its first child so the report shot shows nested rows.
    if (auto *tree = wizard.findChild<QTreeView *>(QStringLiteral("treeTEST"))) {
        const QModelIndex first = tree->model()->index(0, 0);
        tree->expand(first);
        tree->expand(tree->model()->index(0, 0, first));
    }
    shot("07-test-report.png");
    click("cmdNEXT");
    shot("08-ready.png");
    click("cmdNEXT");
    shot("09-complete.png");

    // Each nextName is set just before the click whose modal dialog it names.
    dialogs.nextName = QStringLiteral("10-help.png");
    click("cmdHELP");
    dialogs.nextName = QStringLiteral("11-macro-reference.png");
    wizard.CurStep = frmWizard::StateV1Page;
    click("cmdPARSHELP1");

    StatusWindow &status = wizard.statusWindow();
    Progress &progress = wizard.progress();
    // The progress window is filled by hand and shown at 5 of 12, and then the status window is
    // saved.
    progress.setCaption(QStringLiteral("Checking Consistency..."));
    progress.setRange(0, 12);
    progress.show();
    progress.setValue(5);
    ok = Save(status, outDir + QStringLiteral("/12-status.png")) && ok;
    progress.hide();
    // Fails when any wizard or status shot failed, or when any dialog shot failed.
    return ok && dialogs.ok() ? 0 : 1;
}

} // namespace orv
