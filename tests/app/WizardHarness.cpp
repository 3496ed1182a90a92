/*
 * Drives one frmWizard in a test: FakeDialogs answers each chooser from lists the test fills
 * beforehand and logs what it was asked, while modal and plain windows are shown, passed through
 * the event loop and recorded as Modal entries. WizardHarness builds the wizard on a temporary
 * tree holding a program folder with a copy of the source help document, a plug-in store, window
 * settings and a journal folder. It then offers helpers that click named buttons, load a folder
 * through the folder chooser and step through pages. Answers must be queued before the click that
 * asks for them, because each chooser takes the oldest queued answer.
 */
#include "WizardHarness.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/AppIdentity.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace orv::test {

QString SourceHelpDocument()
{
    // Climbs two folders up from the fixtures folder to reach src/app, so the path is right only
    // while that layout of the source tree holds.
    return QDir(fixturesDir()).absoluteFilePath(QStringLiteral("../../src/app/KVORTA10.htm"));
}

QString FakeDialogs::chooseFolder(QWidget *, const QString &title, const QString &start)
{
    // Logs the kind, title and start folder joined by '|', then takes the oldest queued answer;
    // with none queued it returns an empty string.
    asked << QStringList{QStringLiteral("folder"), title, start}.join(QLatin1Char('|'));
    return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
}

QString FakeDialogs::openFile(QWidget *, const QString &title, const QString &filter, const QString &suffix,
                              const QString &initial)
{
    asked << QStringList{QStringLiteral("open"), title, filter, suffix, initial}.join(QLatin1Char('|'));
    // Open and save both take from fileAnswers, so a test that triggers both must queue their
    // answers in the order the wizard asks for them.
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString FakeDialogs::saveFile(QWidget *, const QString &title, const QString &filter, const QString &suffix,
                              const QString &initial)
{
    asked << QStringList{QStringLiteral("save"), title, filter, suffix, initial}.join(QLatin1Char('|'));
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

void FakeDialogs::showModal(QDialog &dialog)
{
    // processEvents lets the dialog lay out its children before record reads their geometry;
    // hiding it right after hands control back as if the user had closed it, so the caller never
    // blocks.
    dialog.show();
    QApplication::processEvents();
    record(dialog);
    dialog.hide();
}

void FakeDialogs::showWindow(QWidget &window)
{
    window.show();
    QApplication::processEvents();
    // Unlike showModal, the window is left shown.
    record(window);
}

int FakeDialogs::chooseItem(QWidget *, const QString &title, const QString &text, const QStringList &items)
{
    asked << QStringList{QStringLiteral("item"), title, text}.join(QLatin1Char('|'));
    // Every offered list is kept in itemLists even when no answer is queued, in which case -1 is
    // returned.
    itemLists << items;
    return itemAnswers.isEmpty() ? -1 : itemAnswers.takeFirst();
}

void FakeDialogs::record(QWidget &dialog)
{
    Modal m;
    m.objectName = dialog.objectName();
    m.title = dialog.windowTitle();
    m.position = dialog.pos();
    m.clientSize = dialog.size();
    // Only a child named webHELP fills source and only one named List1 fills rows; if both exist,
    // the list's check runs last and decides fillsClient.
    if (auto *browser = dialog.findChild<QTextBrowser *>(QStringLiteral("webHELP"))) {
        m.source = browser->source();
        // The child's geometry is compared with the dialog's own rect, so any margin around the
        // control makes fillsClient false.
        m.fillsClient = browser->geometry() == dialog.rect();
    }
    if (auto *list = dialog.findChild<QListWidget *>(QStringLiteral("List1"))) {
        for (int i = 0; i < list->count(); ++i)
            m.rows << list->item(i)->text();
        m.fillsClient = list->geometry() == dialog.rect();
    }
    modals << m;
}

WizardHarness::WizardHarness(const QString &arguments, bool withHelp)
{
    start(arguments, {}, withHelp);
}

WizardHarness::WizardHarness(const QStringList &arguments)
{
    start(arguments.join(QLatin1Char(' ')), arguments, true);
}

void WizardHarness::start(const QString &arguments, const QStringList &argumentList, bool withHelp)
{
    // Chopping the two characters "/x" off a file path inside the wanted folder leaves the
    // folder's own path.
    programFolder = dir.file(QStringLiteral("program/x")).chopped(2);
    // A failed copy is reported as a test failure, but setup goes on, so later checks of the help
    // window fail on their own.
    if (withHelp && !QFile::copy(SourceHelpDocument(), programFolder + QLatin1Char('/') + HelpFileName()))
        ADD_FAILURE() << "cannot copy the help document";
    pluginStore = dir.file(QStringLiteral("config/Kelvora Plugins.ini"));
    WizardEnvironment env;
    env.argumentText = arguments;
    env.arguments = argumentList;
    env.programFolder = programFolder;
    env.pluginSettingsPath = pluginStore;
    windowSettings = dir.file(QStringLiteral("config/window.ini"));
    journalFolder = dir.file(QStringLiteral("state/orvantis/x")).chopped(2);
    env.windowSettingsPath = windowSettings;
    env.journalFolder = journalFolder;
    // The wizard is handed session, prompts and dialogs; m_wizard is declared after those members,
    // so it is destroyed before them.
    m_wizard = std::make_unique<frmWizard>(session, prompts, dialogs, env);
    // In register-only mode the window is never shown.
    if (!m_wizard->registerOnly())
        m_wizard->show();
}

void WizardHarness::click(const char *name)
{
    QAbstractButton *b = button(name);
    if (!b) {
        ADD_FAILURE() << "no button " << name;
        return;
    }
    b->click(); // does nothing when the button is disabled, like a real click
}

int WizardHarness::visiblePage()
{
    const QList<std::pair<const char *, int>> pages = {
        {"frameStep0", 1}, {"frameStep1", 2}, {"frameStep2", 3}, {"frameStep3", 4}, {"frameStep4", 5},
        {"frameStep5", 6}, {"frameStep6", 7}, {"frameID3V1EDIT", 11}, {"frameID3V2EDIT", 12}};
    // shown starts at 0; the first visible frame sets it to that frame's page and any later
    // visible frame turns it into -1. isHidden checks each frame's own flag, so this works even
    // while the wizard window is not on screen. Steps that are not in the table count as none.
    int shown = 0;
    for (const auto &[name, page] : pages) {
        if (!child<QWidget>(name)->isHidden())
            shown = shown == 0 ? page : -1;
    }
    return shown;
}

QString WizardHarness::makeMusicFolder(int n, const QString &name)
{
    for (int i = 1; i <= n; ++i)
        dir.copyFixture(QStringLiteral("both.mp3"), name + QStringLiteral("/%1 - Song.mp3").arg(i, 2, 10, QLatin1Char('0')));
    return dir.file(name + QStringLiteral("/x")).chopped(2);
}

void WizardHarness::loadFolder(const QString &folder)
{
    // The answer is queued first because the button's handler asks the chooser during the click.
    dialogs.folderAnswers << folder;
    click("cmdLOADDIR");
}

bool WizardHarness::nextUntil(int state)
{
    // The step is checked before each press, so a wizard already on state gets no press; at most
    // 16 presses are made, and a wizard that stalls or moves past state gives false instead of
    // looping.
    for (int i = 0; i < 16 && m_wizard->CurStep != state; ++i)
        next();
    return m_wizard->CurStep == state;
}

QString MusicOrHome()
{
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // Falls back to home when the platform reports no music location or that path is not an
    // existing folder.
    return !music.isEmpty() && QFileInfo(music).isDir() ? music : QDir::homePath();
}

} // namespace orv::test
