#include "app/ReportView.h"

#include "filelist/FileList.h"
#include "platform/Codec.h"
#include "platform/PathCodec.h"
#include "run/Session.h"
#include "run/TestReport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QTimer>
#include "app/RoomyRows.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace orv {

namespace {

using ReportNode::Kind;
using ReportNode::TopNode;
using ReportNode::V1Node;
using ReportNode::V2Node;
using ReportNode::V1Field;
using ReportNode::V2Field;

// The report's node ids, spread over the whole id range. Item views keep expanded rows as
// persistent indexes in a hash keyed on row plus id, and the report's small dense ids
// pile those keys into long runs, which made expanding and collapsing thousands of files
// take minutes. Multiplying by an odd constant is undone by its inverse.
constexpr quintptr Spread = 0x9E3779B97F4A7C15ull;
constexpr quintptr Unspread = 0xF1DE83E19937733Dull;
static_assert(Spread * Unspread == 1, "inverse");

quintptr nodeId(int file, Kind kind)
{
    return ReportNode::makeId(file, kind) * Spread;
}

int nodeFile(quintptr id)
{
    return ReportNode::fileOf(id * Unspread);
}

Kind nodeKind(quintptr id)
{
    return ReportNode::kindOf(id * Unspread);
}

constexpr int Fields = TestReportModel::FieldsPerVersion;
// ID3v1 rows: 1 track, 2 title, 3 artist, 4 album, 5 year.

} // namespace

ReportViewModel::ReportViewModel(const Session &session, QObject *parent)
    : QAbstractItemModel(parent), m_session(session), m_report(session.report)
{
    ClearTagRecord(m_empty);
}

bool ReportViewModel::Id3v1Cut(const TagRecord &record, int row)
{
    // Report rows 2 to 5 are title, artist, album and year.
    static constexpr uint8_t bits[] = {0, 0, TagRecord::V1ClippedTitle, TagRecord::V1ClippedArtist,
                                       TagRecord::V1ClippedAlbum, TagRecord::V1ClippedYear, 0};
    return row >= 0 && row < 7 && (record.v1Clipped & bits[row]) != 0;
}

const TagRecord &ReportViewModel::oldRecord(int file) const
{
    // The report holds the files in list order from the first one, so a report row is
    // also the file's place in the undo store.
    const TagRecord *kept = m_session.undo.oldRecord(file);
    return kept ? *kept : m_empty;
}

void ReportViewModel::clear()
{
    beginResetModel();
    m_files.clear();
    m_shown.clear();
    m_rowOf.clear();
    endResetModel();
}

ReportViewModel::ChangedRows ReportViewModel::CompareRecords(const TagRecord &before, const TagRecord &now)
{
    ChangedRows rows = {0, 0};
    for (int v = 0; v < 2; ++v) {
        for (int row = 0; row < Fields; ++row) {
            const QString a = TestReportModel::FieldValue(now, v + 1, row);
            const QString b = TestReportModel::FieldValue(before, v + 1, row);
            // The ID3v1 track is a number in the file: "01" and "1" are the same.
            const bool same = v == 0 && row == 1 ? a.toInt() == b.toInt() : a == b;
            if (!same)
                rows[v] |= quint16(1u << row);
        }
    }
    return rows;
}

void ReportViewModel::refresh(const QHash<int, QString> &failures, const QList<ChangedRows> &changed,
                              const QHash<int, QString> &notes)
{
    beginResetModel();
    const int count = m_report.fileCount();
    const bool given = changed.size() == count;
    m_files.resize(count);
    for (int file = 0; file < count; ++file) {
        FileInfo &info = m_files[file];
        info = FileInfo();
        info.changedRows = given ? changed.at(file) : CompareRecords(oldRecord(file), m_report.recordAt(file));
        info.changed = info.changedRows[0] || info.changedRows[1];
        info.failure = failures.value(file);
        info.note = notes.value(file);
    }
    rebuildShown();
    endResetModel();
}

void ReportViewModel::setOnlyChanged(bool only)
{
    if (only == m_onlyChanged)
        return;
    beginResetModel();
    m_onlyChanged = only;
    rebuildShown();
    endResetModel();
}

void ReportViewModel::rebuildShown()
{
    m_shown.clear();
    m_rowOf.fill(-1, m_files.size());
    for (int file = 0; file < m_files.size(); ++file) {
        if (m_onlyChanged && !m_files.at(file).changed && m_files.at(file).failure.isEmpty())
            continue;
        m_rowOf[file] = static_cast<int>(m_shown.size());
        m_shown << file;
    }
}

