#pragma once

#include "tags/TagRecord.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

namespace orv {

struct Session;
struct TagFieldInfo;
class ReportViewModel;
class TestReportModel;

// The test report as a table: one row per file, a column per tag field of each version
// showing "old → new" where the run changes it, and the new name where the job renames. Values are read from the report and the
// undo store when a cell is drawn; only sorting and filtering walk every file, and they
// keep one number per file, so a report of tens of thousands of files stays quick.
class ReportTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Whether the cell's value changes (bool), for the views and the tests.
    static constexpr int ChangedRole = Qt::UserRole + 1;
    // The file's position, name and result, its new name where the job renames files, then
    // the fields, then its folder (last, as a long path would push the fields out of sight).
    enum FixedColumn { PositionColumn = 0, FileColumn, ResultColumn, FixedColumns };

    ReportTableModel(const Session &session, const ReportViewModel &tree, QObject *parent = nullptr);

    // Follows the tree model's files and failures (after it was refreshed or cleared), and
    // whether the session's job renames.
    void refresh();
    void setOnlyChanged(bool only);
    // Rows whose file name, folder, result or any value (old or new) holds text, case ignored.
    void setFilter(const QString &text);
    QString filter() const { return m_filter; }

    int shownFiles() const { return static_cast<int>(m_rows.size()); }
    int fileAt(int row) const { return m_rows.value(row, -1); }
    // The column of a field of a tag version (1 or 2), or -1.
    int columnOf(int version, const QString &fieldLabel) const;
    // The new name's column while the job renames, else -1.
    int newNameColumn() const { return m_renames ? int(FixedColumns) : -1; }
    int folderColumn() const { return fieldStart() + static_cast<int>(m_fields.size()); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    // A field column: the tag version and the field (null: whether the tag is there).
    struct FieldColumn {
        int version;
        const TagFieldInfo *field;
    };
    int fieldStart() const { return FixedColumns + (m_renames ? 1 : 0); }
    bool isField(int column) const { return column >= fieldStart() && column < folderColumn(); }
    static QString Value(const TagRecord &record, const FieldColumn &column);
    static bool Same(const QString &before, const QString &now, const FieldColumn &column);
    const TagRecord &oldRecord(int file) const;
    const TagRecord &newRecord(int file) const;
    QString text(int file, int column) const;
    bool changed(int file, int column) const;
    bool matches(int file, const QString &needle) const;
    void rebuildRows();

    const Session &m_session;
    const TestReportModel &m_report;
    const ReportViewModel &m_tree;
    QList<FieldColumn> m_fields;
    QList<int> m_rows; // shown row -> file
    QString m_filter;
    bool m_onlyChanged = false;
    bool m_renames = false;
    int m_sortColumn = PositionColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    TagRecord m_empty;
};

} // namespace orv
