#include "app/HelpWindow.h"

#include "app/AppIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QResizeEvent>
#include <QTextBrowser>

namespace orv {

QString HelpDocumentPath(const QString &programFolder)
{
    const QDir folder(programFolder);
    const QString beside = folder.filePath(HelpFileName());
    const QString shared = QDir::cleanPath(folder.filePath(QStringLiteral("../share/orvantis/") + HelpFileName()));
    return !QFileInfo::exists(beside) && QFileInfo::exists(shared) ? shared : beside;
}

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
