/*
 * Builds the wizard window: a header banner, a page area that all pages are stacked on, a rule,
 * and a footer holding Help, About, Back, Next and Close. Each page is a hidden frame made by
 * `NewPage` with a bold heading, filled by one page widget whose signals are wired to the wizard's
 * click handlers. `frameStep` holds the seven step pages in build order, and the two ID3 edit
 * pages are held apart. The page area calls back on every resize to fit the first page to it and
 * re-lay the rest. Its minimum size is the largest minimum of all the pages.
 */
#include "app/Wizard.h"
#include "app/CompletePage.h"
#include "app/WelcomePage.h"
#include "app/FilesPage.h"
#include "app/ReadyPage.h"
#include "app/FieldsPage.h"
#include "app/SummaryPage.h"
#include "app/TagOptionsPage.h"
#include "app/ReportView.h"
#include "app/RoomyRows.h"
#include "app/WizardParts.h"
#include "app/NamePatternPanel.h"

#include "app/AppIdentity.h"
#include "app/Artwork.h"
#include "app/FileListWindow.h"
#include "app/GuardCounter.h"
#include "app/HelpWindow.h"
#include "app/PluginEntry.h"
#include "filelist/FileList.h"
#include "macros/MacroCatalogue.h"
#include "run/ProcessRun.h"
#include "run/Session.h"
#include "script/ScriptRecord.h"
#include "tags/TagAccess.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>
#include <functional>
#include <limits>


