/*
 * Finds the help document and shows it in a non-modal dialog filled by a QTextBrowser. The dialog
 * opens at a size read from an INI file under "help/size", or one derived from the font when none
 * is stored. It writes its size back each time it is hidden.
 */
#include "app/HelpWindow.h"

#include "app/AppIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QSettings>
#include <QTextBrowser>

namespace orv {

QString HelpDocumentPath(const QString &programFolder)
{
    const QDir folder(programFolder);
    const QString beside = folder.filePath(HelpFileName());
    const QString shared = QDir::cleanPath(folder.filePath(QStringLiteral("../share/orvantis/") + HelpFileName()));
    // The shared path wins only when the file is absent beside the program and present there. E.g.
    // program folder "/opt/x/bin" gives "/opt/x/share/orvantis/" plus the file name after
    // cleanPath.
    return !QFileInfo::exists(beside) && QFileInfo::exists(shared) ? shared : beside;
}

namespace {

const QString SizeKey = QStringLiteral("help/size");

} // namespace

QSize HelpWindow::DefaultSize(const QFontMetrics &metrics)
{
    // The macro table's widest rows run to about 95 average characters.
    return QSize(metrics.averageCharWidth() * 110, metrics.height() * 36);
}

HelpWindow::HelpWindow(QWidget *owner, const QString &settingsPath) : QDialog(owner), m_settingsPath(settingsPath)
{
    setObjectName(QStringLiteral("frmHELP"));
    setWindowTitle(QStringLiteral("Help System"));
    setModal(false);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("webHELP"));
    m_browser->setOpenExternalLinks(true);
    m_browser->setFrameShape(QFrame::NoFrame);
    QSize size = DefaultSize(fontMetrics());
    if (!m_settingsPath.isEmpty()) {
        const QSize remembered = QSettings(m_settingsPath, QSettings::IniFormat).value(SizeKey).toSize();
        // A missing key reads as an invalid QSize, and a zero size is empty; both keep the default
        // size.
        if (remembered.isValid() && !remembered.isEmpty())
            size = remembered;
    }
    resize(size);
    // A little above and to the left of the wizard, even if that is partly off screen.
    if (owner)
        move(owner->pos() - QPoint(Twips(300), Twips(200)));
}

void HelpWindow::open(const QUrl &address)
{
    // setSource loads the file and scrolls to the anchor, if the address has one.
    m_browser->setSource(address);
}

void HelpWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Keeps the browser at the dialog's full rect on every resize.
    m_browser->setGeometry(rect());
}

void HelpWindow::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // The size is saved each time the window hides. With an empty path it is not kept.
    if (!m_settingsPath.isEmpty())
        QSettings(m_settingsPath, QSettings::IniFormat).setValue(SizeKey, size());
}

} // namespace orv
