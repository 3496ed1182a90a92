#include "app/Wizard.h"
#include "app/CompletePage.h"
#include "app/WelcomePage.h"
#include "app/FilesPage.h"
#include "app/ReadyPage.h"
#include "app/SummaryPage.h"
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
    m_header = header;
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
    for (QPushButton *b : {cmdHELP, cmdABOUT, cmdPREV, cmdNEXT, cmdCLOSE})
        b->setMinimumWidth(Twips(1110));
    // Drawn as the default button; Return presses it (see the constructor).
    cmdNEXT->setDefault(true);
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

    // The pages are laid on the area by hand, so the area asks for the room the largest
    // of them needs.
    QSize least;
    for (QWidget *page : frameStep)
        least = least.expandedTo(page->minimumSizeHint());
    for (QWidget *page : {frameID3V1EDIT, frameID3V2EDIT})
        least = least.expandedTo(page->minimumSizeHint());
    m_pageArea->setMinimumSize(least);
}

QWidget *frmWizard::BuildWelcomePage()
{
    QWidget *page = NewPage(QStringLiteral("frameStep0"), QStringLiteral("Welcome to the Orvantis Wizard..."));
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
        check = new QCheckBox(QStringLiteral("Include ID3v&%1").arg(v), group);
        check->setObjectName(QStringLiteral("chkID3V%1").arg(v));
        check->setToolTip(QStringLiteral("If this is unchecked the ID3v%1 tag will not be processed.").arg(v));
        check->setChecked(true);
        // Access keys that differ between the two groups and from the footer's.
        const bool one = version == 1;
        edit = new QRadioButton(one ? QStringLiteral("&Specify/Modify Data...") : QStringLiteral("Spec&ify/Modify Data..."),
                                group);
        edit->setObjectName(QStringLiteral("optEDITID3V%1").arg(v));
        edit->setChecked(true);
        copy = new QRadioButton((one ? QStringLiteral("C&opy from ID3v%1 Data...") : QStringLiteral("Copy from ID3v%1 &Data..."))
                                    .arg(other),
                                group);
        copy->setObjectName(QStringLiteral("optCOPYTOID3V%1").arg(v));
        del = new QRadioButton(one ? QStringLiteral("&Remove Tag...") : QStringLiteral("Remo&ve Tag..."), group);
        del->setObjectName(QStringLiteral("optDELID3V%1").arg(v));
        del->setToolTip(QStringLiteral("Removes the ID3v%1 Tag.").arg(v));
        // The check box on the left, its three choices stacked beside it.
        grid->addWidget(check, 0, 0, Qt::AlignTop);
        grid->addWidget(edit, 0, 1);
        grid->addWidget(copy, 1, 1);
        grid->addWidget(del, 2, 1);
        if (version == 2) {
            // The version a stored tag is written as; a converted tag keeps every frame.
            auto *label = new QLabel(QStringLiteral("&Write as version:"), group);
            cboV2VERSION = new QComboBox(group);
            cboV2VERSION->setObjectName(QStringLiteral("cboV2VERSION"));
            cboV2VERSION->addItems({QStringLiteral("the file's own (2.3 for a new tag)"), QStringLiteral("2.3"),
                                    QStringLiteral("2.4")});
            cboV2VERSION->setToolTip(
                QStringLiteral("The ID3v2 version a stored tag gets. A tag converted to the other version keeps "
                               "every frame."));
            label->setBuddy(cboV2VERSION);
            auto *row = new QHBoxLayout;
            row->addWidget(label);
            row->addWidget(cboV2VERSION, 1);
            grid->addLayout(row, 3, 1);
        }
        grid->setColumnMinimumWidth(0, Twips(1800));
        grid->setColumnStretch(1, 1);
        layout->addWidget(group);
    };
    addGroup(1, chkID3V1, optEDITID3V1, optCOPYTOID3V1, optDELID3V1);
    addGroup(2, chkID3V2, optEDITID3V2, optCOPYTOID3V2, optDELID3V2);
    chkKEEPMTIME = new QCheckBox(QStringLiteral("&Keep each written file's modification time"), page);
    chkKEEPMTIME->setObjectName(QStringLiteral("chkKEEPMTIME"));
    chkKEEPMTIME->setToolTip(QStringLiteral("For players that sort by it. Undo gives back the old time either way."));
    layout->addWidget(chkKEEPMTIME);
    layout->addWidget(BuildRenameGroup(page));
    layout->addStretch(1);
    // stateChanged, not clicked: a script load that sets the box runs the rule too.
    connect(chkID3V1, &QCheckBox::stateChanged, this, &frmWizard::chkID3V1_Click);
    connect(chkID3V2, &QCheckBox::stateChanged, this, &frmWizard::chkID3V2_Click);
    return page;
}

