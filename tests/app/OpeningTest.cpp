// Opening files, folders and playlists from the command line and by drag and drop.
#include "WizardHarness.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace orv::test {
namespace {

QString Missing(const QString &path)
{
    return QStringLiteral("Cannot open \"%1\": there is no such file or folder.").arg(path);
}

// What the desktop's "Open with" and a shell hand over: each path its own argument.
TEST(Opening, CommandLinePaths)
{
    WizardHarness maker;
    const QString folder = maker.makeMusicFolder(3);
    const QString other = maker.makeMusicFolder(2, QStringLiteral("other"));
    const QString song = folder + QStringLiteral("/02 - Song.mp3");
    const QString spaced = maker.dir.copyFixture(QStringLiteral("both.mp3"), QStringLiteral("a b/my song.mp3"));
    const QString playlist =
        maker.dir.write(QStringLiteral("list.m3u8"), (other + QStringLiteral("/01 - Song.mp3\n")).toUtf8());
    const QString gone = maker.dir.file(QStringLiteral("gone.mp3"));
    const QString notes = maker.dir.write(QStringLiteral("notes.txt"), "text");

    struct Row {
        const char *name;
        QStringList arguments;
        QStringList list;     // the file list afterwards
        QString message;      // the one message, or its start
    };
    const QList<Row> rows = {
        {"one MP3 file", {song}, {song}, QStringLiteral("Loaded 1 items for processing.    ")},
        {"a name with blanks the shell split", spaced.split(QLatin1Char(' ')), {spaced},
         QStringLiteral("Loaded 1 items")},
        {"files and folders together", {song, other},
         {song, other + QStringLiteral("/01 - Song.mp3"), other + QStringLiteral("/02 - Song.mp3")},
         QStringLiteral("Loaded 3 items for processing.    ")},
        {"a playlist among them", {playlist, song}, {other + QStringLiteral("/01 - Song.mp3"), song},
         QStringLiteral("Loaded 2 items")},
        {"a missing path is named, the rest loads", {song, gone, notes}, {song},
         QStringLiteral("Loaded 1 items for processing.\n\nLeft out:\n\"%1\": no such file or folder\n\"%2\": not an "
                        "MP3 file, a folder or an M3U playlist")
             .arg(gone, notes)},
        {"one missing path", {gone}, {}, Missing(gone)},
        {"nothing usable", {gone, notes}, {}, QStringLiteral("Nothing could be loaded:\n\"%1\"").arg(gone)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        WizardHarness h(row.arguments);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !h.wizard().timer().isActive(); }, 3000));
        EXPECT_EQ(h.session.fileList, row.list);
        ASSERT_EQ(h.prompts.shown.size(), 1) << h.prompts.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(h.prompts.shown[0].text.startsWith(row.message)) << h.prompts.shown[0].text.toStdString();
        // The Welcome page stays; a filled list makes Next go on to the tag options.
        EXPECT_EQ(h.visiblePage(), 1);
        EXPECT_EQ(h.wizard().CurStep, row.list.isEmpty() ? 1 : 2);
    }
}

// A drag from the file manager onto any page, through the window's drag and drop events.
TEST(Opening, DropOnAnyPage)
{
    WizardHarness h;
    const QString folder = h.makeMusicFolder(2);
    const QString song = h.dir.copyFixture(QStringLiteral("both.mp3"), QStringLiteral("single/Ünï.mp3"));
    // As a file manager drags: file addresses, also as text. Qt hands a drop to the widget
    // under the pointer, and on to its parents while none accepts it.
    const auto dragAndDrop = [&h](const QStringList &paths, QWidget *under = nullptr) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        data.setText(paths.join(QLatin1Char('\n')));
        QWidget *target = under ? under : &h.wizard();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    };

    ASSERT_EQ(h.visiblePage(), 1);
    EXPECT_TRUE(dragAndDrop({folder}));
    EXPECT_EQ(h.session.fileList.size(), 2);
    EXPECT_EQ(h.visiblePage(), 2) << "the file page shows the new list";
    EXPECT_EQ(h.wizard().CurStep, 2);
    EXPECT_TRUE(h.button("cmdPREV")->isEnabled());
    EXPECT_TRUE(h.button("cmdNEXT")->isEnabled());

    h.next();
    ASSERT_EQ(h.visiblePage(), 3);
    EXPECT_TRUE(dragAndDrop({song}));
    EXPECT_EQ(h.session.fileList, QStringList{song});
    EXPECT_EQ(h.visiblePage(), 2);

    // Dropped on a template field: loaded, not typed into the field.
    h.next();
    h.next();
    ASSERT_EQ(h.visiblePage(), 11);
    auto *title = h.child<QLineEdit>("ID3v1TITLE");
    title->setText(QStringLiteral("%filname"));
    EXPECT_TRUE(dragAndDrop({folder}, title));
    EXPECT_EQ(title->text(), QStringLiteral("%filname"));
    EXPECT_EQ(h.session.fileList.size(), 2);
    EXPECT_EQ(h.visiblePage(), 2);

    // A drop that loads nothing leaves the page and the list alone.
    h.next();
    h.prompts.shown.clear();
    EXPECT_TRUE(dragAndDrop({h.dir.file(QStringLiteral("gone"))}));
    EXPECT_EQ(h.prompts.texts(), QStringList{Missing(h.dir.file(QStringLiteral("gone")))});
    EXPECT_EQ(h.visiblePage(), 3);
    EXPECT_EQ(h.session.fileList.size(), 2);
}

} // namespace
} // namespace orv::test
