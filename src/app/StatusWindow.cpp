#include "app/StatusWindow.h"

#include "app/AppIdentity.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

namespace orv {

namespace {

// While a loop lets events through, user input reaches the status window only: the
// wizard's buttons must not start another job inside the running one. Input first
// reaches a top-level QWindow, then the widget under it, and a shortcut is delivered to
// its QShortcut object; each is let through when it belongs to the status window.
// Escape stops the loop whichever of the program's windows has the keyboard.
class InputGate : public QObject {
public:
    explicit InputGate(StatusWindow &open) : m_open(open) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
                m_open.requestCancel();
                return true;
            }
            return !belongsToOpen(watched);
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::Drop:
        case QEvent::DragEnter:
            return !belongsToOpen(watched);
        default:
            return false;
        }
    }

private:
    bool belongsToOpen(QObject *target) const
    {
        if (auto *window = qobject_cast<QWindow *>(target))
            return window == m_open.windowHandle();
        for (QObject *o = target; o; o = o->parent()) {
            if (auto *widget = qobject_cast<QWidget *>(o))
                return widget->window() == &m_open;
        }
        return false;
    }

    StatusWindow &m_open;
};

} // namespace

StatusWindow::StatusWindow(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmSTATUS"));
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setTextVisible(false);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblCOUNT"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCANCEL"));
    m_cancel->setToolTip(QStringLiteral("Stop after the file being processed (Escape)."));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(Twips(180), Twips(180), Twips(180), Twips(180));
    layout->addWidget(m_bar);
    auto *row = new QHBoxLayout;
    row->addWidget(m_count, 1);
    row->addWidget(m_cancel);
    layout->addLayout(row);
    m_count->hide();
    m_cancel->hide();
    setMinimumWidth(Twips(4800));
    connect(m_cancel, &QPushButton::clicked, this, &StatusWindow::requestCancel);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_cancellable)
            requestCancel();
    });
}

void StatusWindow::setCancellable(bool on)
{
    m_cancellable = on;
    m_cancelRequested = false;
    m_count->setVisible(on);
    m_cancel->setVisible(on);
    m_cancel->setEnabled(on);
    adjustSize();
}

void StatusWindow::closeEvent(QCloseEvent *event)
{
    // The close box stops a run like Cancel; the window is shown only while a loop runs,
    // and that loop hides it when it ends.
    if (m_cancellable || isVisible()) {
        event->ignore();
        requestCancel();
        return;
    }
    QWidget::closeEvent(event);
}

void StatusWindow::requestCancel()
{
    if (!m_cancellable || m_cancelRequested)
        return;
    m_cancelRequested = true;
    m_cancel->setEnabled(false);
    m_count->setText(m_count->text() + QStringLiteral(" (stopping...)"));
}

void StatusWindow::updateCount()
{
    if (!m_cancellable || m_cancelRequested)
        return;
    // A bar without a range shows that something goes on, not how far.
    if (m_bar->maximum() == 0) {
        m_count->clear();
        return;
    }
    m_count->setText(QStringLiteral("%1 of %2").arg(m_bar->value()).arg(m_bar->maximum()));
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
    const int now = static_cast<int>(std::lround(value));
    // Drawn every 40 ms at most: a repaint per file would cost a run of small files more
    // than its work, and the eye sees no difference. The bar itself is given the value
    // only then, as a progress bar repaints itself at once whenever its value moves it
    // by a pixel or a per cent: hundreds of times in a long run.
    m_value = now;
    if (!m_window.isVisible()) {
        m_window.bar()->setValue(now);
    } else if (!m_sinceStatusPaint.isValid() || m_sinceStatusPaint.elapsed() >= 40) {
        m_window.bar()->setValue(now);
        m_window.updateCount();
        m_window.repaint();
        m_sinceStatusPaint.start();
    }
    keepAlive();
}

void StatusProgress::stillWorking()
{
    if (m_window.isVisible() && (!m_sinceStatusPaint.isValid() || m_sinceStatusPaint.elapsed() >= 40)) {
        m_window.repaint();
        m_sinceStatusPaint.start();
    }
    keepAlive();
}

void StatusProgress::show()
{
    if (!m_window.isVisible()) {
        // Centred over the wizard, like a child dialog.
        m_window.adjustSize();
        const QRect owner = m_main.frameGeometry();
        m_window.move(owner.center() - QPoint(m_window.width() / 2, m_window.height() / 2));
    }
    m_window.updateCount();
    m_window.show();
    m_window.raise();
    m_window.repaint();
    // The first step of the loop lets pending paints through, then a few times a second.
    m_sinceEvents.invalidate();
    m_sinceMainPaint.invalidate();
    m_sinceStatusPaint.invalidate();
}

void StatusProgress::hide()
{
    m_window.hide();
    // The last value reached, not the last one drawn.
    if (m_value)
        m_window.bar()->setValue(*m_value);
    m_value.reset();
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
    if (m_window.cancellable() && m_window.isVisible()) {
        // Cancel must be pressable: input is let through, to the status window only.
        InputGate gate(m_window);
        qApp->installEventFilter(&gate);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        qApp->removeEventFilter(&gate);
    } else {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    m_sinceEvents.start();
}

} // namespace orv
