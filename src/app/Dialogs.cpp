/*
 * Implements the real file and folder choosers and the modal windows on top of QFileDialog and
 * QDialog. The open and save choosers share one helper that differs only in its accept mode and
 * overwrite question. Cancelling gives an empty path, or -1 for a list choice. Each chosen path is
 * passed through ExactPathOf before it is returned.
 */
#include "app/Dialogs.h"

#include "platform/PathFile.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>

namespace orv {

namespace {

QString runFileDialog(QWidget *owner, const QString &title, const QString &filter,
                      const QString &defaultSuffix, const QString &initialPath, bool save)
{
    QFileDialog dialog(owner, title);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Any name is taken, also one that does not exist: the caller's read then says what
    // is wrong, in the program's own words.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(defaultSuffix);
    // The wizard asks its own overwrite question.
    if (save)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QFileInfo initial(initialPath);
    if (initial.isDir()) {
        dialog.setDirectory(initialPath);
    } else {
        dialog.setDirectory(initial.absolutePath());
        const QString name = initial.fileName();
        if (!name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?')))
            dialog.selectFile(name);
    }
    // An empty selection is treated like a cancel, so callers only ever need to check for an empty
    // result.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return ExactPathOf(dialog.selectedFiles().constFirst());
}

} // namespace

QString QtDialogs::chooseFolder(QWidget *owner, const QString &title, const QString &startFolder)
{
    return ExactPathOf(QFileDialog::getExistingDirectory(owner, title, startFolder));
}

QString QtDialogs::openFile(QWidget *owner, const QString &title, const QString &filter,
                            const QString &defaultSuffix, const QString &initialPath)
{
    return runFileDialog(owner, title, filter, defaultSuffix, initialPath, false);
}

QString QtDialogs::saveFile(QWidget *owner, const QString &title, const QString &filter,
                            const QString &defaultSuffix, const QString &initialPath)
{
    return runFileDialog(owner, title, filter, defaultSuffix, initialPath, true);
}

void QtDialogs::showModal(QDialog &dialog)
{
    // The dialog's result code is dropped, so callers read what the user did from the dialog
    // itself.
    dialog.exec();
}

void QtDialogs::showWindow(QWidget &window)
{
    window.show();
    window.raise();
    window.activateWindow();
}

int QtDialogs::chooseItem(QWidget *owner, const QString &title, const QString &text, const QStringList &items)
{
    QDialog dialog(owner);
    dialog.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(text, &dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto *list = new QListWidget(&dialog);
    list->addItems(items);
    // The first row is preselected, so pressing Ok straight away returns 0; with no items the
    // current row stays -1, the same as a cancel.
    list->setCurrentRow(0);
    layout->addWidget(list, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A double-click accepts at once with the clicked row, which is already current.
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    // The size is about 90 average characters wide and 16 lines high in the dialog's own font.
    dialog.resize(dialog.fontMetrics().averageCharWidth() * 90, dialog.fontMetrics().height() * 16);
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    return list->currentRow();
}

} // namespace orv
