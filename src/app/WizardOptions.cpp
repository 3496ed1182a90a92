/*
 * Inserts macro codes from a field page's macro list into one of its tag fields, with one click
 * handler per field and tag version. Index 0 of the control arrays serves the ID3v1 page and index
 * 1 the ID3v2 page. Title, artist and album fields get the code appended to their text. Track and
 * year fields get their text replaced by the code, and all of them except the ID3v2 year accept
 * only numeric macros.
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

namespace {

const QString RefusalText = QStringLiteral("This macro cannot be assigned because it is not numeric.");

} // namespace

// ---------------------------------------------------------------------------------------
// Field pages

void frmWizard::InsertMacro(QComboBox *macroList, QLineEdit *target, bool replace, bool numericRule)
{
    // Catalogue positions are 1-based: list index 0 is position 1, and no selection (-1) gives 0,
    // which the range check rejects.
    const int position = macroList->currentIndex() + 1;
    if (position < 1 || position > m_session.catalogue.Codes.size())
        return; // nothing to insert
    // The numeric test takes the same 1-based position; a refused macro leaves the field
    // unchanged.
    if (numericRule && !IsNumericMacro(position)) {
        m_prompts.message(RefusalText, MessageIcon::Information, MessageButtons::Ok);
        return;
    }
    // The 1-based position is turned back into a 0-based index into `Codes`.
    const QString code = m_session.catalogue.Codes.at(position - 1);
    // With "Live " in the field, appending gives "Live " followed by the code, while replacing
    // leaves only the code.
    target->setText(replace ? code : target->text() + code);
}

void frmWizard::cmdID3v1ADDTITLEMACRO_Click() { InsertMacro(MACROLIST[0], TITLE[0], false, false); }
void frmWizard::cmdID3v1ADDARTISTMACRO_Click() { InsertMacro(MACROLIST[0], ARTIST[0], false, false); }
void frmWizard::cmdID3v1ADDALBUMMACRO_Click() { InsertMacro(MACROLIST[0], ALBUM[0], false, false); }
// Track and year replace the field's text and accept only numeric macros.
void frmWizard::cmdID3v1ADDTRACKMACRO_Click() { InsertMacro(MACROLIST[0], TRACK[0], true, true); }
void frmWizard::cmdID3v1ADDYEARMACRO_Click() { InsertMacro(MACROLIST[0], YEAR[0], true, true); }
void frmWizard::cmdID3v2ADDTITLEMACRO_Click() { InsertMacro(MACROLIST[1], TITLE[1], false, false); }
void frmWizard::cmdID3v2ADDARTISTMACRO_Click() { InsertMacro(MACROLIST[1], ARTIST[1], false, false); }
void frmWizard::cmdID3v2ADDALBUMMACRO_Click() { InsertMacro(MACROLIST[1], ALBUM[1], false, false); }
void frmWizard::cmdID3v2ADDTRACKMACRO_Click() { InsertMacro(MACROLIST[1], TRACK[1], true, true); }
// The ID3v2 year takes any macro: an ID3v2 year frame is free text.
void frmWizard::cmdID3v2ADDYEARMACRO_Click() { InsertMacro(MACROLIST[1], YEAR[1], true, false); }


} // namespace orv
