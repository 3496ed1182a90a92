#pragma once

#include "platform/Progress.h"

#include <QElapsedTimer>
#include <QWidget>

class QProgressBar;

namespace orv {

// frmSTATUS: a caption and one progress bar, shown modeless above its owner.
class StatusWindow : public QWidget {
    Q_OBJECT
public:
    explicit StatusWindow(QWidget *owner);
    QProgressBar *bar() const { return m_bar; }

private:
    QProgressBar *m_bar;
};

// The wizard's side of the long loops: the status window, the wait pointer and the
// repaints. Paint and window-system events are let through now and then so the desktop
// never takes the program for hung; user input waits until the loop is over.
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

private:
    void keepAlive();

    StatusWindow &m_window;
    QWidget &m_main;
    int m_busyDepth = 0;
    QElapsedTimer m_sinceEvents;
    QElapsedTimer m_sinceMainPaint;
};

} // namespace orv
