#include "app/MessageBoxPrompts.h"

#include "app/AppIdentity.h"

#include <QApplication>
#include <QMessageBox>

namespace orv {

MessageAnswer MessageBoxPrompts::message(const QString &text, MessageIcon icon, MessageButtons buttons)
{
    QMessageBox box(m_owner);
    box.setWindowTitle(AppTitle());
    // Texts come with "\r\n" line breaks; a box shows "\n" as the break.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box.setText(shown);
    box.setTextFormat(Qt::PlainText);
    switch (icon) {
    case MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MessageIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    switch (buttons) {
    case MessageButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MessageButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MessageButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // The wait pointer of a long loop must not hide the pointer over the box.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int pressed = box.exec();
    if (busy)
        QApplication::restoreOverrideCursor();
    switch (pressed) {
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    case QMessageBox::Cancel: return MessageAnswer::Cancel;
    default:
        break;
    }
    // Closing the box through its frame answers like its safest button.
    if (buttons == MessageButtons::YesNoCancel)
        return MessageAnswer::Cancel;
    if (buttons == MessageButtons::YesNo)
        return MessageAnswer::No;
    return MessageAnswer::Ok;
}

} // namespace orv
