/*
 * Builds the tag options page: one group of controls per ID3 version, a box for keeping
 * modification times, and a group for renaming files by a name template. Each group's three
 * choices are enabled only while its include box is checked. The rename options are enabled only
 * while the template is non-empty, and the playlist option is shown only once setPlaylistLoaded
 * says the list came from a playlist. readOptions and setOptions map the controls to and from
 * JobOptions. renameAccepted checks the template and the replacement before the wizard leaves the
 * page, putting the focus on the field at fault.
 */
#include "app/TagOptionsPage.h"

#include "app/AppIdentity.h"
#include "app/WizardParts.h"
#include "platform/Prompts.h"
#include "rename/NameTemplate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orv {

TagOptionsPage::TagOptionsPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frameTAGOPTIONSVIEW"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Twips(75));
    layout->addWidget(NewText(
        QStringLiteral("Please select which tags you wish to process during the mass-tagging operation."), this));

    // Builds one version's group and stores its widgets through references into the arrays at
    // index version - 1: ID3v1 fills slot 0 and ID3v2 fills slot 1.
    auto addGroup = [&](int version) {
        QCheckBox *&check = m_include[version - 1];
        QRadioButton *&edit = m_edit[version - 1];
        QRadioButton *&copy = m_copy[version - 1];
        QRadioButton *&del = m_remove[version - 1];
        const QString v = QString::number(version);
        // The other version's number, for the copy choice: 3 - 1 = 2 for the ID3v1 group, 3 - 2 =
        // 1 for the ID3v2 group.
        const QString other = QString::number(3 - version);
        auto *group = new QGroupBox(QStringLiteral("ID3v%1 Tagging...").arg(v), this);
        group->setObjectName(QStringLiteral("frameID3V%1").arg(v));
        auto *grid = new QGridLayout(group);
        grid->setContentsMargins(Twips(120), Twips(60), Twips(120), Twips(90));
        grid->setHorizontalSpacing(Twips(150));
        grid->setVerticalSpacing(Twips(15));
        check = new QCheckBox(QStringLiteral("Include ID3v&%1").arg(v), group);
        check->setObjectName(QStringLiteral("chkID3V%1").arg(v));
        check->setToolTip(QStringLiteral("If this is unchecked the ID3v%1 tag will not be processed.").arg(v));
        // Every tag is included by default.
        check->setChecked(true);
        // Access keys that differ between the two groups and from the footer's.
        const bool one = version == 1;
        edit = new QRadioButton(one ? QStringLiteral("&Specify/Modify Data...") : QStringLiteral("Spec&ify/Modify Data..."),
                                group);
        edit->setObjectName(QStringLiteral("optEDITID3V%1").arg(v));
        // New data is each group's starting choice; the three buttons share the group box as
        // parent, so picking one unchecks the others.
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
        // Only the ID3v2 group gets the version box, so m_v2Version stays null until addGroup(2)
        // has run.
        if (version == 2) {
            // The version a stored tag is written as; a converted tag keeps every frame.
            auto *label = new QLabel(QStringLiteral("&Write as version:"), group);
            m_v2Version = new QComboBox(group);
            m_v2Version->setObjectName(QStringLiteral("cboV2VERSION"));
            // readOptions and setOptions depend on this item order; an item added in between would
            // shift their arithmetic.
            m_v2Version->addItems({QStringLiteral("the file's own (2.3 for a new tag)"), QStringLiteral("2.3"),
                                    QStringLiteral("2.4")});
            m_v2Version->setToolTip(
                QStringLiteral("The ID3v2 version a stored tag gets. A tag converted to the other version keeps "
                               "every frame."));
            label->setBuddy(m_v2Version);
            auto *row = new QHBoxLayout;
            row->addWidget(label);
            row->addWidget(m_v2Version, 1);
            grid->addLayout(row, 3, 1);
        }
        // The check box column keeps a minimum width, and the choices column takes the spare
        // width.
        grid->setColumnMinimumWidth(0, Twips(1800));
        grid->setColumnStretch(1, 1);
        layout->addWidget(group);
    };
    addGroup(1);
    addGroup(2);
    m_keepTime = new QCheckBox(QStringLiteral("&Keep each written file's modification time"), this);
    m_keepTime->setObjectName(QStringLiteral("chkKEEPMTIME"));
    m_keepTime->setToolTip(QStringLiteral("For players that sort by it. Undo gives back the old time either way."));
    layout->addWidget(m_keepTime);
    layout->addWidget(buildRenameGroup());
    layout->addStretch(1);
    // stateChanged, not clicked: a script load that sets the box runs the rule too.
    for (int i = 0; i < 2; ++i) {
        // Each lambda captures its own index, so a change to the ID3v1 box touches only slot 0's
        // choices.
        connect(m_include[i], &QCheckBox::stateChanged, this, [this, i] {
            // Only a full check enables the choices; an unchecked or partly checked box disables
            // all three.
            const bool on = m_include[i]->checkState() == Qt::Checked;
            for (QRadioButton *option : {m_edit[i], m_copy[i], m_remove[i]})
                option->setEnabled(on);
        });
    }
}

