#pragma once

#include <QWidget>

namespace orv {

// The file page's content: the two sources of a file list (a folder, an M3U) and a look
// at the list. The wizard loads the list its buttons ask for.
class FilesPage : public QWidget {
    Q_OBJECT
public:
    explicit FilesPage(QWidget *parent);

signals:
    void loadFolderClicked();
    void loadPlaylistClicked();
    void viewListClicked();
};

} // namespace orv
