#include "run/TestReport.h"

#include "filelist/FileList.h"
#include "macros/RunContext.h"
#include "platform/PathCodec.h"
#include "tags/TagAccess.h"
#include "tags/TagFields.h"

namespace orv {

namespace {

using namespace ReportNode;

QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

TestReportModel::TestReportModel(QObject *parent) : QAbstractItemModel(parent) {}

void TestReportModel::clear()
{
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

void TestReportModel::append(const TagRecord &record, const RunContext &context)
{
    const int row = fileCount();
    beginInsertRows(QModelIndex(), row, row);
    m_entries.append(Entry{context.ListPosition, NodeName(context.CurrentFile), record});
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
    AppendFieldText(to, m_entries.at(file).record, version, row);
}

void TestReportModel::AppendFieldText(QString &to, const TagRecord &r, int version, int row)
{
    if (row < 0 || row >= FieldsPerVersion)
        return;
    if (row == 0) {
        to += QLatin1String("TagPresent=") + FieldValue(r, version, row);
        return;
    }
    const TagFieldInfo &f = FieldInfo(ReportOrder[size_t(row - 1)]);
    to += f.label;
    to += QLatin1Char('=');
    FixedText TagRecord::*text = version == 1 ? f.v1Text : f.v2Text;
    // The texts' own characters, blanks trimmed as FieldValue trims them.
    if (text)
        to += TrimBlanksView((r.*text).text());
    else
        to += FieldValue(r, version, row);
}

QString TestReportModel::FieldValue(const TagRecord &r, int version, int row)
{
    const bool v1 = version == 1;
    if (row == 0)
        return boolText(v1 ? r.V1TAGEXIST : r.V2TAGEXIST);
    if (row < 0 || row >= FieldsPerVersion)
        return QString();
    const TagFieldInfo &f = FieldInfo(ReportOrder[size_t(row - 1)]);
    FixedText TagRecord::*text = v1 ? f.v1Text : f.v2Text;
    // ID3v1 holds a genre number, ID3v2 the genre text (never looked up).
    return text ? (r.*text).trimmed() : GenreName(r.v1Genre);
}

QStringList TestReportModel::fieldTexts(int file, int version) const
{
    QStringList texts;
    for (int row = 0; row < FieldsPerVersion; ++row)
        texts << fieldText(file, version, row);
    return texts;
}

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
        return row < FieldsPerVersion ? createIndex(row, 0, makeId(file, V1Field)) : QModelIndex();
    case V2Node:
        return row < FieldsPerVersion ? createIndex(row, 0, makeId(file, V2Field)) : QModelIndex();
    default:
        return {};
    }
}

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
    case V2Node:
        return FieldsPerVersion;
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

void FillTestReport(const TagRecord &record, const RunContext &context, TestReportModel &report)
{
    report.append(record, context);
}

} // namespace orv
