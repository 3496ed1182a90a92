/*
 * Builds the wizard's first page: a side picture on the left and, on the right, two introductory
 * texts above a row for loading a script and a row for undoing an earlier run. The page does no
 * work of its own. Each button's click is forwarded to a page signal, loadScriptClicked or
 * undoPreviousClicked, for whatever connects to the page.
 */
#include "app/WelcomePage.h"

#include "app/AppIdentity.h"
#include "app/Artwork.h"
#include "app/WizardParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv {

WelcomePage::WelcomePage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frameWELCOMEVIEW"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Twips(180));
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgWELCOME"));
    // The picture size is given in twips, together with the widget's device pixel ratio.
    picture->setPixmap(SidePicture(QSize(Twips(1350), Twips(2400)), false, devicePixelRatioF()));
    picture->setAlignment(Qt::AlignTop);
    row->addWidget(picture, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(Twips(120));
    texts->addWidget(NewText(QStringLiteral(
        "Welcome to the ORVANTIS Mass-Tagging Wizard. This program allows you to mass-process both ID3v1 and "
        "ID3v2 tags on a list of MP3 files. Click \"Help\" to find out more..."), this));
    texts->addWidget(NewText(QStringLiteral(
        "Click \"Next>>\" to proceed through the Wizard. If at any point you require Help on the current screen "
        "please click the \"Help\" button. You can always click \"<<Back\" to make any modifications and the "
        "program fully supports testing of the tagging process before making any changes to the tags."), this));
    // The stretch sits above the button rows, so spare height goes there and the rows stay at the
    // foot of the column.
    texts->addStretch(1);
    auto *scriptRow = new QHBoxLayout;
    auto *load = NewButton(QStringLiteral("cmdLOADSCRIPT"), QStringLiteral("&Load Script"),
                           QStringLiteral("Load a script of tagging settings."), this);
    load->setMinimumWidth(Twips(1300));
    // Each button is top-aligned in its row so it lines up with the first line of its wrapped
    // text.
    scriptRow->addWidget(load, 0, Qt::AlignTop);
    scriptRow->addWidget(NewText(QStringLiteral(
        "Click here to load a Script of Wizard information from a previous session..."), this), 1);
    texts->addLayout(scriptRow);
    auto *undoRow = new QHBoxLayout;
    auto *undoPrevious = NewButton(QStringLiteral("cmdUNDOPREVIOUS"), QStringLiteral("&Undo a previous run..."),
                                   QStringLiteral("Put back the tags of an earlier run."), this);
    undoRow->addWidget(undoPrevious, 0, Qt::AlignTop);
    undoRow->addWidget(NewText(QStringLiteral("Lists the runs whose tags can still be put back, newest first."), this), 1);
    texts->addLayout(undoRow);
    row->addLayout(texts, 1);
    connect(load, &QPushButton::clicked, this, &WelcomePage::loadScriptClicked);
    connect(undoPrevious, &QPushButton::clicked, this, &WelcomePage::undoPreviousClicked);
}

} // namespace orv
