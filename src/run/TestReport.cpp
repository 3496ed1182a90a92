/*
 * Serves the run's test report as a Qt item model that stores one entry per processed file and
 * builds node texts and keys only when a view asks. Each index carries its file and node kind in
 * its internal id (ReportNode), so index() and parent() rebuild the tree of file, version and
 * field rows without stored items. A version shows seven fixed rows plus one per set bit of the
 * file's LaterRows, which LaterRowsOf derives from the records before and after the run. Files are
 * only added at the end; setUnchanged marks one and clear empties the model.
 */
#include "run/TestReport.h"

#include "filelist/FileList.h"
#include "macros/RunContext.h"
#include "platform/PathCodec.h"
#include "tags/TagAccess.h"
#include "tags/TagFields.h"

#include <bit>

namespace orv {

namespace {

using namespace ReportNode;

QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

// A field gets a row when either record holds non-blank text, so a field the run cleared still
// shows, blank; fields marked inScript never get a bit.
LaterRows LaterRowsOf(const TagRecord &before, const TagRecord &after)
{
    LaterRows rows;
    for (size_t i = 0; i < TagFields().size(); ++i) {
        const TagFieldInfo &f = TagFields()[i];
        if (f.inScript)
            continue;
        if (f.v1Text && (!(before.*f.v1Text).isBlank() || !(after.*f.v1Text).isBlank()))
            rows.v1 |= quint16(1u << i);
        if (!(before.*f.v2Text).isBlank() || !(after.*f.v2Text).isBlank())
            rows.v2 |= quint16(1u << i);
    }
    return rows;
}

// Example: a v2 mask with two bits set gives 7 + 2 = 9 rows, row 0 being TagPresent.
int TestReportModel::RowCount(int version, LaterRows later)
{
    return FieldsPerVersion + std::popcount(later.of(version));
}

std::optional<TagField> TestReportModel::RowField(int version, int row, LaterRows later)
{
    if (row <= 0)
        return std::nullopt;
    // Rows 1 to 6 come from ReportOrder; with row 0 they make the seven fixed rows.
    if (row < FieldsPerVersion)
        return ReportOrder[size_t(row - 1)];
    // Later rows follow the set bits in TagFields() order: with bits 9 and 11 set, row 7 gives
    // field 9 and row 8 field 11; a row beyond the last set bit gives none.
    int left = row - FieldsPerVersion;
    const quint16 mask = later.of(version);
    for (size_t i = 0; i < TagFields().size(); ++i) {
        if (!(mask & (1u << i)))
            continue;
        if (left-- == 0)
            return TagFields()[i].field;
    }
    return std::nullopt;
}

TestReportModel::TestReportModel(QObject *parent) : QAbstractItemModel(parent) {}

void TestReportModel::clear()
{
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

// The new row is the count before the insert, so the view hears of exactly one new top-level node;
// position and name are copied from the context now.
void TestReportModel::append(const TagRecord &record, const RunContext &context, LaterRows later)
{
    const int row = fileCount();
    beginInsertRows(QModelIndex(), row, row);
    m_entries.append(Entry{context.ListPosition, NodeName(context.CurrentFile), record, false, later});
    endInsertRows();
}

QString TestReportModel::NodeName(const QString &path)
{
    return DisplayPath(FileNameOf(path));
}

QString TestReportModel::FileNodeText(int listPosition, const QString &fileName, bool unchanged)
{
    return QString::number(listPosition) + QStringLiteral(" [") + fileName + QLatin1Char(']')
        + (unchanged ? QStringLiteral(" unchanged") : QString());
}

QString TestReportModel::fileText(int file) const
{
    const Entry &e = m_entries.at(file);
    return FileNodeText(e.listPosition, e.fileName, e.unchanged);
}

// A position with no entry changes nothing; a found one signals only its top-level index, the one
// node whose text shows the mark.
void TestReportModel::setUnchanged(int listPosition)
{
    // The file just added, almost always: look from the end.
    for (int file = fileCount() - 1; file >= 0; --file) {
        if (m_entries.at(file).listPosition == listPosition) {
            m_entries[file].unchanged = true;
            const QModelIndex top = index(file, 0);
            emit dataChanged(top, top);
            return;
        }
    }
}

// Counts 17 nodes per file whatever its later rows: file 2 gives id3tag34, and versionKey gives
// v134 and v234.
QString TestReportModel::fileKey(int file) const
{
    return QStringLiteral("id3tag") + QString::number(file * NodesPerFile);
}

QString TestReportModel::versionKey(int file, int version) const
{
    return (version == 1 ? QStringLiteral("v1") : QStringLiteral("v2"))
        + QString::number(file * NodesPerFile);
}

QString TestReportModel::fieldText(int file, int version, int row) const
{
    QString text;
    appendFieldText(text, file, version, row);
    return text;
}

void TestReportModel::appendFieldText(QString &to, int file, int version, int row) const
{
    const Entry &e = m_entries.at(file);
    AppendFieldText(to, e.record, version, row, e.later);
}

void TestReportModel::AppendFieldText(QString &to, const TagRecord &r, int version, int row, LaterRows later)
{
    // Row 0 writes TagPresent=True or False; a row past the end writes nothing, not even the
    // label.
    if (row == 0) {
        to += QLatin1String("TagPresent=") + FieldValue(r, version, row);
        return;
    }
    const std::optional<TagField> field = RowField(version, row, later);
    if (!field)
        return;
    const TagFieldInfo &f = FieldInfo(*field);
    to += f.label;
    to += QLatin1Char('=');
    FixedText TagRecord::*text = version == 1 ? f.v1Text : f.v2Text;
    // The texts' own characters, blanks trimmed as FieldValue trims them.
    if (text)
        to += TrimBlanksView((r.*text).text());
    else
        to += FieldValue(r, version, row, later);
}

QString TestReportModel::FieldValue(const TagRecord &r, int version, int row, LaterRows later)
{
    const bool v1 = version == 1;
    if (row == 0)
        return boolText(v1 ? r.V1TAGEXIST : r.V2TAGEXIST);
    const std::optional<TagField> field = RowField(version, row, later);
    if (!field)
        return QString();
    const TagFieldInfo &f = FieldInfo(*field);
    FixedText TagRecord::*text = v1 ? f.v1Text : f.v2Text;
    // ID3v1 holds a genre number, ID3v2 the genre text (never looked up).
    return text ? (r.*text).trimmed() : GenreName(r.v1Genre);
}

QStringList TestReportModel::fieldTexts(int file, int version) const
{
    QStringList texts;
    const int rows = RowCount(version, m_entries.at(file).later);
    for (int row = 0; row < rows; ++row)
        texts << fieldText(file, version, row);
    return texts;
}

// Top nodes take the file as their row, with children row 0 for ID3v1 and row 1 for ID3v2; a field
// id holds only file and kind, so the index's row picks the field. Other columns give an invalid
// index.
QModelIndex TestReportModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column != 0)
        return {};
    if (!parent.isValid())
        return row < fileCount() ? createIndex(row, 0, makeId(row, TopNode)) : QModelIndex();
    const quintptr pid = parent.internalId();
    const int file = fileOf(pid);
    switch (kindOf(pid)) {
    case TopNode:
        return row < 2 ? createIndex(row, 0, makeId(file, row == 0 ? V1Node : V2Node)) : QModelIndex();
    case V1Node:
        return file < fileCount() && row < RowCount(1, m_entries.at(file).later)
            ? createIndex(row, 0, makeId(file, V1Field)) : QModelIndex();
    case V2Node:
        return file < fileCount() && row < RowCount(2, m_entries.at(file).later)
            ? createIndex(row, 0, makeId(file, V2Field)) : QModelIndex();
    default:
        return {};
    }
}

// Rebuilt from the id alone: a version node hangs under its file's top node at row file, a field
// row under row 0 or 1 of that file, and a top node under the root.
QModelIndex TestReportModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const quintptr id = child.internalId();
    const int file = fileOf(id);
    switch (kindOf(id)) {
    case V1Node:
    case V2Node:
        return createIndex(file, 0, makeId(file, TopNode));
    case V1Field:
        return createIndex(0, 0, makeId(file, V1Node));
    case V2Field:
        return createIndex(1, 0, makeId(file, V2Node));
    default:
        return {};
    }
}

