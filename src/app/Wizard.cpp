#include "app/Wizard.h"

#include "app/AppIdentity.h"
#include "app/Artwork.h"
#include "app/FileListWindow.h"
#include "app/HelpWindow.h"
#include "app/PluginEntry.h"
#include "filelist/FileList.h"
#include "platform/PathFile.h"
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
#include <sys/stat.h>

namespace orv {

namespace {

const QString RefusalText = QStringLiteral("This macro cannot be assigned because it is not numeric.");

// Start-up goes on whatever one of its steps does.
void IgnoreFailure(const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::exception &) {
    }
}

QLabel *NewText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPushButton *NewButton(const QString &name, const QString &caption, const QString &tip, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    if (!tip.isEmpty())
        button->setToolTip(tip);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The rectangle every page is laid on; it keeps the pages on it whenever it changes size.
class frmWizard::PageArea : public QWidget {
public:
    PageArea(QWidget *parent, std::function<void(const QRect &)> onResize)
        : QWidget(parent), m_onResize(std::move(onResize))
    {
    }

protected:
    void resizeEvent(QResizeEvent *) override { m_onResize(rect()); }

private:
    std::function<void(const QRect &)> m_onResize;
};

frmWizard::frmWizard(Session &session, Prompts &prompts, Dialogs &dialogs, const WizardEnvironment &environment,
                     QWidget *parent)
    : QWidget(parent), m_session(session), m_prompts(prompts), m_dialogs(dialogs), m_env(environment)
{
    setObjectName(QStringLiteral("frmWizard"));
    setWindowIcon(AppIcon());
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPointSizeF(8);
    setFont(small);

    m_status = new StatusWindow(this);
    m_progress = std::make_unique<StatusProgress>(*m_status, *this);
    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setSingleShot(true);
    m_timer1->setInterval(200);
    connect(m_timer1, &QTimer::timeout, this, &frmWizard::Timer1_Timer);

    BuildWindow();
    Form_Load();
}

frmWizard::~frmWizard() = default;

// ---------------------------------------------------------------------------------------
// The window

QWidget *frmWizard::NewPage(const QString &objectName, const QString &caption)
{
    auto *page = new QFrame(m_pageArea);
    page->setObjectName(objectName);
    page->setFrameShape(QFrame::NoFrame);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(Twips(120), Twips(60), Twips(120), Twips(60));
    layout->setSpacing(Twips(75));
    auto *heading = new QLabel(caption, page);
    heading->setObjectName(objectName + QStringLiteral("Caption"));
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 1.5);
    heading->setFont(bold);
    layout->addWidget(heading);
    page->hide();
    return page;
}

void frmWizard::BuildWindow()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QLabel(this);
    header->setObjectName(QStringLiteral("frameHEADER"));
    header->setFixedHeight(Twips(660));
    header->setScaledContents(false);
    outer->addWidget(header);

    m_pageArea = new PageArea(this, [this](const QRect &r) {
        if (frameStep[0]) {
            frameStep[0]->setGeometry(r);
            LayPages();
        }
    });
    m_pageArea->setObjectName(QStringLiteral("framePAGES"));
    outer->addWidget(m_pageArea, 1);

    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    outer->addWidget(rule);

    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("frameFOOTER"));
    auto *buttons = new QHBoxLayout(footer);
    buttons->setContentsMargins(Twips(120), Twips(90), Twips(120), Twips(90));
    buttons->setSpacing(Twips(90));
    cmdHELP = NewButton(QStringLiteral("cmdHELP"), QStringLiteral("&Help"), QStringLiteral("Help on the current screen."), footer);
    cmdABOUT = NewButton(QStringLiteral("cmdABOUT"), QStringLiteral("About"), QStringLiteral("About this program."), footer);
    cmdPREV = NewButton(QStringLiteral("cmdPREV"), QStringLiteral("<<&Back"), QStringLiteral("Previous screen."), footer);
    cmdNEXT = NewButton(QStringLiteral("cmdNEXT"), QStringLiteral("&Next>>"), QStringLiteral("Click to proceed."), footer);
    cmdCLOSE = NewButton(QStringLiteral("cmdCLOSE"), QStringLiteral("&Close"), QStringLiteral("Close the Wizard."), footer);
    for (QPushButton *b : {cmdHELP, cmdABOUT, cmdPREV, cmdNEXT, cmdCLOSE})
        b->setFixedWidth(Twips(1110));
    buttons->addWidget(cmdHELP);
    buttons->addWidget(cmdABOUT);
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

    frameStep[0] = BuildWelcomePage();
    frameStep[1] = BuildFilesPage();
    frameStep[2] = BuildTagOptionsPage();
    frameStep[3] = BuildSummaryPage();
    frameStep[4] = BuildReportPage();
    frameStep[5] = BuildReadyPage();
    frameStep[6] = BuildCompletePage();
    frameID3V1EDIT = BuildEditPage(1);
    frameID3V2EDIT = BuildEditPage(2);

    header->setPixmap(HeaderBanner(QSize(Twips(6400), Twips(660)), devicePixelRatioF()));
}

