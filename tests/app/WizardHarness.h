#pragma once

#include "TestSupport.h"
#include "app/Dialogs.h"
#include "app/Wizard.h"
#include "run/Session.h"

#include <QAbstractButton>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QUrl>
#include <memory>

namespace orv::test {

// Choosers with planned answers; modal windows are shown, recorded and closed at once.
class FakeDialogs : public Dialogs {
public:
    struct Modal {
        QString objectName;
        QString title;
        QUrl source;        // help window: the address opened
        QStringList rows;   // list viewer: its rows
        QPoint position;    // frame position
        QSize clientSize;
        bool fillsClient = false; // the one control covers the client area exactly
    };
    QStringList folderAnswers;
    QList<int> itemAnswers; // chooseItem: consumed in order; when empty: -1 (cancelled)
    QList<QStringList> itemLists; // the items each chooseItem offered
    QStringList fileAnswers;
    QStringList asked; // "folder|title|start" or "open|title|filter|suffix|initial"
    QList<Modal> modals;

    QString chooseFolder(QWidget *, const QString &title, const QString &start) override;
    QString openFile(QWidget *, const QString &title, const QString &filter, const QString &suffix,
                     const QString &initial) override;
    QString saveFile(QWidget *, const QString &title, const QString &filter, const QString &suffix,
                     const QString &initial) override;
    void showModal(QDialog &dialog) override;
    // Recorded like a modal window; the window stays open.
    void showWindow(QWidget &window) override;
    int chooseItem(QWidget *owner, const QString &title, const QString &text, const QStringList &items) override;

private:
    void record(QWidget &window);
};

// One wizard with its session, scripted prompts and dialogs, a program folder holding
// the help document, and a private plug-in store.
class WizardHarness {
public:
    explicit WizardHarness(const QString &arguments = QString(), bool withHelp = true);
    // Arguments one by one, as a shell hands them over.
    explicit WizardHarness(const QStringList &arguments);

    frmWizard &wizard() { return *m_wizard; }
    template <class T> T *child(const char *name)
    {
        return m_wizard->findChild<T *>(QString::fromLatin1(name));
    }
    QAbstractButton *button(const char *name) { return child<QAbstractButton>(name); }
    void click(const char *name);
    void next() { click("cmdNEXT"); }
    void back() { click("cmdPREV"); }

    // The page number of the one visible page (1..7, 11, 12), 0 when none, -1 when several.
    int visiblePage();
    // n copies of a tagged fixture in a fresh folder; returns the folder.
    QString makeMusicFolder(int n, const QString &name = QStringLiteral("music"));
    // Loads a folder through the folder button.
    void loadFolder(const QString &folder);
    // Presses Next until CurStep is state (the confirmation answered Yes); false if never.
    bool nextUntil(int state);

    TempDir dir;
    QString programFolder;
    QString pluginStore;
    QString windowSettings;
    QString journalFolder;
    Session session;
    FakePrompts prompts;
    FakeDialogs dialogs;

private:
    void start(const QString &argumentText, const QStringList &arguments, bool withHelp);
    std::unique_ptr<frmWizard> m_wizard;
};

// Path of the help document in the source tree.
QString SourceHelpDocument();

// Where the file dialogs start before any was used: the user's music folder, or home
// where there is none.
QString MusicOrHome();

} // namespace orv::test
