#include "macros/MacroValues.h"

#include "filelist/FileList.h"
#include "tags/TagRecord.h"

#include <QFile>
#include <QLocale>

#include <sys/stat.h>

namespace orv {

namespace {
constexpr int FolderLevels = 9;
} // namespace

void SplitFolderParts(const RunContext &context, MacroValues &values)
{
    // c0 is what precedes the first "/" (empty for an absolute path: the root plays the
    // drive part and is never an entry); the last component is the file name.
    const QStringList components = context.CurrentFile.split(QLatin1Char('/'));
    const qsizetype n = components.size() - 1;
    ClearList(values.FolderParts);
    for (qsizetype i = n - 1; i >= 1 && values.FolderParts.size() < FolderLevels; --i)
        values.FolderParts.append(components.at(i));
    while (values.FolderParts.size() < FolderLevels)
        values.FolderParts.append(QString());
}

void CountFolderFiles(const RunContext &context, MacroValues &values)
{
    QStringList found;
    // A name without a folder lies in the current folder (not in "/").
    QString folder = FolderOf(context.CurrentFile);
    if (folder.isEmpty())
        folder = QStringLiteral("./");
    ScanFolder(folder, QStringLiteral("*.mp3"), found);
    values.FolderFileCount = int(found.size());
}

void UpdateFileBaseName(const RunContext &context, MacroValues &values)
{
    const QString name = FileNameOf(context.CurrentFile);
    const QString extension = ExtensionOf(name);
    values.FileBaseName = name.left(name.size() - extension.size());
}

void UpdateFileSize(const RunContext &context, MacroValues &values)
{
    // One look at the file: a path that is missing or became a folder keeps the value.
    // (A hidden name is measured too: keeping the previous file's size would be wrong.)
    struct stat st {};
    if (::stat(QFile::encodeName(context.CurrentFile).constData(), &st) == 0 && S_ISREG(st.st_mode))
        values.FileSize = qint64(st.st_size);
}

NameParts SplitName(const QString &source)
{
    NameParts parts;
    if (!source.contains(QLatin1Char('-')))
        return parts;
    const QStringList pieces = source.split(QLatin1Char('-'));
    parts.artist = TrimBlanks(pieces.at(0));
    parts.album = pieces.at(1);
    if (parts.album.contains(QLatin1Char('['))) {
        const QStringList albumPieces = parts.album.split(QLatin1Char('['));
        parts.album = TrimBlanks(albumPieces.at(0));
        parts.label = TrimBlanks(QString(albumPieces.at(1)).remove(QLatin1Char(']')));
    }
    return parts;
}

void SplitNames(MacroValues &values)
{
    values.FileArtist.clear();
    values.FileAlbum.clear();
    values.FileLabel.clear();
    values.FolderArtist.clear();
    values.FolderAlbum.clear();
    values.FolderLabel.clear();
    const NameParts file = SplitName(values.FileBaseName);
    values.FileArtist = file.artist;
    values.FileAlbum = file.album;
    values.FileLabel = file.label;
    if (!values.FolderParts.isEmpty()) {
        const NameParts folder = SplitName(values.FolderParts.at(0));
        values.FolderArtist = folder.artist;
        values.FolderAlbum = folder.album;
        values.FolderLabel = folder.label;
    }
}

void UpdateFolderValues(const RunContext &context, MacroValues &values)
{
    SplitFolderParts(context, values);
    CountFolderFiles(context, values);
}

void UpdateFileValues(const RunContext &context, MacroValues &values)
{
    UpdateFileBaseName(context, values);
    UpdateFileSize(context, values);
    SplitNames(values);
}

QString PadNumber(qint64 number, qint64 reference)
{
    const QString text = QString::number(number);
    return text.rightJustified(QString::number(reference).size(), QLatin1Char('0'));
}

QString FormatSize(qint64 size)
{
    if (size == 0)
        return QStringLiteral("0 Bytes");
    qint64 divisor = 1;
    QString unit = QStringLiteral(" Bytes");
    if (size > 16777216) {
        divisor = 1048576;
        unit = QStringLiteral(" Mb");
    } else if (size > 16384) {
        divisor = 1024;
        unit = QStringLiteral(" Kb");
    }
    // Whole units, halves away from zero, grouped by the user's locale.
    const qint64 whole = (size + divisor / 2) / divisor;
    return QLocale().toString(whole) + unit;
}

} // namespace orv