QWidget *frmWizard::BuildWelcomePage()
{
    QWidget *page = NewPage(QStringLiteral("frameStep0"), QStringLiteral("Welcome to the Orvantis Wizard..."));
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    auto *row = new QHBoxLayout;
    row->setSpacing(Twips(180));
    auto *picture = new QLabel(page);
    picture->setObjectName(QStringLiteral("imgWELCOME"));
    picture->setPixmap(SidePicture(QSize(Twips(1350), Twips(2400)), false, devicePixelRatioF()));
    picture->setAlignment(Qt::AlignTop);
    row->addWidget(picture, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(Twips(120));
    texts->addWidget(NewText(QStringLiteral(
        "Welcome to the ORVANTIS Mass-Tagging Wizard. This program allows you to mass-process both ID3v1 and "
        "ID3v2 tags on a list of MP3 files. Click \"Help\" to find out more..."), page));
    texts->addWidget(NewText(QStringLiteral(
        "Click \"Next>>\" to proceed through the Wizard. If at any point you require Help on the current screen "
        "please click the \"Help\" button. You can always click \"<<Back\" to make any modifications and the "
        "program fully supports testing of the tagging process before making any changes to the tags."), page));
    texts->addStretch(1);
    auto *scriptRow = new QHBoxLayout;
    auto *load = NewButton(QStringLiteral("cmdLOADSCRIPT"), QStringLiteral("Load Script"),
                           QStringLiteral("Load a script of tagging settings."), page);
    load->setFixedWidth(Twips(1300));
    scriptRow->addWidget(load, 0, Qt::AlignTop);
    scriptRow->addWidget(NewText(QStringLiteral(
        "Click here to load a Script of Wizard information from a previous session..."), page), 1);
    texts->addLayout(scriptRow);
    row->addLayout(texts, 1);
    layout->addLayout(row, 1);
    connect(load, &QPushButton::clicked, this, &frmWizard::cmdLOADSCRIPT_Click);
    return page;
}

QWidget *frmWizard::BuildFilesPage()
{
    QWidget *page = NewPage(QStringLiteral("frameStep1"), QStringLiteral("Locate MP3 Files for Tagging..."));
    auto *layout = static_cast<QVBoxLayout *>(page->layout());

    auto addArea = [&](const QString &title, QPushButton *button, const QString &text) {
        auto *group = new QGroupBox(title, page);
        auto *row = new QHBoxLayout(group);
        row->setContentsMargins(Twips(120), Twips(60), Twips(120), Twips(90));
        row->setSpacing(Twips(150));
        button->setParent(group);
        button->setFixedWidth(Twips(1500));
        row->addWidget(button, 0, Qt::AlignTop);
        row->addWidget(NewText(text, group), 1);
        layout->addWidget(group);
    };
    auto *loadDir = NewButton(QStringLiteral("cmdLOADDIR"), QStringLiteral("Choose &Folder..."),
                              QStringLiteral("Choose a folder containing MP3 files."), page);
    addArea(QStringLiteral("Specify a folder/directory..."), loadDir,
            QStringLiteral("This will process the whole directory specified. Any numbers in the process will be "
                           "based on the original order of files in this folder..."));
    auto *loadM3u = NewButton(QStringLiteral("cmdLOADM3U"), QStringLiteral("Open &M3U..."),
                              QStringLiteral("Load an M3U."), page);
    addArea(QStringLiteral("Load an M3U file..."), loadM3u,
            QStringLiteral("Note that any numbers in the tagging process will be applied to the original order "
                           "within the M3U file...(recommended)"));

    auto *viewRow = new QHBoxLayout;
    viewRow->setContentsMargins(Twips(120), 0, Twips(120), 0);
    viewRow->setSpacing(Twips(150));
    auto *view = NewButton(QStringLiteral("cmdVIEWLIST"), QStringLiteral("&View List..."),
                           QStringLiteral("Show the list of files to be tagged."), page);
    view->setFixedWidth(Twips(1500));
    viewRow->addWidget(view);
    auto *viewText = new QLabel(QStringLiteral("View the file list..."), page);
    viewRow->addWidget(viewText, 1);
    layout->addLayout(viewRow);
    layout->addStretch(1);

    connect(loadDir, &QPushButton::clicked, this, &frmWizard::cmdLOADDIR_Click);
    connect(loadM3u, &QPushButton::clicked, this, &frmWizard::cmdLOADM3U_Click);
    connect(view, &QPushButton::clicked, this, &frmWizard::cmdVIEWLIST_Click);
    return page;
}

QWidget *frmWizard::BuildTagOptionsPage()
{
    QWidget *page = NewPage(QStringLiteral("frameStep2"), QStringLiteral("Mass Tagging Options..."));
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    layout->addWidget(NewText(
        QStringLiteral("Please select which tags you wish to process during the mass-tagging operation."), page));

    auto addGroup = [&](int version, QCheckBox *&check, QRadioButton *&edit, QRadioButton *&copy,
                        QRadioButton *&del) {
        const QString v = QString::number(version);
        const QString other = QString::number(3 - version);
        auto *group = new QGroupBox(QStringLiteral("ID3v%1 Tagging...").arg(v), page);
        group->setObjectName(QStringLiteral("frameID3V%1").arg(v));
        auto *grid = new QGridLayout(group);
        grid->setContentsMargins(Twips(120), Twips(60), Twips(120), Twips(90));
        grid->setHorizontalSpacing(Twips(150));
        grid->setVerticalSpacing(Twips(15));
        check = new QCheckBox(QStringLiteral("Include ID3v%1").arg(v), group);
        check->setObjectName(QStringLiteral("chkID3V%1").arg(v));
        check->setToolTip(QStringLiteral("If this is unchecked the ID3v%1 tag will not be processed.").arg(v));
        check->setChecked(true);
        edit = new QRadioButton(QStringLiteral("Specify/Modify Data..."), group);
        edit->setObjectName(QStringLiteral("optEDITID3V%1").arg(v));
        edit->setChecked(true);
        copy = new QRadioButton(QStringLiteral("Copy from ID3v%1 Data...").arg(other), group);
        copy->setObjectName(QStringLiteral("optCOPYTOID3V%1").arg(v));
        del = new QRadioButton(QStringLiteral("Remove Tag..."), group);
        del->setObjectName(QStringLiteral("optDELID3V%1").arg(v));
        del->setToolTip(QStringLiteral("Removes the ID3v%1 Tag.").arg(v));
        // The check box on the left, its three choices stacked beside it.
        grid->addWidget(check, 0, 0, Qt::AlignTop);
        grid->addWidget(edit, 0, 1);
        grid->addWidget(copy, 1, 1);
        grid->addWidget(del, 2, 1);
        grid->setColumnMinimumWidth(0, Twips(1800));
        grid->setColumnStretch(1, 1);
        layout->addWidget(group);
    };
    addGroup(1, chkID3V1, optEDITID3V1, optCOPYTOID3V1, optDELID3V1);
    addGroup(2, chkID3V2, optEDITID3V2, optCOPYTOID3V2, optDELID3V2);
    layout->addStretch(1);
    // stateChanged, not clicked: a script load that sets the box runs the rule too.
    connect(chkID3V1, &QCheckBox::stateChanged, this, &frmWizard::chkID3V1_Click);
    connect(chkID3V2, &QCheckBox::stateChanged, this, &frmWizard::chkID3V2_Click);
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
    bigFont.setPointSizeF(bigFont.pointSizeF() * 2);
    bigFont.setBold(true);
    big->setFont(bigFont);
    big->setStyleSheet(QStringLiteral("color: #2a9d8f;"));
    headRow->addWidget(big, 0, Qt::AlignBottom);
    layout->addLayout(headRow);
    layout->addWidget(NewText(QStringLiteral("Choose a Macro to insert and/or user text. Advanced users may type the "
                                             "macro manually from the parameter list."), page));

    const QString p = QStringLiteral("ID3v%1").arg(v);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(Twips(90));
    grid->setVerticalSpacing(Twips(45));
    const int buttonWidth = Twips(450);

    auto label = [&](const QString &text, int row) {
        auto *l = new QLabel(text, page);
        grid->addWidget(l, row, 0);
    };
    label(QStringLiteral("Macros:"), 0);
    MACROLIST[i] = new QComboBox(page);
    MACROLIST[i]->setObjectName(p + QStringLiteral("MACROLIST"));
    MACROLIST[i]->setEditable(false);
    MACROLIST[i]->setMaxVisibleItems(16);
    grid->addWidget(MACROLIST[i], 0, 1);
    auto *parsHelp = new QToolButton(page);
    parsHelp->setObjectName(QStringLiteral("cmdPARSHELP%1").arg(v));
    parsHelp->setToolTip(QStringLiteral("View the macro list."));
    parsHelp->setIcon(QIcon(HelpButtonPicture(32)));
    parsHelp->setIconSize(QSize(Twips(240), Twips(240)));
    parsHelp->setFixedWidth(buttonWidth);
    parsHelp->setAutoRaise(false);
    grid->addWidget(parsHelp, 0, 2);
    connect(parsHelp, &QToolButton::clicked, this,
            version == 1 ? &frmWizard::cmdPARSHELP1_Click : &frmWizard::cmdPARSHELP2_Click);

    auto field = [&](const QString &caption, const QString &role, QLineEdit *&edit, int row, bool tip,
                     void (frmWizard::*handler)()) {
        label(caption, row);
        edit = new QLineEdit(page);
        edit->setObjectName(p + role);
        edit->setMaxLength(std::numeric_limits<int>::max());
        grid->addWidget(edit, row, 1);
        auto *insert = NewButton(QStringLiteral("cmd%1ADD%2MACRO").arg(p, role), QStringLiteral("<<"),
                                 tip ? QStringLiteral("Insert macro into field.") : QString(), page);
        insert->setFixedWidth(buttonWidth);
        grid->addWidget(insert, row, 2);
        connect(insert, &QPushButton::clicked, this, handler);
    };
    const bool one = version == 1;
    field(QStringLiteral("Track:"), QStringLiteral("TRACK"), TRACK[i], 1, true,
          one ? &frmWizard::cmdID3v1ADDTRACKMACRO_Click : &frmWizard::cmdID3v2ADDTRACKMACRO_Click);
    field(QStringLiteral("Title:"), QStringLiteral("TITLE"), TITLE[i], 2, true,
          one ? &frmWizard::cmdID3v1ADDTITLEMACRO_Click : &frmWizard::cmdID3v2ADDTITLEMACRO_Click);
    field(QStringLiteral("Artist:"), QStringLiteral("ARTIST"), ARTIST[i], 3, true,
          one ? &frmWizard::cmdID3v1ADDARTISTMACRO_Click : &frmWizard::cmdID3v2ADDARTISTMACRO_Click);
    // The ID3v1 Album button has no tool tip in the original layout; the ID3v2 one has.
    field(QStringLiteral("Album:"), QStringLiteral("ALBUM"), ALBUM[i], 4, !one,
          one ? &frmWizard::cmdID3v1ADDALBUMMACRO_Click : &frmWizard::cmdID3v2ADDALBUMMACRO_Click);

    // Last row: genre, then year with its insert button.
    label(QStringLiteral("Genre:"), 5);
    auto *lastRow = new QHBoxLayout;
    lastRow->setSpacing(Twips(90));
    GENRE[i] = new QComboBox(page);
    GENRE[i]->setObjectName(p + QStringLiteral("GENRE"));
    GENRE[i]->setEditable(false);
    GENRE[i]->setMaxVisibleItems(16);
    lastRow->addWidget(GENRE[i], 3);
    lastRow->addWidget(new QLabel(QStringLiteral("Year:"), page));
    YEAR[i] = new QLineEdit(page);
    YEAR[i]->setObjectName(p + QStringLiteral("YEAR"));
    YEAR[i]->setMaxLength(std::numeric_limits<int>::max());
    lastRow->addWidget(YEAR[i], 2);
    grid->addLayout(lastRow, 5, 1);
    auto *yearInsert = NewButton(QStringLiteral("cmd%1ADDYEARMACRO").arg(p), QStringLiteral("<<"),
                                 QStringLiteral("Insert macro into field."), page);
    yearInsert->setFixedWidth(buttonWidth);
    grid->addWidget(yearInsert, 5, 2);
    connect(yearInsert, &QPushButton::clicked, this,
            one ? &frmWizard::cmdID3v1ADDYEARMACRO_Click : &frmWizard::cmdID3v2ADDYEARMACRO_Click);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
    return page;
}

QWidget *frmWizard::BuildSummaryPage()
{
    QWidget *page = NewPage(QStringLiteral("frameStep3"), QStringLiteral("Mass-tagging Summary..."));
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    auto *label22 = NewText(QStringLiteral("Below is a summary of the operation..."), page);
    label22->setObjectName(QStringLiteral("Label22"));
    layout->addWidget(label22);
    lstMASSTAGGSUMMARY = new QListWidget(page);
    lstMASSTAGGSUMMARY->setObjectName(QStringLiteral("lstMASSTAGGSUMMARY"));
    lstMASSTAGGSUMMARY->setSortingEnabled(false);
    lstMASSTAGGSUMMARY->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(lstMASSTAGGSUMMARY, 1);
    auto *label21 = NewText(QStringLiteral("Please choose an option below or click back to make changes..."), page);
    label21->setObjectName(QStringLiteral("Label21"));
    layout->addWidget(label21);
    auto *row = new QHBoxLayout;
    optTESTPROCESS = new QRadioButton(QStringLiteral("Test the process..."), page);
    optTESTPROCESS->setObjectName(QStringLiteral("optTESTPROCESS"));
    optTESTPROCESS->setToolTip(QStringLiteral("Test the tagging process. [recommended]"));
    optTESTPROCESS->setChecked(true);
    optCONTPROCESS = new QRadioButton(QStringLiteral("Proceed without testing..."), page);
    optCONTPROCESS->setObjectName(QStringLiteral("optCONTPROCESS"));
    optCONTPROCESS->setToolTip(QStringLiteral("Skip the test. NOT recommended"));
    row->addWidget(optTESTPROCESS);
    row->addSpacing(Twips(300));
    row->addWidget(optCONTPROCESS);
    row->addStretch(1);
    layout->addLayout(row);
    return page;
}

QWidget *frmWizard::BuildReportPage()
{
    QWidget *page = NewPage(QStringLiteral("frameStep4"), QStringLiteral("Mass-tagging Test report..."));
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    treeTEST = new QTreeView(page);
    treeTEST->setObjectName(QStringLiteral("treeTEST"));
    treeTEST->setToolTip(QStringLiteral("Click + to expand tags on current item."));
    treeTEST->setHeaderHidden(true);
    treeTEST->setUniformRowHeights(true);
    treeTEST->setModel(&m_session.report);
    layout->addWidget(treeTEST, 1);
    return page;
}

QWidget *frmWizard::BuildReadyPage()
{
    QWidget *page = NewPage(QStringLiteral("frameStep5"), QStringLiteral("Ready to process..."));
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    layout->addWidget(NewText(QStringLiteral(
        "The Wizard now has all the required information to proceed with the tagging process. If you wish to "
        "review any settings please click \"<<Back\" and the Wizard will re-test the configuration. Click "
        "\"Next>>\" to start tagging..."), page));

    auto *group = new QGroupBox(QStringLiteral("File Writing Options..."), page);
    group->setObjectName(QStringLiteral("frameWRITEOPTIONS"));
    auto *options = new QVBoxLayout(group);
    options->setContentsMargins(Twips(120), Twips(60), Twips(120), Twips(90));
    options->setSpacing(Twips(30));
    chkCLRREADONLY = new QCheckBox(QStringLiteral("Clear read-only before writing"), group);
    chkCLRREADONLY->setObjectName(QStringLiteral("chkCLRREADONLY"));
    chkCLRREADONLY->setToolTip(QStringLiteral("Make read-only files writable so their tags can be written."));
    chkRSTREADONLY = new QCheckBox(QStringLiteral("Make read-only after writing"), group);
    chkRSTREADONLY->setObjectName(QStringLiteral("chkRSTREADONLY"));
    chkRSTREADONLY->setToolTip(QStringLiteral("Leave every processed file read-only."));
    // On this system the archive flag only means "writable"; it is applied last.
    chkRSTARCHIVE = new QCheckBox(QStringLiteral("Make writable (archive) after writing"), group);
    chkRSTARCHIVE->setObjectName(QStringLiteral("chkRSTARCHIVE"));
    chkRSTARCHIVE->setToolTip(
        QStringLiteral("Leave every processed file writable, also when it is to be made read-only."));
    options->addWidget(chkCLRREADONLY);
    options->addWidget(chkRSTREADONLY);
    options->addWidget(chkRSTARCHIVE);
    layout->addWidget(group);
    layout->addStretch(1);

    auto *scriptRow = new QHBoxLayout;
    scriptRow->setSpacing(Twips(150));
    auto *save = NewButton(QStringLiteral("cmdSAVESCRIPT"), QStringLiteral("Save Script"),
                           QStringLiteral("Save the tagging setup to a file."), page);
    save->setFixedWidth(Twips(1300));
    scriptRow->addWidget(save, 0, Qt::AlignTop);
    scriptRow->addWidget(
        NewText(QStringLiteral("Click here to save settings made in the Wizard for another session... "), page), 1);
    layout->addLayout(scriptRow);
    connect(save, &QPushButton::clicked, this, &frmWizard::cmdSAVESCRIPT_Click);
    return page;
}

QWidget *frmWizard::BuildCompletePage()
{
    QWidget *page = NewPage(QStringLiteral("frameStep6"), QStringLiteral("Wizard complete..."));
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    auto *row = new QHBoxLayout;
    row->setSpacing(Twips(180));
    auto *picture = new QLabel(page);
    picture->setObjectName(QStringLiteral("imgCOMPLETE"));
    picture->setPixmap(SidePicture(QSize(Twips(1350), Twips(2400)), true, devicePixelRatioF()));
    row->addWidget(picture, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(Twips(120));
    texts->addWidget(NewText(QStringLiteral(
        "The tagging process is complete. Please verify the process before closing this application or clicking "
        "\"Next>>\". The process can only be \"Undone\" at this point."), page));
    texts->addWidget(NewText(QStringLiteral("Click \"Next>>\" to re-start the Wizard or \"Close\" to exit..."), page));
    auto *warning = NewText(
        QStringLiteral("Do not close this Window until you are sure the tags have been modified properly."), page);
    QFont bold = warning->font();
    bold.setBold(true);
    warning->setFont(bold);
    texts->addWidget(warning);
    texts->addStretch(1);
    auto *undo = NewButton(QStringLiteral("cmdPROCESSUNDO"), QStringLiteral("Undo"),
                           QStringLiteral("Restore the tags as they were before processing."), page);
    undo->setFixedWidth(Twips(1300));
    texts->addWidget(undo, 0, Qt::AlignLeft);
    connect(undo, &QPushButton::clicked, this, &frmWizard::cmdPROCESSUNDO_Click);
    row->addLayout(texts, 1);
    layout->addLayout(row, 1);
    return page;
}

// ---------------------------------------------------------------------------------------
// Start-up

void frmWizard::Form_Load()
{
    IgnoreFailure([this] { WritePluginEntry(); });
    IgnoreFailure([this] { setWindowTitle(WindowCaption()); });
    IgnoreFailure([this] { LayPages(); });
    IgnoreFailure([this] { resize(Twips(6400), Twips(5300)); });
    IgnoreFailure([this] { m_session.patternList.append(QStringLiteral("*.mp3")); });
    IgnoreFailure([this] { BuildMacroCatalogue(m_session.catalogue); });
    IgnoreFailure([this] { FillGenreLists(); });
    IgnoreFailure([this] {
        for (const QString &description : std::as_const(m_session.catalogue.Descriptions)) {
            MACROLIST[0]->addItem(description);
            MACROLIST[1]->addItem(description);
        }
        MACROLIST[0]->setCurrentIndex(0);
        MACROLIST[1]->setCurrentIndex(0);
    });
    CurStep = StateStart;
    if (!m_env.argumentText.isEmpty()) {
        if (m_env.argumentText == QLatin1String("-register")) {
            IgnoreFailure([this] { WritePluginEntry(); });
            m_registerOnly = true;
            return;
        }
        m_timer1->start();
    }
    NextStep();
}

void frmWizard::WritePluginEntry()
{
    orv::WritePluginEntry(m_env.pluginSettingsPath, m_env.programFolder);
}

void frmWizard::LayPages()
{
    const QRect r = frameStep[0]->geometry();
    for (int i = 1; i < 7; ++i)
        frameStep[i]->setGeometry(r);
    frameID3V1EDIT->setGeometry(r);
    frameID3V2EDIT->setGeometry(r);
}

void frmWizard::FillGenreLists()
{
    const QString all = GenreList();
    const QStringList pieces = all.isEmpty() ? QStringList() : all.split(QLatin1Char('|'));
    for (QComboBox *list : GENRE)
        list->addItem(QString());
    for (QComboBox *list : GENRE)
        list->addItem(QStringLiteral("%fclear"));
    for (const QString &piece : pieces) {
        GENRE[0]->addItem(piece);
        GENRE[1]->addItem(piece);
    }
    GENRE[0]->setCurrentIndex(0);
    GENRE[1]->setCurrentIndex(0);
}

void frmWizard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_sized)
        return;
    m_sized = true;
    // The size is the outer size, frame included, when the window system tells us the frame.
    const QSize frame = frameGeometry().size() - geometry().size();
    setFixedSize(Twips(6400) - frame.width(), Twips(5300) - frame.height());
}