QModelIndex ReportViewModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    if (!parent.isValid())
        return row < m_shown.size() ? createIndex(row, column, nodeId(m_shown.at(row), TopNode)) : QModelIndex();
    if (parent.column() != 0)
        return {};
    const quintptr pid = parent.internalId();
    const int file = nodeFile(pid);
    switch (nodeKind(pid)) {
    case TopNode:
        return row < 2 ? createIndex(row, column, nodeId(file, row == 0 ? V1Node : V2Node)) : QModelIndex();
    case V1Node:
        return row < Fields ? createIndex(row, column, nodeId(file, V1Field)) : QModelIndex();
    case V2Node:
        return row < Fields ? createIndex(row, column, nodeId(file, V2Field)) : QModelIndex();
    default:
        return {};
    }
}

QModelIndex ReportViewModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const quintptr id = child.internalId();
    const int file = nodeFile(id);
    switch (nodeKind(id)) {
    case V1Node:
    case V2Node:
        return createIndex(m_rowOf.value(file, 0), 0, nodeId(file, TopNode));
    case V1Field:
        return createIndex(0, 0, nodeId(file, V1Node));
    case V2Field:
        return createIndex(1, 0, nodeId(file, V2Node));
    default:
        return {};
    }
}

int ReportViewModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return static_cast<int>(m_shown.size());
    if (parent.column() != 0)
        return 0;
    switch (nodeKind(parent.internalId())) {
    case TopNode:
        return 2;
    case V1Node:
    case V2Node:
        return Fields;
    default:
        return 0;
    }
}

int ReportViewModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

bool ReportViewModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant ReportViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NewColumn:
        return QStringLiteral("File / new value");
    case BeforeColumn:
        return QStringLiteral("Folder / before the run");
    case NoteColumn:
        return QStringLiteral("Note");
    default:
        return {};
    }
}

QVariant ReportViewModel::fieldData(int file, int version, int row, int column, int role) const
{
    const bool changed = m_files.at(file).changedRows[version - 1] & (1u << row);
    const TagRecord &now = m_report.recordAt(file);
    const QString value = TestReportModel::FieldValue(now, version, row);
    // The new record holds ID3v1 texts as the file will; the note says where that is not
    // what the templates gave.
    const bool cut = version == 1 && now.V1TAGEXIST && Id3v1Cut(now, row);
    const QString &held = value;
    switch (column) {
    case NewColumn:
        if (role == Qt::DisplayRole)
            return m_report.fieldText(file, version, row);
        if (role == TestReportModel::KeyRole)
            return QString();
        if (role == Qt::ToolTipRole)
            return value;
        break;
    case BeforeColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return changed ? TestReportModel::FieldValue(oldRecord(file), version, row) : QString();
        break;
    case NoteColumn:
        if ((role == Qt::DisplayRole || role == Qt::ToolTipRole) && !cut && changed && row > 0 && value.trimmed().isEmpty()
            && !TestReportModel::FieldValue(oldRecord(file), version, row).trimmed().isEmpty())
            return QStringLiteral("emptied");
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return cut ? QStringLiteral("the file holds: ") + held : QString();
        if (role == Qt::DecorationRole && cut)
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
        break;
    default:
        break;
    }
    if (role == Qt::FontRole && changed && column == NewColumn) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role == Qt::ForegroundRole && changed && column == NewColumn)
        return QApplication::palette().brush(QPalette::Link);
    return {};
}

QVariant ReportViewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const quintptr id = index.internalId();
    const int file = nodeFile(id);
    if (file >= m_files.size() || file >= m_report.fileCount())
        return {};
    const int column = index.column();
    const FileInfo &info = m_files.at(file);
    switch (nodeKind(id)) {
    case TopNode:
        if (column == NewColumn) {
            if (role == Qt::DisplayRole)
                return m_report.fileText(file);
            if (role == TestReportModel::KeyRole)
                return m_report.fileKey(file);
            if (role == Qt::ToolTipRole)
                return DisplayPath(m_session.fileList.value(file));
            if (role == Qt::DecorationRole && !info.failure.isEmpty())
                return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
            if (role == Qt::FontRole && info.changed) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
        } else if (column == BeforeColumn) {
            if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
                QString folder = FolderOf(m_session.fileList.value(file));
                if (folder.size() > 1)
                    folder.chop(1);
                return DisplayPath(folder);
            }
        } else if (column == NoteColumn) {
            if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
                if (!info.failure.isEmpty())
                    return QStringLiteral("FAILED: ") + info.failure;
                if (!info.note.isEmpty())
                    return info.note;
                return info.changed ? QString() : QStringLiteral("no change");
            }
        }
        return {};
    case V1Node:
    case V2Node:
        if (column != NewColumn)
            return {};
        if (role == Qt::DisplayRole)
            return nodeKind(id) == V1Node ? QStringLiteral("ID3v1") : QStringLiteral("ID3v2");
        if (role == TestReportModel::KeyRole)
            return m_report.versionKey(file, nodeKind(id) == V1Node ? 1 : 2);
        if (role == Qt::FontRole && info.changedRows[nodeKind(id) == V1Node ? 0 : 1]) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case V1Field:
    case V2Field:
        return fieldData(file, nodeKind(id) == V1Field ? 1 : 2, index.row(), column, role);
    default:
        return {};
    }
}

