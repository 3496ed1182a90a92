#include "app/Dialogs.h"

#include "platform/PathFile.h"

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
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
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
    dialog.exec();
}

} // namespace orv