void frmWizard::Timer1_Timer()
{
    m_timer1->stop();
    const QString path = m_env.argumentText;
    struct stat st {};
    if (FileExists(path) && StatPath(path, st) && S_ISREG(st.st_mode) && st.st_size > 0) {
        if (LoadPlaylist(path, true))
            CurStep = StateFiles;
    }
}

void frmWizard::cmdCLOSE_Click()
{
    m_progress->setCaption(QStringLiteral("Closing...Please Wait..."));
    m_progress->show();
    m_progress->setRange(1, 300);
    for (int v = 1; v <= 300; ++v)
        m_progress->setValue(v);
    m_progress->hide();
    m_ending = true;
    close();
    emit programEnded();
}

void frmWizard::closeEvent(QCloseEvent *event)
{
    // Closing through the frame ends the program just the same; nothing is kept.
    m_status->hide();
    event->accept();
    if (!m_ending) {
        m_ending = true;
        emit programEnded();
    }
}

// ---------------------------------------------------------------------------------------
// Flow

bool frmWizard::V1NewData() const
{
    return chkID3V1->checkState() == Qt::Checked && optEDITID3V1->isChecked();
}

bool frmWizard::V2NewData() const
{
    return chkID3V2->checkState() == Qt::Checked && optEDITID3V2->isChecked();
}

