#include "app/HelpWindow.h"

#include "app/AppIdentity.h"

#include <QResizeEvent>
#include <QTextBrowser>

namespace orv {

HelpWindow::HelpWindow(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmHELP"));
    setWindowTitle(QStringLiteral("Help System"));
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("webHELP"));
    m_browser->setOpenExternalLinks(true);
    m_browser->setFrameShape(QFrame::NoFrame);
    resize(Twips(4680), Twips(3195));
    // A little above and to the left of the wizard, even if that is partly off screen.
    if (owner)
        move(owner->pos() - QPoint(Twips(300), Twips(200)));
}

void HelpWindow::open(const QUrl &address)
{
    m_browser->setSource(address);
}

void HelpWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    m_browser->setGeometry(rect());
}

} // namespace orv
