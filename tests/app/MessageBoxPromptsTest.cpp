// The wizard's message boxes: title, text with its line breaks and trailing blanks, icon, answer.
#include "app/MessageBoxPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace orv::test {
namespace {

// Runs act on the first message box that appears while prompt() is waiting on it.
MessageAnswer Answer(const std::function<MessageAnswer()> &prompt, const std::function<void(QMessageBox &)> &act)
{
    // A timer is used because prompt() does not return until the box is answered; its timeouts
    // still fire while the box runs its own event loop, so polling finds the box from inside that
    // wait.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && box->isVisible()) {
                // Stopping before act keeps a later tick from acting a second time on a box that
                // is still visible.
                poll.stop();
                act(*box);
                return;
            }
        }
    });
    // Started before prompt() is called, since nothing after that call runs until the box is gone.
    poll.start();
    return prompt();
}

TEST(MessageBoxPrompts, TitleTextIconAndAnswers)
{
    struct Row {
        MessageIcon icon;
        MessageButtons buttons;
        int press; // a standard button, or 0 to close the box through its frame
        MessageAnswer expected;
        QMessageBox::Icon shownIcon;
    };
    const QList<Row> rows = {
        {MessageIcon::Critical, MessageButtons::Ok, QMessageBox::Ok, MessageAnswer::Ok, QMessageBox::Critical},
        {MessageIcon::Information, MessageButtons::Ok, 0, MessageAnswer::Ok, QMessageBox::Information},
        {MessageIcon::None, MessageButtons::YesNoCancel, QMessageBox::Yes, MessageAnswer::Yes, QMessageBox::NoIcon},
        {MessageIcon::None, MessageButtons::YesNoCancel, QMessageBox::No, MessageAnswer::No, QMessageBox::NoIcon},
        {MessageIcon::None, MessageButtons::YesNoCancel, 0, MessageAnswer::Cancel, QMessageBox::NoIcon},
        {MessageIcon::Information, MessageButtons::YesNo, 0, MessageAnswer::No, QMessageBox::Information},
    };
    // Each row gets a fresh MessageBoxPrompts, so no state carries over from the previous row.
    for (const Row &row : rows) {
        MessageBoxPrompts prompts;
        QString title, text;
        // Question is an icon no row expects, so a box that never reached act cannot pass the icon
        // check.
        QMessageBox::Icon icon = QMessageBox::Question;
        const MessageAnswer answer = Answer(
            [&] { return prompts.message(QStringLiteral("Renamed, Deleted or Moved. The Wizard cannot \r\ncontinue"),
                                         row.icon, row.buttons); },
            [&](QMessageBox &box) {
                title = box.windowTitle();
                text = box.text();
                icon = box.icon();
                // Closing through the frame gives the box's escape answer: Ok for an Ok-only box,
                // Cancel for Yes/No/Cancel, and No for Yes/No.
                if (row.press)
                    box.button(QMessageBox::StandardButton(row.press))->click();
                else
                    box.close();
            });
        EXPECT_EQ(answer, row.expected) << row.press;
        EXPECT_EQ(title, QStringLiteral("[Kelvora] Orvantis"));
        // The CR LF in the prompt reaches the box as a single LF, while the blank before the break
        // stays.
        EXPECT_EQ(text, QStringLiteral("Renamed, Deleted or Moved. The Wizard cannot \ncontinue"));
        EXPECT_EQ(icon, row.shownIcon);
    }
}

} // namespace
} // namespace orv::test
