#pragma once

#include "platform/Progress.h"

#include <QElapsedTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace orv {

// frmSTATUS: a caption, one progress bar and, for a run, "n of N" and Cancel (Escape),
// shown modeless above its owner.
class StatusWindow : public QWidget {
    Q_OBJECT
public:
    explicit StatusWindow(QWidget *owner);
    QProgressBar *bar() const { return m_bar; }
    QLabel *count() const { return m_count; }
    QPushButton *cancelButton() const { return m_cancel; }

    // A loop that can stop shows the count and Cancel; others show the bar alone.
    void setCancellable(bool on);
    bool cancellable() const { return m_cancellable; }
    // Cancel was pressed (or asked for) since the window was last made cancellable.
    bool cancelRequested() const { return m_cancelRequested; }
    void requestCancel();

    // "n of N" for the bar's value and maximum.
    void updateCount();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QProgressBar *m_bar;
    QLabel *m_count;
    QPushButton *m_cancel;
    bool m_cancellable = false;
    bool m_cancelRequested = false;
};

// The wizard's side of the long loops: the status window, the wait pointer and the
// repaints. Paint and window-system events are let through now and then so the desktop
// never takes the program for hung; user input is let through only to the status
// window's Cancel, and only while a loop that can stop is running.
class StatusProgress : public Progress {
public:
    StatusProgress(StatusWindow &window, QWidget &mainWindow) : m_window(window), m_main(mainWindow) {}
    ~StatusProgress() override;

    void setCaption(const QString &caption) override;
    void setRange(double minimum, double maximum) override;
    void setValue(double value) override;
    void show() override;
    void hide() override;
    void setBusy(bool busy) override;
    void repaintMain() override;
    void stillWorking() override;
    bool cancelled() const override { return m_window.cancelRequested(); }

private:
    void keepAlive();

    StatusWindow &m_window;
    QWidget &m_main;
    int m_busyDepth = 0;
    QElapsedTimer m_sinceEvents;
    QElapsedTimer m_sinceMainPaint;
    QElapsedTimer m_sinceStatusPaint;
    std::optional<int> m_value; // the last value given while shown
};

} // namespace orv
