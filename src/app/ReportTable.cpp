/*
 * Presents the test report as a flat table: one row per file, fixed columns for position, name and
 * result, a new-name column while the job renames, one column per tag field of each version, and
 * the folder last. Each cell is computed when asked for, from the report's new record, the undo
 * store's old record and the tree model's failure and change flags. m_rows maps shown rows to file
 * numbers; refresh, the only-changed switch, the filter and sort all rebuild it, each inside a
 * model reset or a layout change so attached views re-read everything. The rename flag shifts
 * every column after the fixed ones, so refresh must run whenever the tree model has been reset.
 */
#include "app/ReportTable.h"

#include "app/ReportView.h"
#include "filelist/FileList.h"
#include "platform/PathCodec.h"
#include "run/Session.h"
#include "run/TestReport.h"
#include "tags/TagAccess.h"
#include "tags/TagFields.h"

#include <QApplication>
#include <QCollator>
#include <QCollatorSortKey>
#include <QFont>
#include <QPalette>
#include <QStyle>

#include <algorithm>
#include <numeric>

namespace orv {

namespace {

// Placed between the old and new value of a changed cell, with a space on each side.
const QString Arrow = QStringLiteral(" \u2192 ");

// The report's fields first, in its order, then any other field of the table.
QList<const TagFieldInfo *> FieldsInReportOrder()
{
    QList<const TagFieldInfo *> fields;
    for (const TagField field : ReportOrder)
        fields << &FieldInfo(field);
    for (const TagFieldInfo &info : TagFields()) {
        if (!fields.contains(&info))
            fields << &info;
    }
    return fields;
}

// ID3v1 keeps the genre as a number (shown by its name); another field without text of
// its own in ID3v1 has no column there.
bool HasV1Column(const TagFieldInfo &info)
{
    // Used only for version 1; version 2 columns are chosen by their text member alone.
    return info.v1Text || info.field == TagField::Genre;
}

} // namespace

// m_fields becomes [v1 tag, v1 fields..., v2 tag, v2 fields...]: each version opens with a column
// without a field that tells whether the tag exists. m_empty is cleared first because missing old
// or new records are read as it.
ReportTableModel::ReportTableModel(const Session &session, const ReportViewModel &tree, QObject *parent)
    : QAbstractTableModel(parent), m_session(session), m_report(session.report), m_tree(tree)
{
    ClearTagRecord(m_empty);
    const QList<const TagFieldInfo *> fields = FieldsInReportOrder();
    for (int version = 1; version <= 2; ++version) {
        m_fields << FieldColumn{version, nullptr};
        for (const TagFieldInfo *info : fields) {
            if (version == 2 ? info->v2Text != nullptr : HasV1Column(*info))
                m_fields << FieldColumn{version, info};
        }
    }
}

QString ReportTableModel::Value(const TagRecord &record, const FieldColumn &column)
{
    // The column without a field shows row 0 of the report for that version, the same value the
    // tree shows for the tag itself.
    if (!column.field)
        return TestReportModel::FieldValue(record, column.version, 0);
    FixedText TagRecord::*text = column.version == 1 ? column.field->v1Text : column.field->v2Text;
    // A null text member is only reached for the ID3v1 genre column, which shows the genre's name;
    // trimming keeps padding from reading as a change.
    return text ? (record.*text).trimmed() : GenreName(record.v1Genre);
}

bool ReportTableModel::Same(const QString &before, const QString &now, const FieldColumn &column)
{
    // The ID3v1 track is a number in the file: "01" and "1" are the same.
    if (column.version == 1 && column.field && column.field->field == TagField::Track)
        return before.toInt() == now.toInt();
    return before == now;
}

const TagRecord &ReportTableModel::oldRecord(int file) const
{
    const TagRecord *kept = m_session.undo.oldRecord(file);
    // A file with no kept record compares against an empty record, so a filled new value shows as
    // "(empty) → value".
    return kept ? *kept : m_empty;
}

const TagRecord &ReportTableModel::newRecord(int file) const
{
    // Files past the report's end read as empty rather than indexing outside it.
    return file < m_report.fileCount() ? m_report.recordAt(file) : m_empty;
}

int ReportTableModel::columnOf(int version, const QString &fieldLabel) const
{
    // Returns fieldStart() plus the index, so the same field's column moves by one when the
    // new-name column appears or goes; columns without a field never match a label.
    for (int i = 0; i < m_fields.size(); ++i) {
        const FieldColumn &c = m_fields.at(i);
        if (c.version == version && c.field && c.field->label == fieldLabel)
            return fieldStart() + i;
    }
    return -1;
}

void ReportTableModel::refresh()
{
    beginResetModel();
    // The rename flag is read inside the reset, so views see the new column count only after
    // endResetModel.
    const bool renames = m_session.rename.active();
    if (renames != m_renames) {
        m_renames = renames;
        // The columns after the fixed ones moved: a sort by one of them would now sort by
        // its neighbour.
        if (m_sortColumn >= FixedColumns) {
            m_sortColumn = PositionColumn;
            m_sortOrder = Qt::AscendingOrder;
        }
    }
    rebuildRows();
    endResetModel();
}

void ReportTableModel::setOnlyChanged(bool only)
{
    if (only == m_onlyChanged)
        return;
    beginResetModel();
    m_onlyChanged = only;
    rebuildRows();
    endResetModel();
}

void ReportTableModel::setFilter(const QString &text)
{
    if (text == m_filter)
        return;
    beginResetModel();
    m_filter = text;
    rebuildRows();
    endResetModel();
}

bool ReportTableModel::matches(int file, const QString &needle) const
{
    // newNameColumn() is -1 when the job does not rename and is skipped; the position column is
    // not searched, so typing a number only matches names and values.
    for (const int column : {int(FileColumn), int(ResultColumn), newNameColumn(), folderColumn()}) {
        if (column < 0)
            continue;
        if (text(file, column).contains(needle, Qt::CaseInsensitive))
            return true;
    }
    const TagRecord &before = oldRecord(file);
    const TagRecord &now = newRecord(file);
    for (const FieldColumn &c : m_fields) {
        // Both the old and the new value are searched, so a file matches by what it had as well as
        // by what it gets.
        if (Value(now, c).contains(needle, Qt::CaseInsensitive) || Value(before, c).contains(needle, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void ReportTableModel::rebuildRows()
{
    m_rows.clear();
    // Only files known to both the tree model and the report get a row, so a report longer than
    // the tree's list, or the reverse, never reads past either.
    const int files = qMin(m_tree.fileCount(), m_report.fileCount());
    // Surrounding spaces are ignored, and a filter of blanks shows every file.
    const QString needle = m_filter.trimmed();
    for (int file = 0; file < files; ++file) {
        if (m_onlyChanged && !m_tree.fileChanges(file) && m_tree.failure(file).isEmpty())
            continue;
        if (!needle.isEmpty() && !matches(file, needle))
            continue;
        m_rows << file;
    }
    // Files were added in ascending order, so the position sort needs no keys: descending is a
    // plain reverse.
    if (m_sortColumn == PositionColumn) {
        if (m_sortOrder == Qt::DescendingOrder)
            std::reverse(m_rows.begin(), m_rows.end());
        return;
    }
    // One key per file, compared as people sort ("2" before "10", case and accents second).
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(m_rows.size()));
    // A field sorts by the value the run leaves, not by the "old → new" text.
    const bool field = isField(m_sortColumn);
    for (const int file : std::as_const(m_rows)) {
        // Keys are built once per file rather than on each comparison; for example "Track 2" sorts
        // before "Track 10" because numeric mode compares the digits as numbers.
        keys.push_back(collator.sortKey(field ? Value(newRecord(file), m_fields.at(m_sortColumn - fieldStart()))
                                              : text(file, m_sortColumn)));
    }
    // A permutation of indexes is sorted rather than m_rows itself, so keys[i] stays paired with
    // m_rows[i]; the stable sort keeps equal keys in file order in both directions.
    std::vector<int> order(size_t(m_rows.size()));
    std::iota(order.begin(), order.end(), 0);
    const bool down = m_sortOrder == Qt::DescendingOrder;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = keys[size_t(a)].compare(keys[size_t(b)]);
        return down ? c > 0 : c < 0;
    });
    QList<int> sorted;
    sorted.reserve(m_rows.size());
    for (const int i : order)
        sorted << m_rows.at(i);
    m_rows = std::move(sorted);
}

void ReportTableModel::sort(int column, Qt::SortOrder order)
{
    // A column outside the table is ignored, leaving the current order.
    if (column < 0 || column >= columnCount())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes are remembered by file, not by row, so a selection or current cell
    // follows its file to the new row after sorting.
    const QModelIndexList before = persistentIndexList();
    QList<int> files;
    for (const QModelIndex &index : before)
        files << fileAt(index.row());
    m_sortColumn = column;
    m_sortOrder = order;
    rebuildRows();
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i) {
        // A file no longer among the rows gets an invalid index instead of pointing at another
        // file.
        const int row = static_cast<int>(m_rows.indexOf(files.at(i)));
        after << (row < 0 ? QModelIndex() : index(row, before.at(i).column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QString ReportTableModel::text(int file, int column) const
{
    switch (column) {
    case PositionColumn:
        // Shown counted from 1, while files are numbered from 0.
        return QString::number(file + 1);
    case FileColumn:
        return DisplayPath(FileNameOf(m_session.fileList.value(file)));
    case ResultColumn: {
        const QString failure = m_tree.failure(file);
        if (!failure.isEmpty())
            return QStringLiteral("FAILED: ") + failure;
        return m_tree.fileChanges(file) ? QStringLiteral("changes") : QStringLiteral("no change");
    }
    default:
        break;
    }
    if (column == newNameColumn())
        return m_tree.newName(file);
    if (column == folderColumn()) {
        QString folder = FolderOf(m_session.fileList.value(file));
        // The last character is dropped unless the folder is a single character, which is kept
        // whole.
        if (folder.size() > 1)
            folder.chop(1);
        return DisplayPath(folder);
    }
    const FieldColumn &c = m_fields.at(column - fieldStart());
    const QString now = Value(newRecord(file), c);
    const QString before = Value(oldRecord(file), c);
    // An unchanged cell shows the value once; a changed one shows both, with "(empty)" for a blank
    // side, e.g. "Rock → (empty)".
    if (Same(before, now, c))
        return now;
    const QString empty = QStringLiteral("(empty)");
    return (before.isEmpty() ? empty : before) + Arrow + (now.isEmpty() ? empty : now);
}

bool ReportTableModel::changed(int file, int column) const
{
    // The new-name cell counts as changed whenever a new name is set; of the other non-field
    // columns only the result can be marked, and only for a file that changes.
    if (column == newNameColumn())
        return !m_tree.newName(file).isEmpty();
    if (!isField(column))
        return column == ResultColumn && m_tree.fileChanges(file);
    const FieldColumn &c = m_fields.at(column - fieldStart());
    return !Same(Value(oldRecord(file), c), Value(newRecord(file), c), c);
}

int ReportTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ReportTableModel::columnCount(const QModelIndex &parent) const
{
    // The folder column is the last one, so the count is its index plus one.
    return parent.isValid() ? 0 : folderColumn() + 1;
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case PositionColumn:
            return QStringLiteral("#");
        case FileColumn:
            return QStringLiteral("File");
        case ResultColumn:
            return QStringLiteral("Result");
        default:
            break;
        }
        if (section == newNameColumn())
            return QStringLiteral("New name");
        if (section == folderColumn())
            return QStringLiteral("Folder");
        if (!isField(section))
            return {};
        const FieldColumn &c = m_fields.at(section - fieldStart());
        const QString version = c.version == 1 ? QStringLiteral("v1 ") : QStringLiteral("v2 ");
        // A field column is headed "v1 " or "v2 " plus the field's label; a column without a field
        // is headed "tag".
        return version + (c.field ? QString(c.field->label) : QStringLiteral("tag"));
    }
    if (role == Qt::ToolTipRole && section == newNameColumn())
        return QStringLiteral("Where the run moves the file, below the loaded folder (empty: it keeps its name)");
    if (role == Qt::ToolTipRole && isField(section)) {
        const FieldColumn &c = m_fields.at(section - fieldStart());
        return c.field ? QStringLiteral("ID3v%1 %2: the value before the run \u2192 after it, where it changes")
                             .arg(c.version)
                             .arg(QString(c.field->label))
                       : QStringLiteral("Whether the file has an ID3v%1 tag").arg(c.version);
    }
    return {};
}

QVariant ReportTableModel::data(const QModelIndex &index, int role) const
{
    // Guards against indexes left over from before a reset that now point past the rows or
    // columns.
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= columnCount())
        return {};
    const int file = m_rows.at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return text(file, column);
    case Qt::ToolTipRole:
        if (column == FileColumn || column == folderColumn())
            return DisplayPath(m_session.fileList.value(file));
        if (changed(file, column) && isField(column)) {
            const FieldColumn &c = m_fields.at(column - fieldStart());
            return QStringLiteral("Before: %1\nAfter: %2").arg(Value(oldRecord(file), c), Value(newRecord(file), c));
        }
        return text(file, column);
    case Qt::TextAlignmentRole:
        return column == PositionColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::DecorationRole:
        if (column == ResultColumn && !m_tree.failure(file).isEmpty())
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        return {};
    case Qt::FontRole:
        // Changed cells are drawn bold in the link colour; the position column is never marked.
        if (column != PositionColumn && changed(file, column)) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::ForegroundRole:
        if (column != PositionColumn && changed(file, column))
            return QApplication::palette().brush(QPalette::Link);
        return {};
    // Gives views and tests the same decision the font and colour use.
    case ChangedRole:
        return changed(file, column);
    default:
        return {};
    }
}

} // namespace orv
