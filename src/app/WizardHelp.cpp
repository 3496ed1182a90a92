/*
 * Opens the wizard's help document in one help window, either at the section for the current page
 * or at the "about" or "parameter" sections. The help file is looked up under the program folder.
 * When it is missing, the About button falls back to a version message and every other caller gets
 * an error. The help window is created on first use and reused afterwards.
 */
#include "app/Wizard.h"
#include "app/WizardParts.h"

#include "app/AppIdentity.h"
#include "app/Artwork.h"
#include "app/FileListWindow.h"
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

// ---------------------------------------------------------------------------------------
// Help and About

QString frmWizard::helpDocumentPath() const
{
    return HelpDocumentPath(m_env.programFolder);
}

// The section anchor is the page's step number as text, so steps that share help also share a
// number.
QString frmWizard::PageHelpAnchor(int curStep)
{
    // The two field pages share one section.
    return QString::number(curStep == StateV2Page ? StateV1Page : curStep);
}

void frmWizard::OpenHelp(const QString &anchor, bool aboutFallback)
{
    const QString path = helpDocumentPath();
    // With no help file, About still tells the user something (the title and version), while the
    // other buttons report the missing file as an error.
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
    // One help window beside the wizard, kept open while the user goes on working.
    if (!m_help)
        m_help = new HelpWindow(this, m_env.windowSettingsPath);
    // An absolute path gives a complete file URL, and the fragment selects the section within the
    // document.
    QUrl address = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    address.setFragment(anchor);
    m_help->open(address);
    m_dialogs.showWindow(*m_help);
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
    // Both field pages' parameter-help buttons open the same "parameter" section.
    cmdPARSHELP1_Click();
}


} // namespace orv
