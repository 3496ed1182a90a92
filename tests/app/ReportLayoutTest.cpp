// The test report at the window's starting size: whole values in its columns, and rows
// tall enough for accented capitals.
#include "WizardHarness.h"

#include "app/FileListWindow.h"
#include "app/ReportTable.h"
#include "app/ReportView.h"
#include "macros/RunContext.h"
#include "run/TestReport.h"
#include "tags/TagFields.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace orv::test {
namespace {

// Where a view's text for index would be cut: the room it has is less than its advance.
bool Elided(QAbstractItemView *view, const QModelIndex &index)
{
    const QString text = index.data().toString();
    if (text.isEmpty())
        return false;
    QFont font = view->font();
    if (const QVariant f = index.data(Qt::FontRole); f.isValid())
        font = f.value<QFont>().resolve(view->font());
    QRect room = view->visualRect(index);
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    room.adjust(margin, 0, -margin, 0);
    if (index.data(Qt::DecorationRole).isValid())
        room.setLeft(room.left() + view->iconSize().width() + margin);
    return QFontMetrics(font).horizontalAdvance(text) > room.width();
}

// A row is tall enough when the glyphs of the text, centred on the font's line box as
// the item views draw them, stay inside it.
void ExpectGlyphsFit(QAbstractItemView *view, const QModelIndex &index)
{
    const QString text = index.data().toString();
    const QFontMetrics fm(view->font());
    const QRect row = view->visualRect(index);
    const QRect glyphs = fm.tightBoundingRect(text);
    const int baseline = row.top() + (row.height() - fm.height()) / 2 + fm.ascent();
    EXPECT_GT(row.height(), fm.height()) << text.toStdString();
    EXPECT_GE(baseline + glyphs.top(), row.top()) << text.toStdString() << ": the accents are cut";
    EXPECT_LE(baseline + glyphs.bottom(), row.bottom()) << text.toStdString() << ": the descenders are cut";
}

TEST(ReportLayout, StartingSizeShowsWholeValuesInRoomyRows)
{
    WizardHarness h;
    h.dir.copyFixture(QStringLiteral("both.mp3"), QStringLiteral("Ölçü Ñandú/01 - Über Ärger.mp3"));
    h.dir.copyFixture(QStringLiteral("both.mp3"), QStringLiteral("Ölçü Ñandú/02 - Ñoño Éxito.mp3"));
    h.child<QCheckBox>("chkID3V1")->setChecked(false);
    h.child<QLineEdit>("ID3v2TITLE")->setText(QStringLiteral("%filname"));
    h.child<QLineEdit>("ID3v2ARTIST")->setText(QStringLiteral("ÜÖÑ Quartet"));
    h.loadFolder(h.dir.file(QStringLiteral("Ölçü Ñandú")));
    ASSERT_TRUE(h.nextUntil(10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.wizard()));
    auto *tree = h.child<QTreeView>("treeTEST");
    h.click("cmdEXPANDALL");
    QCoreApplication::processEvents();
    if (const QByteArray shots = qgetenv("ORVANTIS_SHOTS"); !shots.isEmpty())
        h.wizard().grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/report.png"));

    auto *model = tree->model();
    const QModelIndex file = model->index(0, 0);
    ASSERT_TRUE(file.isValid());
    const QModelIndex v2 = model->index(0, 0, file);
    ASSERT_TRUE(v2.isValid());
    // The file row and the field rows of its tag: new values, values before the run.
    QList<QModelIndex> shown{file, model->index(0, 1, QModelIndex())};
    for (int row = 0; row < model->rowCount(v2); ++row) {
        shown << model->index(row, 0, v2) << model->index(row, 1, v2);
    }
    for (const QModelIndex &index : std::as_const(shown)) {
        SCOPED_TRACE(index.data().toString().toStdString());
        EXPECT_FALSE(Elided(tree, index));
        ExpectGlyphsFit(tree, index);
    }
    // The new values are readable without scrolling sideways.
    EXPECT_LE(tree->visualRect(model->index(1, 0, v2)).right(), tree->viewport()->width());
}

// Expand all and Collapse all on a long report: every file opens and closes again. (The
// views keep expanded rows in a hash on the rows' ids; with the report's dense ids both
// took minutes from a thousand files on.)
TEST(ReportLayout, ExpandAndCollapseAllOnALongReport)
{
    WizardHarness h;
    const int files = 3000;
    const QByteArray song = readAll(QStringLiteral(ORVANTIS_FIXTURES "/both.mp3"));
    for (int i = 1; i <= files; ++i)
        h.dir.write(QStringLiteral("long/%1 - Song.mp3").arg(i, 4, 10, QLatin1Char('0')), song);
    h.child<QCheckBox>("chkID3V1")->setChecked(false);
    h.child<QLineEdit>("ID3v2TITLE")->setText(QStringLiteral("%filname"));
    h.loadFolder(h.dir.file(QStringLiteral("long")));
    ASSERT_TRUE(h.nextUntil(10));
    auto *tree = h.child<QTreeView>("treeTEST");
    auto *model = tree->model();
    ASSERT_EQ(model->rowCount(), files);

    h.click("cmdEXPANDALL");
    for (int row : {0, files / 2, files - 1}) {
        const QModelIndex file = model->index(row, 0);
        EXPECT_TRUE(tree->isExpanded(file)) << row;
        EXPECT_TRUE(tree->isExpanded(model->index(1, 0, file))) << row;
    }
    const QModelIndex title = model->index(2, 0, model->index(1, 0, model->index(files - 1, 0)));
    EXPECT_EQ(title.data().toString(), QStringLiteral("Title=3000 - Song"));
    h.click("cmdCOLLAPSEALL");
    for (int row : {0, files / 2, files - 1})
        EXPECT_FALSE(tree->isExpanded(model->index(row, 0))) << row;
}

// The report as a table: a row per file, a column per field of each version, "old → new"
// in the cells that change; sorted by a header, filtered by text and by "only files that
// change", with the toolbar following the tab.
TEST(ReportTable, RowPerFileWithOldAndNewValuesSortedAndFiltered)
{
    WizardHarness h;
    for (const char *name : {"Zeta", "Both V2 Title", "alpha"})
        h.dir.copyFixture(QStringLiteral("both.mp3"), QStringLiteral("album/%1.mp3").arg(QLatin1String(name)));
    h.child<QCheckBox>("chkID3V1")->setChecked(false);
    h.child<QLineEdit>("ID3v2TITLE")->setText(QStringLiteral("%filname"));
    h.loadFolder(h.dir.file(QStringLiteral("album")));
    ASSERT_TRUE(h.nextUntil(10));
    ReportTableModel &model = h.wizard().reportView().tableModel();
    auto *table = h.child<QTableView>("tableTEST");
    auto *tabs = h.child<QTabWidget>("tabREPORT");
    ASSERT_TRUE(table && tabs);
    h.wizard().show();
    tabs->setCurrentWidget(table);
    EXPECT_TRUE(table->isVisible());
    EXPECT_FALSE(h.child<QPushButton>("cmdEXPANDALL")->isVisible());
    EXPECT_TRUE(h.child<QLineEdit>("txtREPORTFILTER")->isVisible());

    // Every field of both versions has its column (ID3v1 only where it holds the field).
    for (const TagFieldInfo &f : TagFields()) {
        EXPECT_GE(model.columnOf(2, f.label), 0) << QString(f.label).toStdString();
        if (f.v1Text || f.field == TagField::Genre) {
            EXPECT_GE(model.columnOf(1, f.label), 0) << QString(f.label).toStdString();
        }
    }
    const int title = model.columnOf(2, QStringLiteral("Title"));
    const int artist = model.columnOf(2, QStringLiteral("Artist"));
    const auto cell = [&](int row, int column) { return model.index(row, column); };
    const auto rowOf = [&](const QString &file) {
        for (int row = 0; row < model.rowCount(); ++row) {
            if (cell(row, ReportTableModel::FileColumn).data().toString() == file)
                return row;
        }
        return -1;
    };
    ASSERT_EQ(model.rowCount(), 3);
    const int zeta = rowOf(QStringLiteral("Zeta.mp3"));
    const int same = rowOf(QStringLiteral("Both V2 Title.mp3"));
    ASSERT_GE(zeta, 0);
    ASSERT_GE(same, 0);
    EXPECT_EQ(cell(zeta, title).data().toString(), QStringLiteral("Both V2 Title \u2192 Zeta"));
    EXPECT_TRUE(cell(zeta, title).data(ReportTableModel::ChangedRole).toBool());
    EXPECT_TRUE(cell(zeta, title).data(Qt::FontRole).value<QFont>().bold());
    // Shown after the run, the table has its columns as wide as what they hold.
    EXPECT_GE(table->columnWidth(title), QFontMetrics(cell(zeta, title).data(Qt::FontRole).value<QFont>())
                                             .horizontalAdvance(cell(zeta, title).data().toString()));
    EXPECT_EQ(cell(zeta, artist).data().toString(), QStringLiteral("Both V2 Artist"));
    EXPECT_FALSE(cell(zeta, artist).data(ReportTableModel::ChangedRole).toBool());
    EXPECT_EQ(cell(zeta, ReportTableModel::ResultColumn).data().toString(), QStringLiteral("changes"));
    EXPECT_EQ(cell(same, title).data().toString(), QStringLiteral("Both V2 Title"));
    EXPECT_EQ(cell(same, ReportTableModel::ResultColumn).data().toString(), QStringLiteral("no change"));
    ExpectGlyphsFit(table, cell(zeta, ReportTableModel::FileColumn));

    // Sorting by a header, either way, and back to list order.
    const auto files = [&] {
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row)
            names << cell(row, ReportTableModel::FileColumn).data().toString();
        return names;
    };
    const QStringList listOrder = files();
    table->sortByColumn(ReportTableModel::FileColumn, Qt::AscendingOrder);
    EXPECT_EQ(files(), QStringList({"alpha.mp3", "Both V2 Title.mp3", "Zeta.mp3"}));
    table->sortByColumn(ReportTableModel::FileColumn, Qt::DescendingOrder);
    EXPECT_EQ(files(), QStringList({"Zeta.mp3", "Both V2 Title.mp3", "alpha.mp3"}));
    table->sortByColumn(ReportTableModel::PositionColumn, Qt::AscendingOrder);
    EXPECT_EQ(files(), listOrder);

