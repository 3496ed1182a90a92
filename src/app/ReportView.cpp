/*
 * Shows the test report two ways in one widget: a tree model with a top node per shown file, an
 * ID3v1 and an ID3v2 node under each, and one row per field under those, plus the table model
 * built on that tree. ReportViewModel::refresh stores per file a bitmask of changed rows for each
 * version, its failure, new name and note, then rebuilds which files are shown; each reset of the
 * tree model refreshes the table through a connection. ReportView sends the only-changed box to
 * both models and the filter to the table only, and fits columns late: the tree after each change,
 * the table when its tab is actually shown. Node ids pack a file and a node kind and are spread by
 * an odd multiplier, undone by its inverse.
 */
#include "app/ReportView.h"

#include "app/ReportTable.h"

#include "filelist/FileList.h"
#include "platform/Codec.h"
#include "platform/PathCodec.h"
#include "run/Session.h"
#include "run/TestReport.h"
#include "tags/TagFields.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QTimer>
#include "app/RoomyRows.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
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
// The static_assert checks that the product wraps to 1 in quintptr arithmetic, so multiplying a
// spread id by Unspread gives back the packed id exactly.
constexpr quintptr Unspread = 0xF1DE83E19937733Dull;
static_assert(Spread * Unspread == 1, "inverse");

// Every index the tree model creates goes through nodeId, and every id it reads goes through
// nodeFile or nodeKind, so the spread never leaks into file numbers.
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


} // namespace

ReportViewModel::ReportViewModel(const Session &session, QObject *parent)
    : QAbstractItemModel(parent), m_session(session), m_report(session.report)
{
    ClearTagRecord(m_empty);
}

// A row with no field, such as the tag row, is never reported as cut; otherwise the field's bit in
// the record's v1Clipped mask decides.
bool ReportViewModel::Id3v1Cut(const TagRecord &record, int row, LaterRows later)
{
    const std::optional<TagField> field = TestReportModel::RowField(1, row, later);
    return field && (record.v1Clipped & FieldInfo(*field).v1ClippedBit) != 0;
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
    // m_rowOf is emptied too, so parent() lookups fall back to row 0 until the next refresh.
    beginResetModel();
    m_files.clear();
    m_shown.clear();
    m_rowOf.clear();
    endResetModel();
}

// Returns one 16-bit mask per version, bit r set when row r's shown value differs, so a mask tells
// about row indexes 0 to 15. The rows depend on both records through LaterRowsOf, so before and
// after are laid out alike. Row 0 has no field and is always compared by its shown value.
ReportViewModel::ChangedRows ReportViewModel::CompareRecords(const TagRecord &before, const TagRecord &now)
{
    ChangedRows rows = {0, 0};
    const LaterRows later = LaterRowsOf(before, now);
    for (int v = 0; v < 2; ++v) {
        const int count = TestReportModel::RowCount(v + 1, later);
        for (int row = 0; row < count; ++row) {
            // A text field holding the same text shows the same value: no need to make both.
            const std::optional<TagField> field = row > 0 ? TestReportModel::RowField(v + 1, row, later) : std::nullopt;
            FixedText TagRecord::*text = !field ? nullptr : v == 0 ? FieldInfo(*field).v1Text : FieldInfo(*field).v2Text;
            if (text && now.*text == before.*text)
                continue;
            const QString a = TestReportModel::FieldValue(now, v + 1, row, later);
            const QString b = TestReportModel::FieldValue(before, v + 1, row, later);
            // The ID3v1 track is a number in the file: "01" and "1" are the same.
            const bool same = v == 0 && row == 1 ? a.toInt() == b.toInt() : a == b;
            if (!same)
                rows[v] |= quint16(1u << row);
        }
    }
    return rows;
}

