#include "app/StatusWindow.h"

#include "app/AppIdentity.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProgressBar>
#include <QVBoxLayout>
#include <cmath>

namespace orv {

StatusWindow::StatusWindow(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmSTATUS"));
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setTextVisible(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(Twips(180), Twips(180), Twips(180), Twips(180));
    layout->addWidget(m_bar);
    setFixedSize(Twips(4800), Twips(900));
}

StatusProgress::~StatusProgress()
{
    while (m_busyDepth > 0)
        setBusy(false);
}

void StatusProgress::setCaption(const QString &caption)
{
    m_window.setWindowTitle(caption);
}

void StatusProgress::setRange(double minimum, double maximum)
{
    const int lo = static_cast<int>(std::lround(minimum));
    const int hi = static_cast<int>(std::lround(maximum));
    m_window.bar()->setRange(lo, hi < lo ? lo : hi);
}

void StatusProgress::setValue(double value)
{
    m_window.bar()->setValue(static_cast<int>(std::lround(value)));
    if (m_window.isVisible())
        m_window.repaint();
    keepAlive();
}

void StatusProgress::show()
{
    if (!m_window.isVisible()) {
        // Centred over the wizard, like a child dialog.
        const QRect owner = m_main.frameGeometry();
        m_window.move(owner.center() - QPoint(m_window.width() / 2, m_window.height() / 2));
    }
    m_window.show();
    m_window.raise();
    m_window.repaint();
    // The first step of the loop lets pending paints through, then a few times a second.
    m_sinceEvents.invalidate();
    m_sinceMainPaint.invalidate();
}

void StatusProgress::hide()
{
    m_window.hide();
    // The next loop's first repaint request is honoured at once.
    m_sinceMainPaint.invalidate();
}

void StatusProgress::setBusy(bool busy)
{
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++m_busyDepth;
    } else if (m_busyDepth > 0) {
        QApplication::restoreOverrideCursor();
        --m_busyDepth;
    }
}

void StatusProgress::repaintMain()
{
    // Once per file would spend most of a run of small files repainting the whole window;
    // every 40 ms looks the same.
    if (!m_main.isVisible() || (m_sinceMainPaint.isValid() && m_sinceMainPaint.elapsed() < 40))
        return;
    m_main.repaint();
    m_sinceMainPaint.start();
}

void StatusProgress::keepAlive()
{
    // A few times a second is enough for the window manager's ping and for exposures.
    if (m_sinceEvents.isValid() && m_sinceEvents.elapsed() < 100)
        return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_sinceEvents.start();
}

} // namespace orv