bool frmWizard::NoTagIncluded() const
{
    return chkID3V1->checkState() == Qt::Unchecked && chkID3V2->checkState() == Qt::Unchecked;
}

bool frmWizard::TestChosen() const
{
    return optTESTPROCESS->isChecked();
}

void frmWizard::ShowStep(int page)
{
    for (QWidget *frame : frameStep)
        frame->hide();
    frameID3V1EDIT->hide();
    frameID3V2EDIT->hide();
    if (page >= 1 && page <= 7)
        frameStep[page - 1]->show();
    else if (page == 11)
        frameID3V1EDIT->show();
    else if (page == 12)
        frameID3V2EDIT->show();
}

void frmWizard::cmdNEXT_Click()
{
    NextStep();
}

void frmWizard::cmdPREV_Click()
{
    PreviousStep();
}

void frmWizard::NextStep()
{
    if (!AllFilesExist(m_session.fileList, *m_progress)) {
        m_prompts.message(QStringLiteral("The program has detected that a file has been\r\n"
                                         "Renamed, Deleted or Moved. The Wizard cannot \r\n"
                                         "continue until all files in the list are correctly located..."),
                          MessageIcon::Critical, MessageButtons::Ok);
        ClearList(m_session.fileList);
        CurStep = StateWelcome;
    }
    // Each rule sees the value the one before it left, so a rule that only changes
    // CurStep hands the press on to the later rules.
    if (CurStep == StateStart) {
        ShowStep(1);
        CurStep = StateWelcome;
        cmdPREV->setEnabled(false);
        return;
    }
    if (CurStep == StateWelcome) {
        ShowStep(2);
        CurStep = StateFiles;
        cmdPREV->setEnabled(true);
        if (m_session.fileList.isEmpty())
            cmdNEXT->setEnabled(false);
        return;
    }
    if (CurStep == StateFiles) {
        cmdPREV->setEnabled(true);
        ShowStep(3);
        CurStep = StateTagOptions;
        return;
    }
    if (CurStep == StateTagOptions) {
        if (NoTagIncluded())
            CurStep = StateV2Page;
        if (CurStep == StateTagOptions)
            CurStep = V1NewData() ? StateToV1Page : StateV1Page;
    }
    if (CurStep == StateToV1Page) {
        ShowStep(11);
        CurStep = StateV1Page;
        return;
    }
    if (CurStep == StateV1Page)
        CurStep = V2NewData() ? StateToV2Page : StateV2Page;
    if (CurStep == StateToV2Page) {
        ShowStep(12);
        CurStep = StateV2Page;
        return;
    }
    if (CurStep == StateV2Page) {
        ShowStep(4);
        BuildJobSettings();
        CurStep = StateSummary;
        return;
    }
    if (CurStep == StateSummary) {
        if (TestChosen()) {
            RunTest();
            CurStep = StateToReport;
        } else {
            CurStep = StateReport;
        }
    }
    if (CurStep == StateToReport) {
        ShowStep(5);
        CurStep = StateReport;
        return;
    }
    if (CurStep == StateReport) {
        ShowStep(6);
        CurStep = StateReady;
        return;
    }
    if (CurStep == StateReady) {
        ConfirmAndProcess();
        return;
    }
    if (CurStep == StateComplete) {
        ShowStep(1);
        CurStep = StateWelcome;
        return;
    }
}

