/*
 * Builds the ready page top to bottom: an introductory text, a group with three writing-option
 * check boxes, a label for what the job does beyond its templates, and a Save Script row.
 * readOptions and setOptions copy the three check states to and from JobOptions without touching
 * its other members. showTestedGuards and showUntestedGuards both write the same label, so
 * whichever runs last decides its text. The Save Script button is forwarded as the page's own
 * signal, so the wizard, not the page, handles saving.
 */
#include "app/ReadyPage.h"

#include "app/AppIdentity.h"
#include "app/WizardParts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv {

ReadyPage::ReadyPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frameREADYVIEW"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Twips(75));
    layout->addWidget(NewText(QStringLiteral(
        "The Wizard now has all the required information to proceed with the tagging process. If you wish to "
        "review any settings please click \"<<Back\" and the Wizard will re-test the configuration. Click "
        "\"Next>>\" to start tagging..."), this));

    auto *group = new QGroupBox(QStringLiteral("File Writing Options..."), this);
    group->setObjectName(QStringLiteral("frameWRITEOPTIONS"));
    auto *options = new QVBoxLayout(group);
    options->setContentsMargins(Twips(120), Twips(60), Twips(120), Twips(90));
    options->setSpacing(Twips(30));
    // The ampersand marks the access key; r, o and w are taken by the three boxes, so each can be
    // reached from the keyboard.
    m_clearReadOnly = new QCheckBox(QStringLiteral("Clear &read-only before writing"), group);
    m_clearReadOnly->setObjectName(QStringLiteral("chkCLRREADONLY"));
    m_clearReadOnly->setToolTip(QStringLiteral("Make read-only files writable so their tags can be written."));
    m_resetReadOnly = new QCheckBox(QStringLiteral("Make read-&only after writing"), group);
    m_resetReadOnly->setObjectName(QStringLiteral("chkRSTREADONLY"));
    m_resetReadOnly->setToolTip(QStringLiteral("Leave every processed file read-only."));
    // On this system the archive flag only means "writable"; it is applied last.
    m_resetArchive = new QCheckBox(QStringLiteral("Make &writable (archive) after writing"), group);
    m_resetArchive->setObjectName(QStringLiteral("chkRSTARCHIVE"));
    m_resetArchive->setToolTip(
        QStringLiteral("Leave every processed file writable, also when it is to be made read-only."));
    options->addWidget(m_clearReadOnly);
    options->addWidget(m_resetReadOnly);
    options->addWidget(m_resetArchive);
    layout->addWidget(group);
    // Starts empty; it only gets text once one of the two show methods is called.
    m_guards = NewText(QString(), this);
    m_guards->setObjectName(QStringLiteral("lblGUARDS"));
    layout->addWidget(m_guards);
    layout->addStretch(1);

    auto *scriptRow = new QHBoxLayout;
    scriptRow->setSpacing(Twips(150));
    auto *save = NewButton(QStringLiteral("cmdSAVESCRIPT"), QStringLiteral("&Save Script"),
                           QStringLiteral("Save the tagging setup to a file."), this);
    save->setMinimumWidth(Twips(1300));
    scriptRow->addWidget(save, 0, Qt::AlignTop);
    scriptRow->addWidget(
        NewText(QStringLiteral("Click here to save settings made in the Wizard for another session... "), this), 1);
    layout->addLayout(scriptRow);
    // Connecting a signal straight to a signal re-emits it with no slot of the page in between.
    connect(save, &QPushButton::clicked, this, &ReadyPage::saveScriptClicked);
}

void ReadyPage::readOptions(JobOptions &options) const
{
    // Only a full check counts; a partially checked box reads as false.
    options.clearReadOnly = m_clearReadOnly->checkState() == Qt::Checked;
    options.resetReadOnly = m_resetReadOnly->checkState() == Qt::Checked;
    options.resetArchive = m_resetArchive->checkState() == Qt::Checked;
}

void ReadyPage::setOptions(const JobOptions &options)
{
    // Order differs from the layout's (clear, archive, read-only).
    SetCheck(m_clearReadOnly, options.clearReadOnly);
    SetCheck(m_resetArchive, options.resetArchive);
    SetCheck(m_resetReadOnly, options.resetReadOnly);
}

void ReadyPage::showTestedGuards(const QStringList &guards)
{
    // An empty list clears the label instead of leaving the heading with nothing under it.
    m_guards->setText(guards.isEmpty()
                          ? QString()
                          : QStringLiteral("Beyond its templates, the job does this:\n") + guards.join(QLatin1Char('\n')));
}

void ReadyPage::showUntestedGuards(bool counted, const QStringList &guards)
{
    // Without a count the list is ignored, even when it holds lines.
    if (!counted) {
        m_guards->setText(QStringLiteral("Not tested: what the job would empty, cut or add beyond its "
                                         "templates is not known."));
        return;
    }
    // Counted with nothing found is stated outright, so it reads differently from the unknown case
    // above.
    m_guards->setText(guards.isEmpty()
                          ? QStringLiteral("Not tested. Beyond its templates, the job empties, cuts and adds nothing.")
                          : QStringLiteral("Not tested. Beyond its templates, the job does this:\n")
                              + guards.join(QLatin1Char('\n')));
}

} // namespace orv