namespace orv {

// The rectangle every page is laid on; it keeps the pages on it whenever it changes size.
class frmWizard::PageArea : public QWidget {
public:
    // The callback receives the area's own rectangle on each resize.
    PageArea(QWidget *parent, std::function<void(const QRect &)> onResize)
        : QWidget(parent), m_onResize(std::move(onResize))
    {
    }

protected:
    void resizeEvent(QResizeEvent *) override { m_onResize(rect()); }

private:
    std::function<void(const QRect &)> m_onResize;
};


// ---------------------------------------------------------------------------------------
// The window

QWidget *frmWizard::NewPage(const QString &objectName, const QString &caption)
{
    // The page is parented to the page area and starts hidden, so nothing shows until a step is
    // chosen.
    auto *page = new QFrame(m_pageArea);
    page->setObjectName(objectName);
    page->setFrameShape(QFrame::NoFrame);
    auto *layout = new QVBoxLayout(page);
    // The heading is the layout's first item, which `BuildEditPage` relies on when it moves it.
    layout->setContentsMargins(Twips(120), Twips(60), Twips(120), Twips(60));
    layout->setSpacing(Twips(75));
    auto *heading = new QLabel(caption, page);
    heading->setObjectName(objectName + QStringLiteral("Caption"));
    QFont bold = heading->font();
    bold.setBold(true);
    // The heading's font is 1.5 points larger than the label's default font and bold.
    bold.setPointSizeF(bold.pointSizeF() + 1.5);
    heading->setFont(bold);
    layout->addWidget(heading);
    page->hide();
    return page;
}

void frmWizard::BuildWindow()
{
    // With no margins or spacing, the header, page area, rule and footer meet edge to edge.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QLabel(this);
    m_header = header;
    header->setObjectName(QStringLiteral("frameHEADER"));
    header->setFixedHeight(Twips(660));
    header->setScaledContents(false);
    outer->addWidget(header);

    // Pages are built later in this method, so a resize that comes before then finds
    // `frameStep[0]` null and does nothing.
    m_pageArea = new PageArea(this, [this](const QRect &r) {
        if (frameStep[0]) {
            frameStep[0]->setGeometry(r);
            LayPages();
        }
    });
    m_pageArea->setObjectName(QStringLiteral("framePAGES"));
    // The same area is kept as a plain widget, which runs disable as a whole.
    m_pageAreaWidget = m_pageArea;
    outer->addWidget(m_pageArea, 1);

    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    outer->addWidget(rule);

    auto *footer = new QWidget(this);
    m_footer = footer;
    footer->setObjectName(QStringLiteral("frameFOOTER"));
    auto *buttons = new QHBoxLayout(footer);
    buttons->setContentsMargins(Twips(120), Twips(90), Twips(120), Twips(90));
    buttons->setSpacing(Twips(90));
    cmdHELP = NewButton(QStringLiteral("cmdHELP"), QStringLiteral("&Help"), QStringLiteral("Help on the current screen."), footer);
    cmdABOUT = NewButton(QStringLiteral("cmdABOUT"), QStringLiteral("&About"), QStringLiteral("About this program."), footer);
    cmdPREV = NewButton(QStringLiteral("cmdPREV"), QStringLiteral("<<&Back"), QStringLiteral("Previous screen."), footer);
    cmdNEXT = NewButton(QStringLiteral("cmdNEXT"), QStringLiteral("&Next>>"), QStringLiteral("Click to proceed."), footer);
    cmdCLOSE = NewButton(QStringLiteral("cmdCLOSE"), QStringLiteral("&Close"), QStringLiteral("Close the Wizard."), footer);
    // All five buttons get the same minimum width, so their sizes match.
    for (QPushButton *b : {cmdHELP, cmdABOUT, cmdPREV, cmdNEXT, cmdCLOSE})
        b->setMinimumWidth(Twips(1110));
    // Drawn as the default button; Return presses it (see the constructor).
    cmdNEXT->setDefault(true);
    buttons->addWidget(cmdHELP);
    buttons->addWidget(cmdABOUT);
    // The stretch keeps Help and About at the left and pushes Back, Next and Close to the right.
    buttons->addStretch(1);
    buttons->addWidget(cmdPREV);
    buttons->addWidget(cmdNEXT);
    buttons->addSpacing(Twips(60));
    buttons->addWidget(cmdCLOSE);
    outer->addWidget(footer);

    connect(cmdNEXT, &QPushButton::clicked, this, &frmWizard::cmdNEXT_Click);
    connect(cmdPREV, &QPushButton::clicked, this, &frmWizard::cmdPREV_Click);
    connect(cmdHELP, &QPushButton::clicked, this, &frmWizard::cmdHELP_Click);
    connect(cmdABOUT, &QPushButton::clicked, this, &frmWizard::cmdABOUT_Click);
    connect(cmdCLOSE, &QPushButton::clicked, this, &frmWizard::cmdCLOSE_Click);

    // Version 1's edit page must be built before version 2's, because building version 2 links the
    // two pattern panels.
    frameStep[0] = BuildWelcomePage();
    frameStep[1] = BuildFilesPage();
    frameStep[2] = BuildTagOptionsPage();
    frameStep[3] = BuildSummaryPage();
    frameStep[4] = BuildReportPage();
    frameStep[5] = BuildReadyPage();
    frameStep[6] = BuildCompletePage();
    frameID3V1EDIT = BuildEditPage(1);
    frameID3V2EDIT = BuildEditPage(2);

    // The banner is drawn for the header's fixed height and the screen's pixel ratio.
    header->setPixmap(HeaderBanner(QSize(Twips(6400), Twips(660)), devicePixelRatioF()));

    // The pages are laid on the area by hand, so the area asks for the room the largest
    // of them needs.
    QSize least;
    // Every step page and both edit pages exist by now, so each of them adds its minimum size
    // hint.
    for (QWidget *page : frameStep)
        least = least.expandedTo(page->minimumSizeHint());
    for (QWidget *page : {frameID3V1EDIT, frameID3V2EDIT})
        least = least.expandedTo(page->minimumSizeHint());
    m_pageArea->setMinimumSize(least);
}

QWidget *frmWizard::BuildWelcomePage()
{
    QWidget *page = NewPage(QStringLiteral("frameStep0"), QStringLiteral("Welcome to the Orvantis Wizard..."));
    // The cast depends on `NewPage` giving every page a `QVBoxLayout`.
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    auto *welcome = new WelcomePage(page);
    layout->addWidget(welcome, 1);
    connect(welcome, &WelcomePage::loadScriptClicked, this, &frmWizard::cmdLOADSCRIPT_Click);
    connect(welcome, &WelcomePage::undoPreviousClicked, this, &frmWizard::cmdUNDOPREVIOUS_Click);
    return page;
}

QWidget *frmWizard::BuildFilesPage()
{
    QWidget *page = NewPage(QStringLiteral("frameStep1"), QStringLiteral("Locate MP3 Files for Tagging..."));
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    auto *files = new FilesPage(page);
    layout->addWidget(files, 1);
    connect(files, &FilesPage::loadFolderClicked, this, &frmWizard::cmdLOADDIR_Click);
    connect(files, &FilesPage::loadPlaylistClicked, this, &frmWizard::cmdLOADM3U_Click);
    connect(files, &FilesPage::viewListClicked, this, &frmWizard::cmdVIEWLIST_Click);
    return page;
}

QWidget *frmWizard::BuildTagOptionsPage()
{
    QWidget *page = NewPage(QStringLiteral("frameStep2"), QStringLiteral("Mass Tagging Options..."));
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    m_tagOptionsPage = new TagOptionsPage(page);
    layout->addWidget(m_tagOptionsPage, 1);
    return page;
}

QWidget *frmWizard::BuildEditPage(int version)
{
    const QString v = QString::number(version);
    const int i = version - 1;
    QWidget *page = NewPage(QStringLiteral("frameID3V%1EDIT").arg(v), QStringLiteral("ID3v%1 Tagging Options...").arg(v));
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    layout->setSpacing(Twips(45));

    // The big version label sits at the right of the heading.
    auto *heading = layout->itemAt(0)->widget();
    layout->removeWidget(heading);
    auto *headRow = new QHBoxLayout;
    headRow->addWidget(heading, 1, Qt::AlignBottom);
    auto *big = new QLabel(QStringLiteral(".ID3V%1").arg(v), page);
    big->setObjectName(QStringLiteral("lblID3V%1").arg(v));
    QFont bigFont = big->font();
    // The version label is twice the default point size and bold.
    bigFont.setPointSizeF(bigFont.pointSizeF() * 2);
    bigFont.setBold(true);
    big->setFont(bigFont);
    big->setStyleSheet(QStringLiteral("color: #2a9d8f;"));
    headRow->addWidget(big, 0, Qt::AlignBottom);
    layout->addLayout(headRow);

    // The page gets callbacks rather than values, so it reads the job options and the source at
    // the time it needs them, not as they were at build time.
    m_fieldsPage[i] = new FieldsPage(version, m_session, m_prompts, [this] { return ReadJobOptions(); },
                                     [this] { return m_source; }, page);
    layout->addWidget(m_fieldsPage[i], 1);
    connect(m_fieldsPage[i], &FieldsPage::macroHelpClicked, this,
            version == 1 ? &frmWizard::cmdPARSHELP1_Click : &frmWizard::cmdPARSHELP2_Click);
    if (version == 2) {
        // Each panel mirrors the other, so both pages are needed and the link is made only once
        // version 2 exists.
        m_fieldsPage[0]->patternPanel().mirror(&m_fieldsPage[1]->patternPanel());
        m_fieldsPage[1]->patternPanel().mirror(&m_fieldsPage[0]->patternPanel());
    }
    return page;
}

QWidget *frmWizard::BuildSummaryPage()
{
    QWidget *page = NewPage(QStringLiteral("frameStep3"), QStringLiteral("Mass-tagging Summary..."));
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    m_summaryPage = new SummaryPage(page);
    layout->addWidget(m_summaryPage, 1);
    return page;
}

QWidget *frmWizard::BuildReportPage()
{
    QWidget *page = NewPage(QStringLiteral("frameStep4"), QStringLiteral("Mass-tagging Test report..."));
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    // The report view is given the session itself, as the field pages are.
    m_reportView = new ReportView(m_session, page);
    layout->addWidget(m_reportView, 1);
    return page;
}

QWidget *frmWizard::BuildReadyPage()
{
    QWidget *page = NewPage(QStringLiteral("frameStep5"), QStringLiteral("Ready to process..."));
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    m_readyPage = new ReadyPage(page);
    layout->addWidget(m_readyPage, 1);
    // The ready page's save button and the complete page's undo button are wired to handlers in
    // other files of the wizard.
    connect(m_readyPage, &ReadyPage::saveScriptClicked, this, &frmWizard::cmdSAVESCRIPT_Click);
    return page;
}

QWidget *frmWizard::BuildCompletePage()
{
    QWidget *page = NewPage(QStringLiteral("frameStep6"), QStringLiteral("Wizard complete..."));
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    m_completePage = new CompletePage(page);
    layout->addWidget(m_completePage, 1);
    connect(m_completePage, &CompletePage::undoClicked, this, &frmWizard::cmdPROCESSUNDO_Click);
    return page;
}


} // namespace orv
