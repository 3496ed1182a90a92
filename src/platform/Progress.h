#pragma once

#include <QString>

namespace orv {

// The small progress window of long loops, and the busy pointer around them.
// The wizard shows frmSTATUS and the hourglass; the CLI draws a line on a terminal;
// tests record the calls. All methods are no-ops here so a caller without a user
// can pass a plain Progress.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void setCaption(const QString &) {}
    virtual void setRange(double /*minimum*/, double /*maximum*/) {}
    virtual void setValue(double) {}
    virtual void show() {}
    virtual void hide() {}
    // Hourglass pointer on (true) or back to the default (false).
    virtual void setBusy(bool) {}
    // Repaint the main window (the loops do not give the event loop a turn otherwise).
    virtual void repaintMain() {}
    // Work goes on with no value to show (reading, checking): keep the progress drawn.
    virtual void stillWorking() {}
    // True once the user asked to stop; a run ends after the file it is working on.
    virtual bool cancelled() const { return false; }
};

} // namespace orv