QWidget *frmWizard::BuildRenameGroup(QWidget *page)
{
    // Renames after the tags, below the loaded folder, and how the new names are made safe.
    auto *group = new QGroupBox(QStringLiteral("Renaming Files..."), page);
    group->setObjectName(QStringLiteral("frameRENAME"));
    auto *grid = new QGridLayout(group);
    grid->setContentsMargins(Twips(120), Twips(60), Twips(120), Twips(90));
    grid->setHorizontalSpacing(Twips(150));
    grid->setVerticalSpacing(Twips(45));

    auto *renameLabel = new QLabel(QStringLiteral("R&ename files to:"), group);
    txtRENAME = new QLineEdit(group);
    txtRENAME->setObjectName(QStringLiteral("txtRENAME"));
    txtRENAME->setProperty("besideChoices", true);
    txtRENAME->setPlaceholderText(QStringLiteral("%{artist}/%{album}/%{track} %{title}  (empty: keep the names)"));
    txtRENAME->setToolTip(QStringLiteral(
        "A name template: the new path of each file below the loaded folder, from its tags after the job. "
        "%{artist}, %{title}, %{album}, %{genre}, %{year}, %{track} and %{ext} name values; macros and "
        "modifiers work as in the tag templates; / makes folders. The test shows every new name; names "
        "that collide stop the run before anything is written; Undo gives the old names back."));
    renameLabel->setBuddy(txtRENAME);

    auto *replaceLabel = new QLabel(QStringLiteral("Re&place unsafe characters with:"), group);
    txtRENAMEREPLACE = new QLineEdit(QStringLiteral("_"), group);
    txtRENAMEREPLACE->setObjectName(QStringLiteral("txtRENAMEREPLACE"));
    txtRENAMEREPLACE->setProperty("besideChoices", true);
    txtRENAMEREPLACE->setToolTip(QStringLiteral(
        "The one character that takes the place of each character a name cannot hold on a FAT, NTFS or "
        "network share (/ \\ : * ? \" < > | and control characters). Empty: those characters are left out."));
    txtRENAMEREPLACE->setFixedWidth(txtRENAMEREPLACE->fontMetrics().horizontalAdvance(QStringLiteral("MMM")) + Twips(120));
    replaceLabel->setBuddy(txtRENAMEREPLACE);
    chkRENAMEASCII = new QCheckBox(QStringLiteral("ASCII names on&ly"), group);
    chkRENAMEASCII->setObjectName(QStringLiteral("chkRENAMEASCII"));
    chkRENAMEASCII->setToolTip(QStringLiteral(
        "New names of ASCII characters only: letters lose their accents where they can (\u00e9 \u2192 e, "
        "\u00df \u2192 ss), any other character is replaced."));
    chkRENAMEPLAYLIST = new QCheckBox(QStringLiteral("Write the loaded &M3U anew with the new names"), group);
    chkRENAMEPLAYLIST->setObjectName(QStringLiteral("chkRENAMEPLAYLIST"));
    chkRENAMEPLAYLIST->setToolTip(QStringLiteral(
        "Each entry of the playlist the files were loaded from names the file's new name, written the way "
        "the entry was; Undo gives the playlist its old text back."));

    auto *templateRow = new QHBoxLayout;
    templateRow->addWidget(renameLabel);
    templateRow->addWidget(txtRENAME, 1);
    grid->addLayout(templateRow, 0, 0, 1, 2);
    auto *safeRow = new QHBoxLayout;
    safeRow->addWidget(replaceLabel);
    safeRow->addWidget(txtRENAMEREPLACE);
    safeRow->addSpacing(Twips(300));
    safeRow->addWidget(chkRENAMEASCII);
    safeRow->addStretch(1);
    grid->addLayout(safeRow, 1, 0, 1, 2);
    grid->addWidget(chkRENAMEPLAYLIST, 2, 0, 1, 2);
    // Its row is kept while it is hidden, so loading a playlist never makes the page
    // taller than the room it was given.
    QSizePolicy keep = chkRENAMEPLAYLIST->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    chkRENAMEPLAYLIST->setSizePolicy(keep);
    chkRENAMEPLAYLIST->hide();

    // The options shape new names: without a template they have nothing to do.
    connect(txtRENAME, &QLineEdit::textChanged, this, [this] { UpdateRenameOptions(); });
    UpdateRenameOptions();
    return group;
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

    // Each label takes its field's access key (Alt+T: Title).
    QList<QLabel *> labels;
    auto label = [&](const QString &text, int row) {
        auto *l = new QLabel(text, page);
        grid->addWidget(l, row, 0);
        labels << l;
    };
    label(QStringLiteral("&Macros:"), 0);
    MACROLIST[i] = new QComboBox(page);
    labels.last()->setBuddy(MACROLIST[i]);
    MACROLIST[i]->setObjectName(p + QStringLiteral("MACROLIST"));
    MACROLIST[i]->setEditable(false);
    MACROLIST[i]->setMaxVisibleItems(16);
    grid->addWidget(MACROLIST[i], 0, 1);
    auto *parsHelp = new QToolButton(page);
    parsHelp->setObjectName(QStringLiteral("cmdPARSHELP%1").arg(v));
    parsHelp->setToolTip(QStringLiteral("View the macro list."));
    parsHelp->setIcon(QIcon(HelpButtonPicture(32)));
    parsHelp->setIconSize(QSize(Twips(240), Twips(240)));
    parsHelp->setMinimumWidth(buttonWidth);
    parsHelp->setAutoRaise(false);
    grid->addWidget(parsHelp, 0, 2);
    connect(parsHelp, &QToolButton::clicked, this,
            version == 1 ? &frmWizard::cmdPARSHELP1_Click : &frmWizard::cmdPARSHELP2_Click);

    auto field = [&](const QString &caption, const QString &role, QLineEdit *&edit, int row, bool tip,
                     void (frmWizard::*handler)()) {
        label(caption, row);
        edit = new QLineEdit(page);
        edit->setObjectName(p + role);
        labels.last()->setBuddy(edit);
        edit->setMaxLength(std::numeric_limits<int>::max());
        grid->addWidget(edit, row, 1);
        auto *insert = NewButton(QStringLiteral("cmd%1ADD%2MACRO").arg(p, role), QStringLiteral("<<"),
                                 tip ? QStringLiteral("Insert macro into field.") : QString(), page);
        insert->setMinimumWidth(buttonWidth);
        grid->addWidget(insert, row, 2);
        connect(insert, &QPushButton::clicked, this, handler);
    };
    const bool one = version == 1;
    field(QStringLiteral("Trac&k:"), QStringLiteral("TRACK"), TRACK[i], 1, true,
          one ? &frmWizard::cmdID3v1ADDTRACKMACRO_Click : &frmWizard::cmdID3v2ADDTRACKMACRO_Click);
    field(QStringLiteral("&Title:"), QStringLiteral("TITLE"), TITLE[i], 2, true,
          one ? &frmWizard::cmdID3v1ADDTITLEMACRO_Click : &frmWizard::cmdID3v2ADDTITLEMACRO_Click);
    field(QStringLiteral("A&rtist:"), QStringLiteral("ARTIST"), ARTIST[i], 3, true,
          one ? &frmWizard::cmdID3v1ADDARTISTMACRO_Click : &frmWizard::cmdID3v2ADDARTISTMACRO_Click);
    // The ID3v1 Album button has no tool tip in the original layout; the ID3v2 one has.
    field(QStringLiteral("A&lbum:"), QStringLiteral("ALBUM"), ALBUM[i], 4, !one,
          one ? &frmWizard::cmdID3v1ADDALBUMMACRO_Click : &frmWizard::cmdID3v2ADDALBUMMACRO_Click);

    // Last row: genre, then year with its insert button.
    label(QStringLiteral("&Genre:"), 5);
    auto *lastRow = new QHBoxLayout;
    lastRow->setSpacing(Twips(90));
    GENRE[i] = new QComboBox(page);
    GENRE[i]->setObjectName(p + QStringLiteral("GENRE"));
    GENRE[i]->setEditable(false);
    GENRE[i]->setMaxVisibleItems(16);
    labels.last()->setBuddy(GENRE[i]);
    lastRow->addWidget(GENRE[i], 3);
    auto *yearLabel = new QLabel(QStringLiteral("&Year:"), page);
    lastRow->addWidget(yearLabel);
    YEAR[i] = new QLineEdit(page);
    YEAR[i]->setObjectName(p + QStringLiteral("YEAR"));
    yearLabel->setBuddy(YEAR[i]);
    YEAR[i]->setMaxLength(std::numeric_limits<int>::max());
    lastRow->addWidget(YEAR[i], 2);
    grid->addLayout(lastRow, 5, 1);
    auto *yearInsert = NewButton(QStringLiteral("cmd%1ADDYEARMACRO").arg(p), QStringLiteral("<<"),
                                 QStringLiteral("Insert macro into field."), page);
    yearInsert->setMinimumWidth(buttonWidth);
    grid->addWidget(yearInsert, 5, 2);
    connect(yearInsert, &QPushButton::clicked, this,
            one ? &frmWizard::cmdID3v1ADDYEARMACRO_Click : &frmWizard::cmdID3v2ADDYEARMACRO_Click);
    if (!one) {
        // The later ID3v2 fields, each with its insert button (any macro; it is appended).
        // Their access keys are letters no caption of the page or the footer uses.
        const auto caption = [](TagField field) {
            switch (field) {
            case TagField::AlbumArtist: return QStringLiteral("Album art&ist:");
            case TagField::Disc: return QStringLiteral("&Disc (n or n/N):");
            case TagField::Comment: return QStringLiteral("C&omment:");
            case TagField::Composer: return QStringLiteral("Compos&er:");
            case TagField::Compilation: return QStringLiteral("Compilation (&1 or empty):");
            default: return QString();
            }
        };
        int row = 6;
        for (const TagFieldInfo &f : TagFields()) {
            if (f.inScript)
                continue;
            QLineEdit *&edit = LATER[size_t(f.field)];
            const QString role = QString(f.name).toUpper();
            label(caption(f.field), row);
            edit = new QLineEdit(page);
            edit->setObjectName(p + role);
            labels.last()->setBuddy(edit);
            edit->setMaxLength(std::numeric_limits<int>::max());
            grid->addWidget(edit, row, 1);
            auto *insert = NewButton(QStringLiteral("cmd%1ADD%2MACRO").arg(p, role), QStringLiteral("<<"),
                                     QStringLiteral("Insert macro into field."), page);
            insert->setMinimumWidth(buttonWidth);
            grid->addWidget(insert, row, 2);
            connect(insert, &QPushButton::clicked, this, [this, edit] { InsertMacro(MACROLIST[1], edit, false, false); });
            ++row;
        }
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    m_patternPanel[i] = new NamePatternPanel(version, m_session, [this] { return ReadJobOptions(); }, page);
    for (QLineEdit *edit : {TRACK[i], TITLE[i], ARTIST[i], ALBUM[i], YEAR[i]})
        m_patternPanel[i]->watch(edit);
    m_patternPanel[i]->watch(GENRE[i]);
    m_patternPanel[i]->setSource([this] { return m_source; });
    layout->addWidget(m_patternPanel[i], 1);
    if (version == 2) {
        m_patternPanel[0]->mirror(m_patternPanel[1]);
        m_patternPanel[1]->mirror(m_patternPanel[0]);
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