void frmWizard::ConfirmAndProcess()
{
    const QString text = m_session.fileList.size() > 50
        ? QStringLiteral("WARNING: You are about to modify the tags of a large number of MP3 files. Are you sure "
                         "you want to proceed?")
        : QStringLiteral("WARNING: You are about to modify the tags of all the specified MP3 files. Are you sure "
                         "you want to proceed?");
    if (m_prompts.message(text, MessageIcon::None, MessageButtons::YesNoCancel) != MessageAnswer::Yes)
        return;
    cmdPREV->setEnabled(false);
    ReadWritingOptions();
    RunProcess();
    ShowStep(7);
    CurStep = StateComplete;
}

void frmWizard::PreviousStep()
{
    switch (CurStep) {
    case StateFiles:
        ShowStep(1);
        CurStep = StateWelcome;
        cmdPREV->setEnabled(false);
        cmdNEXT->setEnabled(true);
        break;
    case StateTagOptions:
        ShowStep(2);
        CurStep = StateFiles;
        break;
    case StateV1Page:
        ShowStep(3);
        CurStep = StateTagOptions;
        break;
    case StateV2Page:
        if (V1NewData()) {
            ShowStep(11);
            CurStep = StateV1Page;
        } else {
            ShowStep(3);
            CurStep = StateTagOptions;
        }
        break;
    case StateSummary:
        if (V2NewData()) {
            ShowStep(12);
            CurStep = StateV2Page;
        } else if (V1NewData()) {
            ShowStep(11);
            CurStep = StateV1Page;
        } else {
            ShowStep(3);
            CurStep = StateTagOptions;
        }
        break;
    case StateReport:
        ShowStep(4);
        CurStep = StateSummary;
        break;
    case StateReady:
        if (TestChosen()) {
            ShowStep(5);
            CurStep = StateReport;
        } else {
            ShowStep(4);
            CurStep = StateSummary;
        }
        break;
    default:
        break;
    }
}

