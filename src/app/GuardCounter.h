#pragma once

#include "filelist/FileList.h"
#include "patterns/NamePattern.h"
#include "run/JobGuards.h"
#include "tags/TagRecord.h"

#include <QObject>

#include <atomic>
#include <thread>

namespace orv {

// Counts what a job would do to a list (emptied fields, cut values, tags gained) on a
// thread of its own, so that a long list does not hold up the window. The result comes
// back on the window's thread through finished(); a new start or stop() drops the count
// in progress, and its result is never delivered.
class GuardCounter : public QObject {
    Q_OBJECT
public:
    explicit GuardCounter(QObject *parent = nullptr);
    ~GuardCounter() override; // stops the count and waits for its thread

    void start(const FileList &files, const TagRecord &job, const QList<NamePattern> &patterns);
    // Ends a count in progress (after the file it is reading); returns once its thread has.
    void stop();

    bool running() const { return m_running; }
    // The count of the last start ran to the end of the list (false while it runs, after
    // a stop, and when the list could not be walked).
    bool done() const { return m_done; }
    const JobGuards &guards() const { return m_guards; }

signals:
    // The count of the last start ended: done() says whether it covers the whole list.
    void finished();

private:
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    unsigned m_generation = 0; // counts of earlier starts are recognised and dropped
    bool m_running = false;
    bool m_done = false;
    JobGuards m_guards;
};

} // namespace orv