// Field rows and any column but 0 have no children; a version node's count drops to 0 once its
// file is gone, as after clear.
int TestReportModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return fileCount();
    if (parent.column() != 0)
        return 0;
    switch (kindOf(parent.internalId())) {
    case TopNode:
        return 2;
    case V1Node:
    case V2Node: {
        const int file = fileOf(parent.internalId());
        return file < fileCount() ? RowCount(kindOf(parent.internalId()) == V1Node ? 1 : 2, m_entries.at(file).later) : 0;
    }
    default:
        return 0;
    }
}

int TestReportModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool TestReportModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

// An index whose file is past the end, as one kept across a clear, gets an empty value; field rows
// answer KeyRole with an empty string.
QVariant TestReportModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != KeyRole))
        return {};
    const quintptr id = index.internalId();
    const int file = fileOf(id);
    if (file >= fileCount())
        return {};
    switch (kindOf(id)) {
    case TopNode:
        return role == KeyRole ? fileKey(file) : fileText(file);
    case V1Node:
        return role == KeyRole ? versionKey(file, 1) : QStringLiteral("ID3v1");
    case V2Node:
        return role == KeyRole ? versionKey(file, 2) : QStringLiteral("ID3v2");
    case V1Field:
    case V2Field:
        if (role == KeyRole)
            return QString();
        return fieldText(file, kindOf(id) == V1Field ? 1 : 2, index.row());
    default:
        return {};
    }
}

void FillTestReport(const TagRecord &record, const TagRecord &old, const RunContext &context,
                    TestReportModel &report)
{
    report.append(record, context, LaterRowsOf(old, record));
}

} // namespace orv
