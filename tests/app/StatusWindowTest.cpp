// The progress window of the long loops.
#include "app/StatusWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>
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
    // The bar shows a value at most one repaint old, and the last one once hidden.
    EXPECT_GT(window.bar()->value(), 0);
    EXPECT_LE(window.bar()->value(), v);
    progress.hide();
    EXPECT_EQ(window.bar()->value(), v);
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

// A main window with a button of its own, and the status window of a run over it.
struct RunWindows {
    RunWindows()
    {
        auto *layout = new QVBoxLayout(&main);
        mainButton = new QPushButton(QStringLiteral("Next"), &main);
        layout->addWidget(mainButton);
        QObject::connect(mainButton, &QPushButton::clicked, [this] { ++mainClicks; });
        main.resize(400, 300);
        main.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&main));
        progress.setCaption(QStringLiteral("Processing..."));
        progress.setRange(1, 1000000);
        window.setCancellable(true);
        progress.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // A loop that only looks at its events through the progress calls, as a run does; act
    // runs at its first look. Returns the steps done before it stopped.
    int runLoop(const std::function<void()> &act, int timeoutMs = 3000)
    {
        QTimer::singleShot(0, &window, act);
        QElapsedTimer clock;
        clock.start();
        int v = 0;
        while (!progress.cancelled() && clock.elapsed() < timeoutMs)
            progress.setValue(++v);
        return v;
    }

    QWidget main;
    QPushButton *mainButton = nullptr;
    int mainClicks = 0;
    StatusWindow window{&main};
    StatusProgress progress{window, main};
};

QPoint InWindow(QWidget *w)
{
    return w->mapTo(w->window(), w->rect().center());
}

// Input as the platform delivers it: to the top-level QWindow first, which hands it to
// the widget under the pointer or with the focus.
TEST(StatusProgress, CancelButtonEscapeAndCloseBoxStopTheLoop)
{
    struct Case {
        const char *name;
        std::function<void(RunWindows &)> input;
    };
    const Case cases[] = {
        {"Cancel clicked",
         [](RunWindows &w) {
             QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, InWindow(w.window.cancelButton()));
         }},
        {"Escape on the status window",
         [](RunWindows &w) { QTest::keyClick(w.window.windowHandle(), Qt::Key_Escape); }},
        {"Escape on the main window",
         [](RunWindows &w) { QTest::keyClick(w.main.windowHandle(), Qt::Key_Escape); }},
        {"close box",
         // QWindow::close asks the platform window, as the window manager's close does.
         [](RunWindows &w) { w.window.windowHandle()->close(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunWindows w;
        w.runLoop([&] { c.input(w); });
        EXPECT_TRUE(w.progress.cancelled());
        EXPECT_TRUE(w.window.isVisible()) << "the loop hides its window itself";
        EXPECT_FALSE(w.window.cancelButton()->isEnabled());
        EXPECT_TRUE(w.window.count()->text().endsWith(QStringLiteral("(stopping...)")));
    }
}

TEST(StatusProgress, InputToTheMainWindowIsHeldOffDuringALoop)
{
    RunWindows w;
    const int steps = w.runLoop(
        [&] {
            QTest::mouseClick(w.main.windowHandle(), Qt::LeftButton, {}, InWindow(w.mainButton));
            QTest::keyClick(w.main.windowHandle(), Qt::Key_Return);
        },
        300);
    EXPECT_GT(steps, 1);
    EXPECT_FALSE(w.progress.cancelled());
    EXPECT_EQ(w.mainClicks, 0);
    // Outside the loop the same click reaches the button.
    QTest::mouseClick(w.main.windowHandle(), Qt::LeftButton, {}, InWindow(w.mainButton));
    EXPECT_EQ(w.mainClicks, 1);
}

// The same through an X server and its window manager, when the tests run on one: the
// pointer moved and clicked by xdotool, Escape typed there, the close box asked for with
// the window manager's close request.
TEST(StatusProgress, CancelThroughTheXServer)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run by the app_under_x test)";
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    const QString wmctrl = QStandardPaths::findExecutable(QStringLiteral("wmctrl"));
    if (xdotool.isEmpty() || wmctrl.isEmpty())
        GTEST_SKIP() << "needs xdotool and wmctrl";

    struct Case {
        const char *name;
        std::function<QStringList(RunWindows &)> command;
    };
    const Case cases[] = {
        {"Cancel clicked",
         [&](RunWindows &w) {
             const QPoint at = w.window.cancelButton()->mapToGlobal(w.window.cancelButton()->rect().center());
             return QStringList{xdotool, QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                QStringLiteral("click"), QStringLiteral("1")};
         }},
        {"Escape", [&](RunWindows &) { return QStringList{xdotool, QStringLiteral("key"), QStringLiteral("Escape")}; }},
        {"close box",
         [&](RunWindows &w) {
             return QStringList{wmctrl, QStringLiteral("-i"), QStringLiteral("-c"),
                                QStringLiteral("0x%1").arg(w.window.winId(), 0, 16)};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunWindows w;
        w.window.activateWindow();
        (void)QTest::qWaitForWindowActive(&w.window);
        QTest::qWait(200); // the window manager has placed the window
        QStringList command;
        // Started from inside the loop; the loop's own event handling must pick the
        // input up.
        const int steps = w.runLoop(
            [&] {
                command = c.command(w);
                QProcess::startDetached(command.first(), command.mid(1));
            },
            5000);
        EXPECT_TRUE(w.progress.cancelled()) << command.join(QLatin1Char(' ')).toStdString() << " steps " << steps;
    }
}

} // namespace
} // namespace orv::test