    // The filter matches names and values old and new, case ignored.
    auto *filter = h.child<QLineEdit>("txtREPORTFILTER");
    const QList<std::pair<QString, int>> filters = {
        {"zeta", 1}, {"both v2 artist", 3}, {"ALPHA", 1}, {"no match here", 0}, {"", 3}};
    for (const auto &[text, rows] : filters) {
        filter->setText(text);
        QTRY_COMPARE(model.filter(), text);
        EXPECT_EQ(model.rowCount(), rows) << text.toStdString();
    }
    // Only the files that change: the table and the tree alike.
    h.child<QCheckBox>("chkONLYCHANGED")->setChecked(true);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(h.child<QTreeView>("treeTEST")->model()->rowCount(), 2);
    EXPECT_EQ(rowOf(QStringLiteral("Both V2 Title.mp3")), -1);
    EXPECT_EQ(h.child<QLabel>("lblREPORTSUMMARY")->text(), QStringLiteral("2 files, 2 change"));
}

// The table of the largest list: sorted by a field and filtered quickly, numbers in
// their order.
TEST(ReportTable, LargestListSortsAndFiltersQuickly)
{
    WizardHarness h;
    h.child<QCheckBox>("chkID3V1")->setChecked(false);
    h.loadFolder(h.makeMusicFolder(1));
    ASSERT_TRUE(h.nextUntil(10));
    const int files = 32767;
    RunContext context;
    TagRecord record = h.session.report.recordAt(0);
    for (int i = h.session.report.fileCount() + 1; i <= files; ++i) {
        context.ListPosition = static_cast<int16_t>(i);
        record.v2title = QStringLiteral("Song %1").arg(i);
        h.session.report.append(record, context);
    }
    ReportView &view = h.wizard().reportView();
    view.refresh({});
    ReportTableModel &model = view.tableModel();
    ASSERT_EQ(model.rowCount(), files);
    const int title = model.columnOf(2, QStringLiteral("Title"));
    h.wizard().show();
    h.child<QTabWidget>("tabREPORT")->setCurrentIndex(1);
    QElapsedTimer clock;
    clock.start();
    view.table()->sortByColumn(title, Qt::DescendingOrder);
    const qint64 sorting = clock.restart();
    // Numbers sort as numbers: "Song 32767" first, not "Song 9999".
    EXPECT_EQ(model.fileAt(0), files - 1);
    model.setFilter(QStringLiteral("song 3276"));
    const qint64 filtering = clock.elapsed();
    EXPECT_EQ(model.rowCount(), 9); // 3276 and 32760..32767
    EXPECT_LT(sorting, 3000);
    EXPECT_LT(filtering, 3000);
}

// The file list viewer and the summary list: the same rows.
TEST(ReportLayout, ListRowsHoldAccentedCapitals)
{
    WizardHarness h;
    FileListWindow viewer(&h.wizard());
    FileList files;
    files.append(h.dir.file(QStringLiteral("ÜBER/Ölçü Ñandú.mp3")));
    viewer.fill(files);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    ExpectGlyphsFit(viewer.list(), viewer.list()->model()->index(0, 0));

    auto *summary = h.child<QListWidget>("lstMASSTAGGSUMMARY");
    summary->addItem(QStringLiteral("ID3v2 Artist: ÜÖÑ Quartet"));
    h.child<QCheckBox>("chkID3V1")->setChecked(false);
    h.loadFolder(h.makeMusicFolder(1));
    ASSERT_TRUE(h.nextUntil(8));
    ExpectGlyphsFit(summary, summary->model()->index(0, 0));
}

} // namespace
} // namespace orv::test
