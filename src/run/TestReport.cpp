#include "run/TestReport.h"

#include "filelist/FileList.h"
#include "macros/RunContext.h"
#include "tags/TagAccess.h"

namespace orv {

namespace {

// The internal id of an index names its node kind and its file, so parent() needs no
// stored tree: id = file * KindCount + kind.
enum Kind : quintptr { TopNode = 0, V1Node = 1, V2Node = 2, V1Field = 3, V2Field = 4, KindCount = 5 };

quintptr makeId(int file, Kind kind)
{
    return static_cast<quintptr>(file) * KindCount + kind;
}
int fileOf(quintptr id)
{
    return static_cast<int>(id / KindCount);
}
Kind kindOf(quintptr id)
{
    return static_cast<Kind>(id % KindCount);
}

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
    m_entries.append(Entry{context.ListPosition, FileNameOf(context.CurrentFile), record});
    endInsertRows();
}

QString TestReportModel::fileText(int file) const
{
    const Entry &e = m_entries.at(file);
    return QString::number(e.listPosition) + QStringLiteral(" [") + e.fileName + QLatin1Char(']');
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

QStringList TestReportModel::fieldTexts(int file, int version) const
{
    const TagRecord &r = m_entries.at(file).record;
    if (version == 1) {
        return {QStringLiteral("TagPresent=") + boolText(r.V1TAGEXIST),
                QStringLiteral("Track=") + r.v1Track.trimmed(),
                QStringLiteral("Title=") + r.v1title.trimmed(),
                QStringLiteral("Artist=") + r.v1Artist.trimmed(),
                QStringLiteral("Album=") + r.v1Album.trimmed(),
                QStringLiteral("Year=") + r.v1Year.trimmed(),
                QStringLiteral("Genre=") + GenreName(r.v1Genre)};
    }
    return {QStringLiteral("TagPresent=") + boolText(r.V2TAGEXIST),
            QStringLiteral("Track=") + r.v2track.trimmed(),
            QStringLiteral("Title=") + r.v2title.trimmed(),
            QStringLiteral("Artist=") + r.v2artist.trimmed(),
            QStringLiteral("Album=") + r.v2album.trimmed(),
            QStringLiteral("Year=") + r.v2year.trimmed(),
            QStringLiteral("Genre=") + r.v2genre.trimmed()};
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
        return fieldTexts(file, kindOf(id) == V1Field ? 1 : 2).at(index.row());
    default:
        return {};
    }
}

void FillTestReport(const TagRecord &record, const RunContext &context, TestReportModel &report)
{
    report.append(record, context);
}

} // namespace orv