JobOptions frmWizard::ReadJobOptions() const
{
    JobOptions o;
    o.includeV1 = chkID3V1->checkState() == Qt::Checked;
    o.editV1 = optEDITID3V1->isChecked();
    o.copyV1 = optCOPYTOID3V1->isChecked();
    o.removeV1 = optDELID3V1->isChecked();
    o.includeV2 = chkID3V2->checkState() == Qt::Checked;
    o.editV2 = optEDITID3V2->isChecked();
    o.copyV2 = optCOPYTOID3V2->isChecked();
    o.removeV2 = optDELID3V2->isChecked();
    o.v1Track = TRACK[0]->text();
    o.v1Title = TITLE[0]->text();
    o.v1Artist = ARTIST[0]->text();
    o.v1Album = ALBUM[0]->text();
    o.v1Year = YEAR[0]->text();
    o.v1Genre = qMax(0, GENRE[0]->currentIndex());
    o.v2Track = TRACK[1]->text();
    o.v2Title = TITLE[1]->text();
    o.v2Artist = ARTIST[1]->text();
    o.v2Album = ALBUM[1]->text();
    o.v2Year = YEAR[1]->text();
    o.v2Genre = qMax(0, GENRE[1]->currentIndex());
    o.testProcess = optTESTPROCESS->isChecked();
    o.proceedWithoutTest = optCONTPROCESS->isChecked();
    o.clearReadOnly = chkCLRREADONLY->checkState() == Qt::Checked;
    o.resetReadOnly = chkRSTREADONLY->checkState() == Qt::Checked;
    o.resetArchive = chkRSTARCHIVE->checkState() == Qt::Checked;
    return o;
}

