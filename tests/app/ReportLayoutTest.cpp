// The test report at the window's starting size: whole values in its columns, and rows
// tall enough for accented capitals.
#include "WizardHarness.h"

#include "app/FileListWindow.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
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