ReportView::ReportView(const Session &session, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frameREPORTVIEW"));
    m_model = new ReportViewModel(session, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    m_onlyChanged = new QCheckBox(QStringLiteral("&Only files that change"), this);
    m_onlyChanged->setObjectName(QStringLiteral("chkONLYCHANGED"));
    m_onlyChanged->setToolTip(QStringLiteral("Hide the files whose tags stay as they are."));
    m_expand = new QPushButton(QStringLiteral("&Expand all"), this);
    m_expand->setObjectName(QStringLiteral("cmdEXPANDALL"));
    m_expand->setAutoDefault(false);
    m_collapse = new QPushButton(QStringLiteral("Co&llapse all"), this);
    m_collapse->setObjectName(QStringLiteral("cmdCOLLAPSEALL"));
    m_collapse->setAutoDefault(false);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("lblREPORTSUMMARY"));
    // One row of controls above the tree, the count among them, so the tree keeps the
    // page's height.
    bar->addWidget(m_onlyChanged);
    bar->addSpacing(8);
    bar->addWidget(m_summary, 1);
    bar->addWidget(m_expand);
    bar->addWidget(m_collapse);
    layout->addLayout(bar);

    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("treeTEST"));
    m_tree->setToolTip(QStringLiteral("Click + to expand tags on current item."));
    m_tree->setUniformRowHeights(true);
    m_tree->setAlternatingRowColors(true);
    m_tree->setIndentation(qMax(12, m_tree->fontMetrics().height()));
    UseRoomyRows(m_tree);
    m_tree->setModel(m_model);
    m_tree->header()->setStretchLastSection(true);
    m_tree->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_tree->header()->setMinimumSectionSize(m_tree->fontMetrics().horizontalAdvance(QStringLiteral("Note")) + 16);
    layout->addWidget(m_tree, 1);

    connect(m_onlyChanged, &QCheckBox::toggled, this, [this](bool on) {
        m_model->setOnlyChanged(on);
        updateSummary();
        fitColumns();
    });
    connect(m_expand, &QPushButton::clicked, this, [this] {
        m_tree->expandAll();
        fitColumns();
    });
    connect(m_collapse, &QPushButton::clicked, this, [this] {
        m_tree->collapseAll();
        fitColumns();
    });
    // Expanding all reports every row it opens: the columns are fitted once afterwards.
    m_fitLater = new QTimer(this);
    m_fitLater->setSingleShot(true);
    m_fitLater->setInterval(0);
    connect(m_fitLater, &QTimer::timeout, this, &ReportView::fitColumns);
    connect(m_tree, &QTreeView::expanded, m_fitLater, qOverload<>(&QTimer::start));
}

void ReportView::refresh(const QHash<int, QString> &failures, const QList<ReportViewModel::ChangedRows> &changed,
                         const QHash<int, QString> &notes)
{
    m_model->refresh(failures, changed, notes);
    fitColumns();
    updateSummary();
}

void ReportView::fitColumns()
{
    // Each column as wide as what it shows (the rows on screen and about a thousand
    // around them, so a long report is measured quickly); the note takes what is left.
    // The new values come first and stay in view; a long folder scrolls sideways.
    m_tree->resizeColumnToContents(ReportViewModel::NewColumn);
    m_tree->resizeColumnToContents(ReportViewModel::BeforeColumn);
}

void ReportView::updateSummary()
{
    const int files = m_model->shownFiles();
    int changing = 0;
    for (int row = 0; row < files; ++row)
        changing += m_model->fileChanges(nodeFile(m_model->index(row, 0).internalId())) ? 1 : 0;
    m_summary->setText(QStringLiteral("%1 files, %2 change").arg(files).arg(changing));
    m_summary->setToolTip(QStringLiteral("%1 files shown, %2 of them change").arg(files).arg(changing));
}

} // namespace orv
