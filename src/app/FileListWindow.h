#pragma once

#include "filelist/FileList.h"

#include <QDialog>

class QListWidget;

namespace orv {

// frmFILELIST: the job's files, one row each, filling the whole window.
class FileListWindow : public QDialog {
    Q_OBJECT
public:
    explicit FileListWindow(QWidget *owner);
    QListWidget *list() const { return m_list; }

    // Rebuilds the rows from the list: "Item N=path", or the single "NONE - ..." row.
    void fill(const FileList &files);

    static QString RowText(int position, const QString &path);
    static QString EmptyRowText();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QListWidget *m_list;
};

} // namespace orv
