/*
 * Shows the job's file list in a dialog whose single list widget always covers the client area.
 * fill rebuilds the rows from a FileList using RowText and EmptyRowText, and resizeEvent keeps the
 * list at the dialog's rect.
 */
#include "app/FileListWindow.h"

#include "app/AppIdentity.h"
#include "app/RoomyRows.h"
#include "platform/PathCodec.h"

#include <QListWidget>
#include <QResizeEvent>

namespace orv {

FileListWindow::FileListWindow(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmFILELIST"));
    setWindowTitle(QStringLiteral("List of Files to be Tagged..."));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("List1"));
    m_list->setSortingEnabled(false);
    m_list->setUniformItemSizes(true); // a long list opens at once
    UseRoomyRows(m_list);
    m_list->move(0, 0);
    // The dialog opens at 9600 by 4200 twips; the list follows on the first resizeEvent.
    resize(Twips(9600), Twips(4200));
}

QString FileListWindow::RowText(int position, const QString &path)
{
    // E.g. RowText(3, path) gives "Item 3=" followed by the path as DisplayPath shows it.
    return QStringLiteral("Item %1=").arg(position) + DisplayPath(path);
}

QString FileListWindow::EmptyRowText()
{
    return QStringLiteral("NONE - Specify some files to be processed by loading an M3U playlist or a "
                          "Folder that contains MP3 files...");
}

void FileListWindow::fill(const FileList &files)
{
    // Clearing first makes each fill replace the rows instead of adding to them.
    m_list->clear();
    if (files.isEmpty()) {
        m_list->addItem(EmptyRowText());
        return;
    }
    // The rows are built first and added in one addItems call.
    QStringList rows;
    rows.reserve(files.size());
    for (int i = 0; i < files.size(); ++i)
        rows << RowText(i + 1, files.at(i));
    m_list->addItems(rows);
}

void FileListWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    m_list->setGeometry(rect());
}

} // namespace orv
