/*
 * Builds the file page: two framed areas, for a folder and for an M3U, each pairing a button with
 * a note, then a row whose button shows the list. The page loads nothing itself. Its three
 * buttons' clicks are passed on as the signals loadFolderClicked, loadPlaylistClicked and
 * viewListClicked.
 */
#include "app/FilesPage.h"

#include "app/AppIdentity.h"
#include "app/WizardParts.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv {

FilesPage::FilesPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frameFILESVIEW"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Twips(75));

    // Adds one framed area under the ones before it, so the order of calls is the order on the
    // page.
    auto addArea = [&](const QString &title, QPushButton *button, const QString &text) {
        auto *group = new QGroupBox(title, this);
        auto *row = new QHBoxLayout(group);
        row->setContentsMargins(Twips(120), Twips(60), Twips(120), Twips(90));
        row->setSpacing(Twips(150));
        // NewButton made the button with the page as parent; this moves it into the group, whose
        // layout places it.
        button->setParent(group);
        button->setMinimumWidth(Twips(1500));
        row->addWidget(button, 0, Qt::AlignTop);
        // Stretch 1 gives the note all spare width; the button stays at its minimum width and at
        // the top.
        row->addWidget(NewText(text, group), 1);
        layout->addWidget(group);
    };
    auto *loadDir = NewButton(QStringLiteral("cmdLOADDIR"), QStringLiteral("Choose &Folder..."),
                              QStringLiteral("Choose a folder containing MP3 files."), this);
    addArea(QStringLiteral("Specify a folder/directory..."), loadDir,
            QStringLiteral("This will process the whole directory specified. Any numbers in the process will be "
                           "based on the original order of files in this folder..."));
    auto *loadM3u = NewButton(QStringLiteral("cmdLOADM3U"), QStringLiteral("Open &M3U..."),
                              QStringLiteral("Load an M3U."), this);
    addArea(QStringLiteral("Load an M3U file..."), loadM3u,
            QStringLiteral("Note that any numbers in the tagging process will be applied to the original order "
                           "within the M3U file...(recommended)"));

    // The view row is not framed. It uses the same 120-twip side margins and 150-twip spacing as
    // the framed rows.
    auto *viewRow = new QHBoxLayout;
    viewRow->setContentsMargins(Twips(120), 0, Twips(120), 0);
    viewRow->setSpacing(Twips(150));
    auto *view = NewButton(QStringLiteral("cmdVIEWLIST"), QStringLiteral("&View List..."),
                           QStringLiteral("Show the list of files to be tagged."), this);
    view->setMinimumWidth(Twips(1500));
    viewRow->addWidget(view);
    viewRow->addWidget(new QLabel(QStringLiteral("View the file list..."), this), 1);
    layout->addLayout(viewRow);
    // The stretch keeps the areas packed at the top when the page is taller than they need.
    layout->addStretch(1);

    connect(loadDir, &QPushButton::clicked, this, &FilesPage::loadFolderClicked);
    connect(loadM3u, &QPushButton::clicked, this, &FilesPage::loadPlaylistClicked);
    connect(view, &QPushButton::clicked, this, &FilesPage::viewListClicked);
}

} // namespace orv