void ReportViewModel::refresh(const QHash<int, QString> &failures, const QList<ChangedRows> &changed,
                              const QHash<int, QString> &newNames, const QHash<int, QString> &notes)
{
    beginResetModel();
    const int count = m_report.fileCount();
    // The given masks are used only when there is exactly one per file; otherwise every file is
    // compared again here, which walks both records of each file.
    const bool given = changed.size() == count;
    m_files.resize(count);
    for (int file = 0; file < count; ++file) {
        FileInfo &info = m_files[file];
        // Reset to default first, so a failure, name or note from the last run cannot survive into
        // this one.
        info = FileInfo();
        info.changedRows = given ? changed.at(file) : CompareRecords(oldRecord(file), m_report.recordAt(file));
        info.failure = failures.value(file);
        info.newName = newNames.value(file);
        info.note = notes.value(file);
        // A file changes when any row of either version changes or it gets a new name.
        info.changed = info.changedRows[0] || info.changedRows[1] || !info.newName.isEmpty();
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

// m_shown maps shown rows to files and m_rowOf maps each file back to its row, -1 for a hidden
// one; parent() needs the second to find a version node's top row.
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
    // Only the first column has children, as usual for a tree.
    if (parent.column() != 0)
        return {};
    const quintptr pid = parent.internalId();
    const int file = nodeFile(pid);
    switch (nodeKind(pid)) {
    case TopNode:
        // Under a file, row 0 is always ID3v1 and row 1 ID3v2, which parent() relies on below.
        return row < 2 ? createIndex(row, column, nodeId(file, row == 0 ? V1Node : V2Node)) : QModelIndex();
    case V1Node:
        // All field rows of one version share one id and are told apart by their row; a file past
        // the report's end has none.
        return file < m_report.fileCount() && row < TestReportModel::RowCount(1, m_report.laterRowsAt(file))
            ? createIndex(row, column, nodeId(file, V1Field))
            : QModelIndex();
    case V2Node:
        return file < m_report.fileCount() && row < TestReportModel::RowCount(2, m_report.laterRowsAt(file))
            ? createIndex(row, column, nodeId(file, V2Field))
            : QModelIndex();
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
        // A version node's parent is its file's shown row; a file outside m_rowOf falls back to
        // row 0.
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
    case V2Node: {
        const int file = nodeFile(parent.internalId());
        // The number of field rows depends on the file's later rows, so two files can show
        // different counts.
        return file < m_report.fileCount()
            ? TestReportModel::RowCount(nodeKind(parent.internalId()) == V1Node ? 1 : 2, m_report.laterRowsAt(file))
            : 0;
    }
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
    // Derived from rowCount, so a file beyond the report shows no expander for empty version
    // nodes.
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
    // The change flag comes from the stored mask, not from comparing again on every paint.
    const bool changed = m_files.at(file).changedRows[version - 1] & (1u << row);
    const TagRecord &now = m_report.recordAt(file);
    const LaterRows later = m_report.laterRowsAt(file);
    const QString value = TestReportModel::FieldValue(now, version, row, later);
    // The new record holds ID3v1 texts as the file will; the note says where that is not
    // what the templates gave.
    const bool cut = version == 1 && now.V1TAGEXIST && Id3v1Cut(now, row, later);
    const QString &held = value;
    switch (column) {
    case NewColumn:
        // The shown text is the report's own field text; the tooltip carries the plain value.
        if (role == Qt::DisplayRole)
            return m_report.fieldText(file, version, row);
        if (role == TestReportModel::KeyRole)
            return QString();
        if (role == Qt::ToolTipRole)
            return value;
        break;
    case BeforeColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return changed ? TestReportModel::FieldValue(oldRecord(file), version, row, later) : QString();
        break;
    case NoteColumn:
        // "emptied" is only for a field row (not row 0) that changes, is not cut, and goes from a
        // non-blank old value to a blank new one.
        if ((role == Qt::DisplayRole || role == Qt::ToolTipRole) && !cut && changed && row > 0 && value.trimmed().isEmpty()
            && !TestReportModel::FieldValue(oldRecord(file), version, row).trimmed().isEmpty())
            return QStringLiteral("emptied");
        // Otherwise a cut ID3v1 value shows what the file will actually hold.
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
    // Ids can outlive a refresh; a file past either list's end answers nothing.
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
                // Priority is failure, then note, then new name, then "no change"; e.g. note "x"
                // with new name "a/b.mp3" reads "x; → a/b.mp3".
                if (!info.failure.isEmpty())
                    return QStringLiteral("FAILED: ") + info.failure;
                if (!info.note.isEmpty())
                    return info.newName.isEmpty() ? info.note : info.note + QStringLiteral("; → ") + info.newName;
                if (!info.newName.isEmpty())
                    return QStringLiteral("→ ") + info.newName;
                // A changed file with neither note nor new name leaves the note blank.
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
        // The version node is bold when any of its rows changes.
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
    // The table model is created after the tree model because it reads the tree's files, failures
    // and change flags.
    m_tableModel = new ReportTableModel(session, *m_model, this);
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
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("txtREPORTFILTER"));
    m_filter->setPlaceholderText(QStringLiteral("Filter the table"));
    m_filter->setToolTip(QStringLiteral("Show only the files whose name, folder or values hold this text."));
    m_filter->setClearButtonEnabled(true);
    auto *filterLabel = new QLabel(QStringLiteral("&Filter:"), this);
    filterLabel->setBuddy(m_filter);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("lblREPORTSUMMARY"));
    // One row of controls above the report, the count among them, so the report keeps
    // the page's height. Expand and collapse serve the tree, the filter the table.
    bar->addWidget(m_onlyChanged);
    bar->addSpacing(8);
    bar->addWidget(m_summary, 1);
    bar->addWidget(m_expand);
    bar->addWidget(m_collapse);
    bar->addWidget(filterLabel);
    bar->addWidget(m_filter, 1);
    layout->addLayout(bar);

    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("treeTEST"));
    m_tree->setToolTip(QStringLiteral("Click + to expand tags on current item."));
    m_tree->setUniformRowHeights(true);
    m_tree->setAlternatingRowColors(true);
    // Indentation is the line height but at least 12 pixels, so the expanders stay apart at small
    // fonts.
    m_tree->setIndentation(qMax(12, m_tree->fontMetrics().height()));
    UseRoomyRows(m_tree);
    m_tree->setModel(m_model);
    m_tree->header()->setStretchLastSection(true);
    m_tree->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_tree->header()->setMinimumSectionSize(m_tree->fontMetrics().horizontalAdvance(QStringLiteral("Note")) + 16);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tableTEST"));
    m_table->setModel(m_tableModel);
    m_table->setAlternatingRowColors(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(false);
    m_table->setSortingEnabled(true);
    // Sorting starts by position, so the table first shows files in list order and the header
    // shows that sort.
    m_table->sortByColumn(ReportTableModel::PositionColumn, Qt::AscendingOrder);
    m_table->verticalHeader()->hide();
    // Every row the same height, set once: a view that asks each row its height would
    // measure tens of thousands of them.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(RoomyRowHeight(m_table->font()));
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setHighlightSections(false);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabREPORT"));
    m_tabs->setDocumentMode(true);
    m_tabs->addTab(m_tree, QStringLiteral("T&ree"));
    m_tabs->addTab(m_table, QStringLiteral("&Table"));
    m_tabs->setTabToolTip(0, QStringLiteral("The report by file and tag, as in the test report."));
    m_tabs->setTabToolTip(1, QStringLiteral("One row per file, one column per field: before \u2192 after."));
    layout->addWidget(m_tabs, 1);
    // Shows the tree's buttons or the table's filter for the given tab; it is run once here so the
    // first tab starts with the right tools.
    const auto showTools = [this, filterLabel](int tab) {
        const bool table = tab == 1;
        m_expand->setVisible(!table);
        m_collapse->setVisible(!table);
        filterLabel->setVisible(table);
        m_filter->setVisible(table);
    };
    showTools(0);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this, showTools](int tab) {
        showTools(tab);
        if (tab == 1 && m_tableFitDue)
            fitTableColumns();
        updateSummary();
    });

    connect(m_onlyChanged, &QCheckBox::toggled, this, [this](bool on) {
        // The table is set first; the tree's reset that follows refreshes the table again through
        // the modelReset connection.
        m_tableModel->setOnlyChanged(on);
        m_model->setOnlyChanged(on);
        updateSummary();
        fitColumns();
    });
    // Every tree reset, from refresh, clear or the only-changed switch, brings the table up to
    // date.
    connect(m_model, &QAbstractItemModel::modelReset, m_tableModel, &ReportTableModel::refresh);
    connect(m_expand, &QPushButton::clicked, this, [this] {
        m_tree->expandAll();
        fitColumns();
    });
    connect(m_collapse, &QPushButton::clicked, this, [this] {
        m_tree->collapseAll();
        fitColumns();
    });
    // Typing filters once the keys rest, not on every letter of a long report.
    m_filterLater = new QTimer(this);
    m_filterLater->setSingleShot(true);
    m_filterLater->setInterval(150);
    // Each keystroke restarts the 150 ms timer, so the filter is applied only once typing pauses
    // that long.
    connect(m_filter, &QLineEdit::textChanged, m_filterLater, qOverload<>(&QTimer::start));
    connect(m_filterLater, &QTimer::timeout, this, [this] {
        m_tableModel->setFilter(m_filter->text());
        updateSummary();
    });
    // Expanding all reports every row it opens: the columns are fitted once afterwards.
    m_fitLater = new QTimer(this);
    m_fitLater->setSingleShot(true);
    m_fitLater->setInterval(0);
    connect(m_fitLater, &QTimer::timeout, this, &ReportView::fitColumns);
    // A zero-interval single-shot timer: many expanded signals in one pass restart it, and the fit
    // runs once when the event loop returns.
    connect(m_tree, &QTreeView::expanded, m_fitLater, qOverload<>(&QTimer::start));
}

