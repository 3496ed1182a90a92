/*
 * Fills a TestReportModel from tag records and a RunContext, then reads it back only through the
 * QAbstractItemModel interface. Each file is a top-level row labelled with its list position and
 * bare file name, with an ID3v1 and an ID3v2 group beneath it and one "Name=value" row per field
 * under each group. Keys number the nodes so that each file starts 17 after the one before. The
 * tests also cover marking a file as unchanged, clearing the model, optional later fields, and a
 * report with 32767 files.
 */
#include "macros/RunContext.h"
#include "run/TestReport.h"

#include <gtest/gtest.h>

using namespace orv;

namespace {

// One visited index: its depth (1 for files), its KeyRole text and its display text.
struct Node {
    int level;
    QString key;
    QString text;
};

// Every node in tree order, walked through the model interface as a view would.
QList<Node> walk(const QAbstractItemModel &m, const QModelIndex &parent = {}, int level = 1)
{
    // Depth-first preorder: each row comes before its own subtree, which is the order the expected
    // lists use.
    QList<Node> nodes;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        // Checks that index() and parent() agree at every level, as a view relies on.
        EXPECT_EQ(m.parent(i), parent);
        nodes << Node{level, m.data(i, TestReportModel::KeyRole).toString(), m.data(i).toString()};
        nodes << walk(m, i, level + 1);
    }
    return nodes;
}

} // namespace

TEST(TestReport, KeysAndTextsOfTwoFiles)
{
    TestReportModel report;
    RunContext ctx;

    TagRecord first; // ID3v1 removed, ID3v2 with data
    ClearTagRecord(first);
    first.V2TAGEXIST = true;
    // The blanks around the track are trimmed in the report, so it shows as "Track=01".
    first.v2track = QStringLiteral(" 01 ");
    first.v2title = QStringLiteral("Intro");
    first.v2artist = QStringLiteral("Band");
    first.v2album = QStringLiteral("First");
    first.v2year = QStringLiteral("1999");
    first.v2genre = QStringLiteral("Rock");
    ctx.ListPosition = 1;
    ctx.CurrentFile = QStringLiteral("/music/x/song.mp3");
    FillTestReport(first, first, ctx, report);

    TagRecord second;
    ClearTagRecord(second);
    second.V1TAGEXIST = true;
    second.v1title = QStringLiteral("   "); // blanks only show as nothing
    // Genre number 17 shows as "Genre=Rock" in the expected rows below.
    second.v1Genre = 17;
    second.v1Track = QStringLiteral("7");
    ctx.ListPosition = 3;
    ctx.CurrentFile = QStringLiteral("/music/a.mp3");
    FillTestReport(second, second, ctx, report);

    const QList<Node> nodes = walk(report);
    // Two files of 17 nodes each: one file row, two group rows and seven fields per group.
    ASSERT_EQ(nodes.size(), 34);
    QStringList lines;
    for (const Node &n : nodes)
        lines << QStringLiteral("%1|%2|%3").arg(n.level).arg(n.key, n.text);
    // The second file's first node is node 17, giving keys id3tag17, v117 and v217; field rows
    // carry an empty key.
    const QStringList expected = {
        "1|id3tag0|1 [song.mp3]", "2|v10|ID3v1", "3||TagPresent=False", "3||Track=", "3||Title=", "3||Artist=",
        "3||Album=", "3||Year=", "3||Genre=", "2|v20|ID3v2", "3||TagPresent=True", "3||Track=01",
        "3||Title=Intro", "3||Artist=Band", "3||Album=First", "3||Year=1999", "3||Genre=Rock",
        "1|id3tag17|3 [a.mp3]", "2|v117|ID3v1", "3||TagPresent=True", "3||Track=7", "3||Title=", "3||Artist=",
        "3||Album=", "3||Year=", "3||Genre=Rock", "2|v217|ID3v2", "3||TagPresent=False", "3||Track=",
        "3||Title=", "3||Artist=", "3||Album=", "3||Year=", "3||Genre="};
    EXPECT_EQ(lines, expected);

    // A file whose tags came out as they were says so; the other stays as it was.
    report.setUnchanged(3);
    // setUnchanged takes the list position, not the row: position 3 is row 1.
    EXPECT_EQ(report.data(report.index(1, 0)).toString(), QStringLiteral("3 [a.mp3] unchanged"));
    EXPECT_EQ(report.data(report.index(0, 0)).toString(), QStringLiteral("1 [song.mp3]"));

    report.clear();
    EXPECT_EQ(report.rowCount(), 0);
    FillTestReport(second, second, ctx, report);
    // Numbering restarts after clear(), so the re-added record gets id3tag0 although its position
    // is still 3.
    EXPECT_EQ(report.data(report.index(0, 0), TestReportModel::KeyRole).toString(), QStringLiteral("id3tag0"));
}