void frmWizard::BuildJobSettings()
{
    // The same routine as the command line's summary, so both say the same.
    const JobSummary summary = orv::BuildJobSettings(ReadJobOptions());
    lstMASSTAGGSUMMARY->clear();
    m_session.JobSettings = summary.settings;
    lstMASSTAGGSUMMARY->addItems(summary.lines);
}

void frmWizard::ReadWritingOptions()
{
    m_session.ClearReadOnly = chkCLRREADONLY->checkState() == Qt::Checked;
    m_session.ResetReadOnly = chkRSTREADONLY->checkState() == Qt::Checked;
    m_session.ResetArchive = chkRSTARCHIVE->checkState() == Qt::Checked;
}

void frmWizard::RunTest()
{
    ProcessRun(m_session, false, m_prompts, *m_progress);
}

void frmWizard::RunProcess()
{
    ProcessRun(m_session, true, m_prompts, *m_progress);
}

// ---------------------------------------------------------------------------------------
// Completion page

void frmWizard::RollBack()
{
    orv::RollBack(m_session, m_prompts, *m_progress);
}

void frmWizard::cmdPROCESSUNDO_Click()
{
    RollBack();
}

// ---------------------------------------------------------------------------------------
// Scripts

namespace {

const QString ScriptFilter = QStringLiteral("Orvantis Script (*.ovs)");
const QString ScriptSuffix = QStringLiteral("ovs");

void SetCheck(QCheckBox *box, bool on)
{
    box->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Clearing an option clears only that one, so a group may end with none selected;
// an exclusive radio button cannot be cleared on its own otherwise.
void SetOption(QRadioButton *option, bool on)
{
    if (on) {
        option->setChecked(true);
    } else if (option->isChecked()) {
        option->setAutoExclusive(false);
        option->setChecked(false);
        option->setAutoExclusive(true);
    }
}

// Anything at all at the path, a dangling link or a hidden name included.
bool AnythingAt(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString frmWizard::scriptDialogStart() const
{
    const QFileInfo folder(m_env.programFolder);
    const QString start = folder.isDir() && folder.isWritable() ? folder.absoluteFilePath() : QDir::homePath();
    return QDir(start).filePath(QStringLiteral("*.ovs"));
}

void frmWizard::SetJobOptions(const JobOptions &o)
{
    SetCheck(chkID3V1, o.includeV1);
    SetCheck(chkID3V2, o.includeV2);
    SetCheck(chkCLRREADONLY, o.clearReadOnly);
    SetCheck(chkRSTARCHIVE, o.resetArchive);
    SetCheck(chkRSTREADONLY, o.resetReadOnly);
    SetOption(optEDITID3V1, o.editV1);
    SetOption(optEDITID3V2, o.editV2);
    SetOption(optDELID3V1, o.removeV1);
    SetOption(optDELID3V2, o.removeV2);
    SetOption(optCOPYTOID3V1, o.copyV1);
    SetOption(optCOPYTOID3V2, o.copyV2);
    SetOption(optTESTPROCESS, o.testProcess);
    SetOption(optCONTPROCESS, o.proceedWithoutTest);
    TITLE[0]->setText(o.v1Title);
    ARTIST[0]->setText(o.v1Artist);
    ALBUM[0]->setText(o.v1Album);
    YEAR[0]->setText(o.v1Year);
    TRACK[0]->setText(o.v1Track);
    GENRE[0]->setCurrentIndex(o.v1Genre);
    TITLE[1]->setText(o.v2Title);
    ARTIST[1]->setText(o.v2Artist);
    ALBUM[1]->setText(o.v2Album);
    YEAR[1]->setText(o.v2Year);
    TRACK[1]->setText(o.v2Track);
    GENRE[1]->setCurrentIndex(o.v2Genre);
}

bool frmWizard::SaveScript(const QString &path)
{
    ScriptRecord record = ToScriptRecord(ReadJobOptions());
    return WriteScriptFile(path, record);
}

bool frmWizard::LoadScript(const QString &path)
{
    ScriptRecord record;
    if (!ReadScriptFile(path, record))
        return false;
    // A genre position the lists do not have stops the load there: the settings before it
    // are taken, the rest keep what the controls hold now.
    JobOptions options = ReadJobOptions();
    const bool complete = ApplyScriptRecord(record, options);
    SetJobOptions(options);
    return complete;
}

void frmWizard::cmdLOADSCRIPT_Click()
{
    const QString path =
        m_dialogs.openFile(this, QStringLiteral("Load Script"), ScriptFilter, ScriptSuffix, scriptDialogStart());
    if (path.isEmpty())
        return;
    if (LoadScript(path))
        m_prompts.message(QStringLiteral("The Script was loaded successfully.   "), MessageIcon::Information,
                          MessageButtons::Ok);
    else
        m_prompts.message(QStringLiteral("An error occured reading the script.   "), MessageIcon::Critical,
                          MessageButtons::Ok);
}

void frmWizard::cmdSAVESCRIPT_Click()
{
    const QString path =
        m_dialogs.saveFile(this, QStringLiteral("Save Script"), ScriptFilter, ScriptSuffix, scriptDialogStart());
    if (path.isEmpty())
        return;
    if (AnythingAt(path)
        && m_prompts.message(QStringLiteral("The Script '") + FileNameOf(path)
                                 + QStringLiteral("' already exists. Do you want to replace it?"),
                             MessageIcon::None, MessageButtons::YesNoCancel)
               != MessageAnswer::Yes)
        return;
    if (SaveScript(path))
        m_prompts.message(QStringLiteral("The Script was saved successfully.   "), MessageIcon::Information,
                          MessageButtons::Ok);
    else
        m_prompts.message(QStringLiteral("An error occured writing the script.   "), MessageIcon::Critical,
                          MessageButtons::Ok);
}

// ---------------------------------------------------------------------------------------
// File page

void frmWizard::cmdLOADDIR_Click()
{
    // The wait pointer covers the walk, not the chooser the user is still working in.
    const QString folder = m_dialogs.chooseFolder(this, QStringLiteral("Select Folder..."), QDir::currentPath());
    m_progress->setBusy(true);
    if (folder.isEmpty())
        cmdNEXT->setEnabled(false);
    else
        cmdNEXT->setEnabled(
            LoadFolder(folder, m_session.patternList, m_session.fileList, m_prompts, *m_progress));
    m_progress->setBusy(false);
}

void frmWizard::cmdLOADM3U_Click()
{
    const QString path = m_dialogs.openFile(this, QStringLiteral("Load an M3U file..."),
                                            QStringLiteral("M3U Playlist Files (*.m3u)"), QStringLiteral("m3u"),
                                            QDir::currentPath() + QStringLiteral("/*.m3u"));
    m_progress->setBusy(true);
    if (path.isEmpty() || !LoadPlaylist(path, true))
        cmdNEXT->setEnabled(false);
    m_progress->setBusy(false);
}

bool frmWizard::LoadPlaylist(const QString &path, bool announce)
{
    const bool loaded =
        orv::LoadPlaylist(path, announce, m_session.patternList, m_session.fileList, m_prompts, *m_progress);
    if (loaded)
        cmdNEXT->setEnabled(true);
    return loaded;
}

void frmWizard::cmdVIEWLIST_Click()
{
    m_progress->setBusy(true);
    FileListWindow viewer(this);
    viewer.fill(m_session.fileList);
    m_progress->setBusy(false);
    m_dialogs.showModal(viewer);
}

// ---------------------------------------------------------------------------------------
// Tag option pages

void frmWizard::chkID3V1_Click()
{
    const bool on = chkID3V1->checkState() == Qt::Checked;
    for (QRadioButton *option : {optEDITID3V1, optCOPYTOID3V1, optDELID3V1})
        option->setEnabled(on);
}

void frmWizard::chkID3V2_Click()
{
    const bool on = chkID3V2->checkState() == Qt::Checked;
    for (QRadioButton *option : {optEDITID3V2, optCOPYTOID3V2, optDELID3V2})
        option->setEnabled(on);
}

void frmWizard::InsertMacro(QComboBox *macroList, QLineEdit *target, bool replace, bool numericRule)
{
    const int position = macroList->currentIndex() + 1;
    if (position < 1 || position > m_session.catalogue.Codes.size())
        return; // nothing to insert
    if (numericRule && !IsNumericMacro(position)) {
        m_prompts.message(RefusalText, MessageIcon::Information, MessageButtons::Ok);
        return;
    }
    const QString code = m_session.catalogue.Codes.at(position - 1);
    target->setText(replace ? code : target->text() + code);
}

void frmWizard::cmdID3v1ADDTITLEMACRO_Click() { InsertMacro(MACROLIST[0], TITLE[0], false, false); }
void frmWizard::cmdID3v1ADDARTISTMACRO_Click() { InsertMacro(MACROLIST[0], ARTIST[0], false, false); }
void frmWizard::cmdID3v1ADDALBUMMACRO_Click() { InsertMacro(MACROLIST[0], ALBUM[0], false, false); }
void frmWizard::cmdID3v1ADDTRACKMACRO_Click() { InsertMacro(MACROLIST[0], TRACK[0], true, true); }
void frmWizard::cmdID3v1ADDYEARMACRO_Click() { InsertMacro(MACROLIST[0], YEAR[0], true, true); }
void frmWizard::cmdID3v2ADDTITLEMACRO_Click() { InsertMacro(MACROLIST[1], TITLE[1], false, false); }
void frmWizard::cmdID3v2ADDARTISTMACRO_Click() { InsertMacro(MACROLIST[1], ARTIST[1], false, false); }
void frmWizard::cmdID3v2ADDALBUMMACRO_Click() { InsertMacro(MACROLIST[1], ALBUM[1], false, false); }
void frmWizard::cmdID3v2ADDTRACKMACRO_Click() { InsertMacro(MACROLIST[1], TRACK[1], true, true); }
// The ID3v2 year takes any macro: an ID3v2 year frame is free text.
void frmWizard::cmdID3v2ADDYEARMACRO_Click() { InsertMacro(MACROLIST[1], YEAR[1], true, false); }

// ---------------------------------------------------------------------------------------
// Help and About

QString frmWizard::helpDocumentPath() const
{
    return HelpDocumentPath(m_env.programFolder);
}

QString frmWizard::PageHelpAnchor(int curStep)
{
    // The two field pages share one section.
    return QString::number(curStep == StateV2Page ? StateV1Page : curStep);
}

void frmWizard::OpenHelp(const QString &anchor, bool aboutFallback)
{
    const QString path = helpDocumentPath();
    if (!FileExists(path)) {
        if (aboutFallback)
            m_prompts.message(AppTitle() + QStringLiteral(" Mass-tagging Wizard v%1.%2 build: %3")
                                               .arg(VersionMajor)
                                               .arg(VersionMinor)
                                               .arg(VersionRevision),
                              MessageIcon::Information, MessageButtons::Ok);
        else
            m_prompts.message(
                QStringLiteral("The help file resource was not found, please re-install this application.  "),
                MessageIcon::Critical, MessageButtons::Ok);
        return;
    }
    HelpWindow help(this);
    QUrl address = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    address.setFragment(anchor);
    help.open(address);
    m_dialogs.showModal(help);
}

void frmWizard::cmdHELP_Click()
{
    OpenHelp(PageHelpAnchor(CurStep), false);
}

void frmWizard::cmdABOUT_Click()
{
    OpenHelp(QStringLiteral("about"), true);
}

void frmWizard::cmdPARSHELP1_Click()
{
    OpenHelp(QStringLiteral("parameter"), false);
}

void frmWizard::cmdPARSHELP2_Click()
{
    cmdPARSHELP1_Click();
}

} // namespace orv