void ReportView::refresh(const QHash<int, QString> &failures, const QList<ReportViewModel::ChangedRows> &changed,
                         const QHash<int, QString> &newNames, const QHash<int, QString> &notes)
{
    // Counted before the tree's refresh, whose reset refreshes the table and may add or drop the
    // new-name column.
    const int tableColumns = m_tableModel->columnCount();
    m_model->refresh(failures, changed, newNames, notes);
    // A job that renames has a column more or less than the last: the table's sort starts over.
    if (m_tableModel->columnCount() != tableColumns)
        m_table->sortByColumn(ReportTableModel::PositionColumn, Qt::AscendingOrder);
    fitColumns();
    // Measuring the table's cells takes as long as the tree's: done when it is looked at.
    m_tableFitDue = true;
    if (m_tabs->currentIndex() == 1)
        fitTableColumns();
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

void ReportView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Catches a table fit that was due while the widget was hidden.
    if (m_tableFitDue && m_tabs->currentIndex() == 1)
        fitTableColumns();
}

void ReportView::fitTableColumns()
{
    // A view never shown has no width yet to measure the columns against (the page is
    // filled before it is shown): they are fitted when it is.
    if (!m_tabs->isVisible())
        return;
    // As wide as the header and the first rows hold, but no column wider than half the
    // view: one long path or title must not push every other column out of sight.
    m_tableFitDue = false;
    QHeaderView *header = m_table->horizontalHeader();
    // The header samples 200 rows for each column's width rather than every row.
    header->setResizeContentsPrecision(200);
    // Example: tabs 1000 pixels wide cap each column at 500, never below the header's minimum
    // section size.
    const int widest = qMax(header->minimumSectionSize(), m_tabs->width() / 2);
    for (int column = 0; column < m_tableModel->columnCount(); ++column) {
        m_table->resizeColumnToContents(column);
        if (header->sectionSize(column) > widest)
            header->resizeSection(column, widest);
    }
}

// Counts the files of the tab on screen, so the count follows the only-changed box and, in the
// table, the filter.
void ReportView::updateSummary()
{
    const bool table = m_tabs->currentIndex() == 1;
    const int files = table ? m_tableModel->shownFiles() : m_model->shownFiles();
    int changing = 0;
    for (int row = 0; row < files; ++row) {
        // Tree rows give their file through the top node's id; table rows through fileAt. Either
        // way the change flag is asked of the tree model.
        const int file = table ? m_tableModel->fileAt(row) : nodeFile(m_model->index(row, 0).internalId());
        changing += m_model->fileChanges(file) ? 1 : 0;
    }
    // Example: 120 shown files of which 7 change reads "120 files, 7 change".
    m_summary->setText(QStringLiteral("%1 files, %2 change").arg(files).arg(changing));
    m_summary->setToolTip(QStringLiteral("%1 files shown, %2 of them change").arg(files).arg(changing));
}

} // namespace orv