// The later fields get rows after the seven where the file holds them before or after the
// run (a cleared one shows empty); the keys of the next file stay as with seven rows.
TEST(TestReport, LaterFieldsRowsOnlyWhereTheFileHasThem)
{
    TestReportModel report;
    RunContext ctx;
    TagRecord before;
    ClearTagRecord(before);
    before.V1TAGEXIST = before.V2TAGEXIST = true;
    before.v1Comment = QStringLiteral("v1 note");
    before.v2composer = QStringLiteral("Bach");
    TagRecord after = before;
    after.v2composer = QString();
    after.v2albumartist = QStringLiteral("Various");
    after.v2compilation = QStringLiteral("1");
    ctx.ListPosition = 1;
    ctx.CurrentFile = QStringLiteral("/m/a.mp3");
    FillTestReport(after, before, ctx, report);
    ctx.ListPosition = 2;
    ctx.CurrentFile = QStringLiteral("/m/b.mp3");
    TagRecord plain;
    ClearTagRecord(plain);
    FillTestReport(plain, plain, ctx, report);

    const QList<Node> nodes = walk(report);
    // The first file has four extra rows: Comment under ID3v1, and Album Artist, Composer and
    // Compilation under ID3v2.
    ASSERT_EQ(nodes.size(), 17 + 4 + 17);
    QStringList lines;
    for (const Node &n : nodes)
        lines << QStringLiteral("%1|%2|%3").arg(n.level).arg(n.key, n.text);
    // Rows 0 to 8 are the file, the ID3v1 group and its seven fields, so the extra Comment lands
    // at 9, just before the ID3v2 group.
    EXPECT_EQ(lines.mid(9, 2), (QStringList{"3||Comment=v1 note", "2|v20|ID3v2"}));
    // The ID3v2 group is row 10 and its seven fields are rows 11 to 17, so the extras take rows 18
    // to 20 and the next file starts at 21.
    EXPECT_EQ(lines.mid(18, 4), (QStringList{"3||Album Artist=Various", "3||Composer=", "3||Compilation=1",
                                             "1|id3tag17|2 [b.mp3]"}));
    // Ten texts for the first file (seven plus the three later ID3v2 fields), seven for the plain
    // one.
    EXPECT_EQ(report.fieldTexts(0, 2).size(), 10);
    EXPECT_EQ(report.fieldTexts(1, 2).size(), 7);
}

TEST(TestReport, LargeReportAnswersWithoutBuildingNodes)
{
    TestReportModel report;
    RunContext ctx;
    TagRecord r;
    ClearTagRecord(r);
    r.v2title = QStringLiteral("t");
    for (int i = 1; i <= 32767; ++i) {
        // 32767 is the largest int16_t value, so every positive position is used once.
        ctx.ListPosition = int16_t(i);
        ctx.CurrentFile = QStringLiteral("/m/%1.mp3").arg(i);
        report.append(r, ctx);
    }
    EXPECT_EQ(report.rowCount(), 32767);
    EXPECT_EQ(report.nodeCount(), 32767 * 17);
    const QModelIndex last = report.index(32766, 0);
    EXPECT_EQ(report.data(last).toString(), QStringLiteral("32767 [32767.mp3]"));
    const QModelIndex v2 = report.index(1, 0, last);
    // The last file starts at node 32766 × 17 = 557022, which is its ID3v2 group's key number.
    EXPECT_EQ(report.data(v2, TestReportModel::KeyRole).toString(), QStringLiteral("v2") + QString::number(32766 * 17));
    const QModelIndex title = report.index(2, 0, v2);
    EXPECT_EQ(report.data(title).toString(), QStringLiteral("Title=t"));
    EXPECT_EQ(report.parent(report.parent(title)), last);
    EXPECT_FALSE(report.hasChildren(title));
    // r holds no later fields, so the group has only rows 0 to 6 and row 7 is invalid.
    EXPECT_FALSE(report.index(7, 0, v2).isValid());
}
