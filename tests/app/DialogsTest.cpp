// The real file dialog behind the Dialogs interface.
#include "TestSupport.h"
#include "app/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace orv::test {
namespace {

// A name typed into the open dialog that names no file is handed back, so the load
// reports its own read error rather than the dialog refusing it.
TEST(QtDialogs, OpenTakesANameThatDoesNotExist)
{
    TempDir dir;
    const QString folder = dir.file(QStringLiteral("scripts/x")).chopped(2);
    bool refused = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("missing.ovs"));
        QTimer::singleShot(200, [&, dialog] {
            // A refusal shows a message box over the dialog: close both.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                refused = true;
                box->reject();
                dialog->reject();
            }
        });
        QTest::keyClick(name, Qt::Key_Return);
    });
    QtDialogs dialogs;
    const QString chosen = dialogs.openFile(nullptr, QStringLiteral("Load Script"),
                                            QStringLiteral("Orvantis Script (*.ovs)"), QStringLiteral("ovs"),
                                            folder + QStringLiteral("/*.ovs"));
    EXPECT_FALSE(refused);
    EXPECT_EQ(chosen, folder + QStringLiteral("/missing.ovs"));
}

} // namespace
} // namespace orv::test
