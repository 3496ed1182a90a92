#pragma once

#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

namespace orv {

// The file and folder choosers and the modal windows of the wizard. The window never
// opens them directly, so tests can answer them without a modal loop.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A folder, or "" when the user cancelled.
    virtual QString chooseFolder(QWidget *owner, const QString &title, const QString &startFolder) = 0;
    // filter is a Qt name filter ("M3U Playlist Files (*.m3u)"); initialPath a folder or a
    // folder with a file name (a name with wildcards only selects the folder).
    // A path, or "" when the user cancelled.
    virtual QString openFile(QWidget *owner, const QString &title, const QString &filter,
                             const QString &defaultSuffix, const QString &initialPath) = 0;
    virtual QString saveFile(QWidget *owner, const QString &title, const QString &filter,
                             const QString &defaultSuffix, const QString &initialPath) = 0;
    // Shows the dialog modally and returns when the user closed it.
    virtual void showModal(QDialog &dialog) = 0;
    // Shows a window beside the wizard (not modal) and brings it to the front.
    virtual void showWindow(QWidget &window) = 0;
    // One of items chosen by the user (its index), or -1 when the user cancelled.
    virtual int chooseItem(QWidget *owner, const QString &title, const QString &text, const QStringList &items) = 0;
};

// The real choosers: QFileDialog and QDialog::exec.
class QtDialogs : public Dialogs {
public:
    QString chooseFolder(QWidget *owner, const QString &title, const QString &startFolder) override;
    QString openFile(QWidget *owner, const QString &title, const QString &filter,
                     const QString &defaultSuffix, const QString &initialPath) override;
    QString saveFile(QWidget *owner, const QString &title, const QString &filter,
                     const QString &defaultSuffix, const QString &initialPath) override;
    void showModal(QDialog &dialog) override;
    void showWindow(QWidget &window) override;
    int chooseItem(QWidget *owner, const QString &title, const QString &text, const QStringList &items) override;
};

} // namespace orv