QWidget *TagOptionsPage::buildRenameGroup()
{
    // Renames after the tags, below the loaded folder, and how the new names are made safe.
    auto *group = new QGroupBox(QStringLiteral("Renaming Files..."), this);
    group->setObjectName(QStringLiteral("frameRENAME"));
    auto *grid = new QGridLayout(group);
    grid->setContentsMargins(Twips(120), Twips(60), Twips(120), Twips(90));
    grid->setHorizontalSpacing(Twips(150));
    grid->setVerticalSpacing(Twips(45));

    auto *renameLabel = new QLabel(QStringLiteral("R&ename files to:"), group);
    m_rename = new QLineEdit(group);
    m_rename->setObjectName(QStringLiteral("txtRENAME"));
    m_rename->setProperty("besideChoices", true);
    m_rename->setPlaceholderText(QStringLiteral("%{artist}/%{album}/%{track} %{title}  (empty: keep the names)"));
    m_rename->setToolTip(QStringLiteral(
        "A name template: the new path of each file below the loaded folder, from its tags after the job. "
        "%{artist}, %{title}, %{album}, %{genre}, %{year}, %{track} and %{ext} name values; macros and "
        "modifiers work as in the tag templates; / makes folders. The test shows every new name; names "
        "that collide stop the run before anything is written; Undo gives the old names back."));
    renameLabel->setBuddy(m_rename);

    auto *replaceLabel = new QLabel(QStringLiteral("Re&place unsafe characters with:"), group);
    m_replacement = new QLineEdit(QStringLiteral("_"), group);
    m_replacement->setObjectName(QStringLiteral("txtRENAMEREPLACE"));
    m_replacement->setProperty("besideChoices", true);
    m_replacement->setToolTip(QStringLiteral(
        "The one character that takes the place of each character a name cannot hold on a FAT, NTFS or "
        "network share (/ \\ : * ? \" < > | and control characters). Empty: those characters are left out."));
    // Wide enough for about three wide characters plus a margin, which is room for a one-character
    // entry.
    m_replacement->setFixedWidth(m_replacement->fontMetrics().horizontalAdvance(QStringLiteral("MMM")) + Twips(120));
    replaceLabel->setBuddy(m_replacement);
    m_ascii = new QCheckBox(QStringLiteral("ASCII names on&ly"), group);
    m_ascii->setObjectName(QStringLiteral("chkRENAMEASCII"));
    m_ascii->setToolTip(QStringLiteral(
        "New names of ASCII characters only: letters lose their accents where they can (\u00e9 \u2192 e, "
        "\u00df \u2192 ss), any other character is replaced."));
    m_playlist = new QCheckBox(QStringLiteral("Write the loaded &M3U anew with the new names"), group);
    m_playlist->setObjectName(QStringLiteral("chkRENAMEPLAYLIST"));
    m_playlist->setToolTip(QStringLiteral(
        "Each entry of the playlist the files were loaded from names the file's new name, written the way "
        "the entry was; Undo gives the playlist its old text back."));

    auto *templateRow = new QHBoxLayout;
    templateRow->addWidget(renameLabel);
    templateRow->addWidget(m_rename, 1);
    // Each row spans both grid columns, so the labels and fields within a row are laid out by that
    // row's own box layout.
    grid->addLayout(templateRow, 0, 0, 1, 2);
    auto *safeRow = new QHBoxLayout;
    safeRow->addWidget(replaceLabel);
    safeRow->addWidget(m_replacement);
    safeRow->addSpacing(Twips(300));
    safeRow->addWidget(m_ascii);
    safeRow->addStretch(1);
    grid->addLayout(safeRow, 1, 0, 1, 2);
    grid->addWidget(m_playlist, 2, 0, 1, 2);
    // Its row is kept while it is hidden, so loading a playlist never makes the page
    // taller than the room it was given.
    QSizePolicy keep = m_playlist->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_playlist->setSizePolicy(keep);
    m_playlist->hide();

    // The options shape new names: without a template they have nothing to do.
    connect(m_rename, &QLineEdit::textChanged, this, [this] { updateRenameOptions(); });
    // Runs once here so the options start in the state an empty template gives: disabled, with the
    // playlist box hidden.
    updateRenameOptions();
    return group;
}

