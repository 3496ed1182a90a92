// The progress window of the long loops.
#include "app/StatusWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>

namespace orv::test {
namespace {

TEST(StatusProgress, LongLoopLetsWindowSystemEventsThrough)
{
    QWidget main;
    main.show();
    StatusWindow window(&main);
    StatusProgress progress(window, main);
    progress.setCaption(QStringLiteral("Checking Consistency..."));
    progress.setRange(0, 1000000);
    progress.show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Checking Consistency..."));

    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    int v = 0;
    while (!fired && clock.elapsed() < 2000)
        progress.setValue(++v); // a loop that never returns to the event loop itself
    EXPECT_TRUE(fired);
    EXPECT_EQ(window.bar()->value(), v);
    progress.hide();
    EXPECT_FALSE(window.isVisible());
}

TEST(StatusProgress, WaitPointerIsBalanced)
{
    QWidget main;
    StatusWindow window(&main);
    {
        StatusProgress progress(window, main);
        progress.setBusy(true);
        progress.setBusy(true);
        progress.setBusy(false);
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
        progress.setBusy(false);
        progress.setBusy(false); // one too many: must not pop someone else's pointer
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        progress.setBusy(true);
    } // left busy by a loop that failed half way: put back on destruction
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace orv::test
