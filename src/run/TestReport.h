#pragma once

#include "tags/TagRecord.h"

#include <QAbstractItemModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace orv {

// The internal id of a report index names its node kind and its file, so parent() needs
// no stored tree: id = file * KindCount + kind. Shared by the report's views.
namespace ReportNode {
enum Kind : quintptr { TopNode = 0, V1Node = 1, V2Node = 2, V1Field = 3, V2Field = 4, KindCount = 5 };
inline quintptr makeId(int file, Kind kind)
{
    return static_cast<quintptr>(file) * KindCount + kind;
}
inline int fileOf(quintptr id)
{
    return static_cast<int>(id / KindCount);
}
inline Kind kindOf(quintptr id)
{
    return static_cast<Kind>(id % KindCount);
}
} // namespace ReportNode

struct RunContext;
enum class TagField : uint8_t;

// The rows a file's report shows of the fields beyond the seven rows of each version:
// those the file holds, before or after the run (bit = the field's place in TagFields()).
// A file without them shows the seven rows alone, as a job of the six always did.
struct LaterRows {
    quint16 v1 = 0;
    quint16 v2 = 0;
    quint16 of(int version) const { return version == 1 ? v1 : v2; }
    friend bool operator==(const LaterRows &, const LaterRows &) = default;
};
LaterRows LaterRowsOf(const TagRecord &before, const TagRecord &after);

// The test report of the last run: for every processed file one top-level node
// "N [name]" with the children "ID3v1" and "ID3v2", each holding seven "Label=value"
// rows (17 nodes per file), then a row for each later field the file holds (LaterRows). Only the new records are stored; node texts and keys are
// computed when a view asks, so a report of 32767 files costs the records, not
// half a million tree items.
//
// Keys (data role KeyRole): top-level "id3tag" + N, version nodes "v1" + N / "v2" + N,
// where N is 17 times the number of files before it (0, 17, 34, ...: the nodes before
// the file's own when no file shows later rows); field rows have no key (an empty string).
class TestReportModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int KeyRole = Qt::UserRole;
    static constexpr int NodesPerFile = 17;
    static constexpr int FieldsPerVersion = 7;

    explicit TestReportModel(QObject *parent = nullptr);

    // Removes every node.
    void clear();
    // Room for this many files, so a run that knows its length does not regrow the store.
    void reserve(int files) { m_entries.reserve(files); }
    // Adds one file's nodes: the position and name are taken from the context now.
    void append(const TagRecord &record, const RunContext &context, LaterRows later = {});
    // Marks the file at this list position (1-based) as one whose tags came out as they
    // were, so nothing was written: its top-level text says "unchanged".
    void setUnchanged(int listPosition);
    bool unchanged(int file) const { return m_entries.at(file).unchanged; }

    int fileCount() const { return static_cast<int>(m_entries.size()); }
    int nodeCount() const { return fileCount() * NodesPerFile; }
    const TagRecord &recordAt(int file) const { return m_entries.at(file).record; }
    LaterRows laterRowsAt(int file) const { return m_entries.at(file).later; }
    // The rows of a version's node: the seven, then the later ones shown.
    static int RowCount(int version, LaterRows later);
    // The field a row shows (none for row 0, "TagPresent", or a row past the end).
    static std::optional<TagField> RowField(int version, int row, LaterRows later);

    // Texts for one file, without a view: the top-level text, and the seven row texts
    // of a version (1 or 2).
    QString fileText(int file) const;
    QString fileKey(int file) const;
    QString versionKey(int file, int version) const;
    QStringList fieldTexts(int file, int version) const;
    QString fieldText(int file, int version, int row) const;
    // fieldText appended to a text, without a string of its own (a report of thousands
    // of files is printed from these).
    void appendFieldText(QString &to, int file, int version, int row) const;
    // The value a field row shows for a record (the row's text without its label).
    static QString FieldValue(const TagRecord &record, int version, int row, LaterRows later = {});
    // The texts of a file's nodes from its parts, for a front that prints each file as it
    // is done and keeps no report.
    static QString FileNodeText(int listPosition, const QString &fileName, bool unchanged);
    static void AppendFieldText(QString &to, const TagRecord &record, int version, int row, LaterRows later = {});
    // The name a file's node shows.
    static QString NodeName(const QString &path);

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;

private:
    struct Entry {
        int listPosition = 0;
        QString fileName;
        TagRecord record;
        bool unchanged = false;
        LaterRows later;
    };
    QList<Entry> m_entries;
};

// Adds the record to the report for the file the context names (FillTestReport); old is
// the file's record before the run, which decides the later rows shown.
void FillTestReport(const TagRecord &record, const TagRecord &old, const RunContext &context,
                    TestReportModel &report);

} // namespace orv