void TagOptionsPage::updateRenameOptions()
{
    // Uses the trimmed template, so a template of spaces alone counts as none and leaves the
    // options disabled.
    const bool renames = !renameTemplate().isEmpty();
    m_replacement->setEnabled(renames);
    m_ascii->setEnabled(renames);
    m_playlist->setEnabled(renames);
    // Visibility follows only whether the list came from a playlist, while enabling follows the
    // template, so the box can be shown greyed out.
    m_playlist->setVisible(m_playlistLoaded);
}

void TagOptionsPage::setPlaylistLoaded(bool loaded)
{
    m_playlistLoaded = loaded;
    updateRenameOptions();
}

void TagOptionsPage::readOptions(JobOptions &o) const
{
    o.includeV1 = m_include[0]->checkState() == Qt::Checked;
    o.editV1 = m_edit[0]->isChecked();
    o.copyV1 = m_copy[0]->isChecked();
    o.removeV1 = m_remove[0]->isChecked();
    o.includeV2 = m_include[1]->checkState() == Qt::Checked;
    o.editV2 = m_edit[1]->isChecked();
    o.copyV2 = m_copy[1]->isChecked();
    o.removeV2 = m_remove[1]->isChecked();
    // Index 0 (or -1, no item) gives 0; index 1 gives 3 and index 2 gives 4, that is 3 for 2.3 and
    // 4 for 2.4.
    o.v2Version = m_v2Version->currentIndex() <= 0 ? 0 : m_v2Version->currentIndex() + 2;
    o.keepModificationTime = m_keepTime->checkState() == Qt::Checked;
    // The playlist choice is not stored here; the wizard reads it through renamePlaylist.
    o.renameTemplate = renameTemplate();
    o.renameReplacement = m_replacement->text();
    o.renameAscii = m_ascii->isChecked();
}

void TagOptionsPage::setOptions(const JobOptions &o)
{
    // The include boxes are set first: setting them fires stateChanged, which enables or disables
    // the radio buttons before those are set.
    SetCheck(m_include[0], o.includeV1);
    SetCheck(m_include[1], o.includeV2);
    SetOption(m_edit[0], o.editV1);
    SetOption(m_edit[1], o.editV2);
    SetOption(m_remove[0], o.removeV1);
    SetOption(m_remove[1], o.removeV2);
    SetOption(m_copy[0], o.copyV1);
    SetOption(m_copy[1], o.copyV2);
    // The reverse of readOptions: 3 selects index 1, 4 selects index 2, and any other value,
    // including 0, selects the file's own version.
    m_v2Version->setCurrentIndex(o.v2Version == 3 || o.v2Version == 4 ? o.v2Version - 2 : 0);
    // Setting the text fires textChanged, which calls updateRenameOptions.
    m_rename->setText(o.renameTemplate);
    // Shown as the file has it: one the names cannot use is refused when the page is left.
    m_replacement->setText(o.renameReplacement);
    m_ascii->setChecked(o.renameAscii);
    SetCheck(m_keepTime, o.keepModificationTime);
}

bool TagOptionsPage::v1NewData() const
{
    // Both tests need the include box fully checked as well as the radio choice, so a new-data
    // choice in an excluded group does not count.
    return m_include[0]->checkState() == Qt::Checked && m_edit[0]->isChecked();
}

bool TagOptionsPage::v2NewData() const
{
    return m_include[1]->checkState() == Qt::Checked && m_edit[1]->isChecked();
}

bool TagOptionsPage::noTagIncluded() const
{
    // True only when both boxes are fully unchecked.
    return m_include[0]->checkState() == Qt::Unchecked && m_include[1]->checkState() == Qt::Unchecked;
}

QString TagOptionsPage::renameTemplate() const
{
    return m_rename->text().trimmed();
}

bool TagOptionsPage::renamePlaylist() const
{
    return m_playlist->isChecked();
}

bool TagOptionsPage::renameAccepted(Prompts &prompts)
{
    const QString templ = renameTemplate();
    // No template means no renaming, so there is nothing to refuse.
    if (templ.isEmpty())
        return true;
    // The same checks as the command line's, before any page counts on the names.
    QString error;
    // The parsed result is dropped; only the error text is used here.
    NameTemplate::parse(templ, error);
    QLineEdit *field = m_rename;
    // The replacement is checked only once the template has passed, so one message names one field
    // at fault.
    if (error.isEmpty()) {
        error = ReplacementRefusal(m_replacement->text());
        field = m_replacement;
    }
    if (error.isEmpty())
        return true;
    // The first letter is capitalised because the error opens the message's second paragraph;
    // error is known to be non-empty here.
    error[0] = error.at(0).toUpper();
    prompts.message(QStringLiteral("The files cannot be renamed this way.\n\n%1.").arg(error), MessageIcon::Critical,
                    MessageButtons::Ok);
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    return false;
}

} // namespace orv
