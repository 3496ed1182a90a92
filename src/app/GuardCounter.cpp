#include "app/GuardCounter.h"

namespace orv {

namespace {

class CancelFlag : public Progress {
public:
    explicit CancelFlag(const std::atomic<bool> &flag) : m_flag(flag) {}
    bool cancelled() const override { return m_flag.load(std::memory_order_relaxed); }

private:
    const std::atomic<bool> &m_flag;
};

} // namespace

GuardCounter::GuardCounter(QObject *parent) : QObject(parent) {}

GuardCounter::~GuardCounter()
{
    stop();
}

void GuardCounter::stop()
{
    ++m_generation;
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
    m_cancel = false;
    m_running = false;
    m_done = false;
}

void GuardCounter::start(const FileList &files, const TagRecord &job, const QList<NamePattern> &patterns)
{
    stop();
    m_running = true;
    const unsigned generation = m_generation;
    // The thread works on its own copies and hands its counts to the window's thread,
    // where they are taken only if no later start or stop came between. The thread is
    // joined before this object goes; a call still queued then is dropped with it.
    m_thread = std::thread([this, generation, files, job, patterns] {
        CancelFlag progress(m_cancel);
        // Compiled anew here, so that no compiled expression is shared with the window's.
        QList<NamePattern> own;
        for (const NamePattern &p : patterns)
            own << NamePattern(p.text());
        JobGuards guards;
        const bool complete = CountJobGuards(files, job, own, progress, guards);
        if (m_cancel)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, generation, guards, complete] {
                if (generation != m_generation)
                    return;
                m_guards = guards;
                m_running = false;
                m_done = complete;
                emit finished();
            },
            Qt::QueuedConnection);
    });
}

} // namespace orv
