/*
 * Builds the wizard's last page: a side picture with the tick, then a column of texts and an Undo
 * button. The first label is the only one that can change; setText replaces it and appendCounts
 * adds the run's numbers beneath it. The button only emits undoClicked, and setUndoEnabled
 * switches it on or off.
 */
#include "app/CompletePage.h"

#include "app/AppIdentity.h"
#include "app/Artwork.h"
#include "app/WizardParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv {

CompletePage::CompletePage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frameCOMPLETEVIEW"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Twips(180));
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgCOMPLETE"));
    // Twips converts the layout sizes, so the picture is 90 by 160 logical pixels, drawn at the
    // widget's pixel ratio.
    picture->setPixmap(SidePicture(QSize(Twips(1350), Twips(2400)), true, devicePixelRatioF()));
    row->addWidget(picture, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(Twips(120));
    // Only this label is kept in a member, because the other texts never change after
    // construction.
    m_text = NewText(FinishedText(), this);
    m_text->setObjectName(QStringLiteral("lblCOMPLETE"));
    texts->addWidget(m_text);
    texts->addWidget(NewText(QStringLiteral("Click \"Next>>\" to re-start the Wizard or \"Close\" to exit..."), this));
    // Runs are journaled: closing the window no longer loses the way back.
    auto *journaled = NewText(QStringLiteral("The run's undo journal is kept: after closing this Window the run can "
                                             "still be undone with \"Undo a previous run...\" on the Welcome page."),
                              this);
    journaled->setObjectName(QStringLiteral("lblJOURNALED"));
    texts->addWidget(journaled);
    texts->addStretch(1);
    m_undo = NewButton(QStringLiteral("cmdPROCESSUNDO"), QStringLiteral("&Undo"),
                       QStringLiteral("Restore the tags as they were before processing."), this);
    m_undo->setMinimumWidth(Twips(1300));
    texts->addWidget(m_undo, 0, Qt::AlignLeft);
    // The click is forwarded as the page's own signal, so the page never starts the undo itself.
    connect(m_undo, &QPushButton::clicked, this, &CompletePage::undoClicked);
    row->addLayout(texts, 1);
}

QString CompletePage::FinishedText()
{
    return QStringLiteral("The tagging process is complete. Please verify the process before closing this application "
                          "or clicking \"Next>>\". \"Undo\" puts the old tags back.");
}

void CompletePage::setText(const QString &text)
{
    m_text->setText(text);
}

QString CompletePage::text() const
{
    return m_text->text();
}

void CompletePage::appendCounts(int written, int unchanged, int failed, int renamed)
{
    // appendCounts(3, 1, 0) adds a blank line and "3 written, 1 unchanged, 0 failed." with no
    // renamed count, because renamed defaults to -1.
    QString counts = QStringLiteral("\n\n%1 written, %2 unchanged, %3 failed.").arg(written).arg(unchanged).arg(failed);
    if (renamed >= 0)
        counts += QStringLiteral(" %1 renamed.").arg(renamed);
    if (failed > 0)
        counts += QStringLiteral(" The files that failed are marked in the test report, with the reason.");
    // The counts are appended to the current text, so a second call adds a second block; setText
    // first to start again.
    m_text->setText(m_text->text() + counts);
}

void CompletePage::setUndoEnabled(bool on)
{
    m_undo->setEnabled(on);
}

} // namespace orv
