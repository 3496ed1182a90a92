#include "macros/MacroValues.h"

#include "filelist/FileList.h"
#include "platform/PathCodec.h"
#include "platform/PathFile.h"
#include "tags/TagRecord.h"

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
        values.FolderParts.append(NameText(components.at(i)));
    while (values.FolderParts.size() < FolderLevels)
        values.FolderParts.append(QString());
}

void CountFolderFiles(const RunContext &context, MacroValues &values)
{
    // A name without a folder lies in the current folder (not in "/").
    QString folder = FolderOf(context.CurrentFile);
    if (folder.isEmpty())
        folder = QStringLiteral("./");
    values.FolderFileCount = CountFolderMatches(folder, QStringLiteral("*.mp3"));
}

void UpdateFileBaseName(const RunContext &context, MacroValues &values)
{
    // The name after the last "/", without what follows its last "." (one copy, no
    // intermediate strings: this runs for every file).
    const QString &path = context.CurrentFile;
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype end = dot >= nameStart ? dot : path.size();
    values.FileBaseName = NameText(path.mid(nameStart, end - nameStart));
}

void UpdateFileSize(const RunContext &context, MacroValues &values)
{
    // One look at the file: a path that is missing or became a folder keeps the value.
    // (A hidden name is measured too: keeping the previous file's size would be wrong.)
    struct stat st {};
    if (StatPath(context.CurrentFile, st) && S_ISREG(st.st_mode))
        values.FileSize = qint64(st.st_size);
}

namespace {

QStringView trimBlanks(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && s[end - 1] == QLatin1Char(' '))
        --end;
    return s.sliced(begin, end - begin);
}

// The text between the separator at first and the next one (or the end).
QStringView secondPiece(QStringView s, qsizetype first, QChar separator)
{
    const qsizetype next = s.indexOf(separator, first + 1);
    return s.sliced(first + 1, (next < 0 ? s.size() : next) - first - 1);
}

// Where the name cuts into artist and album: at a "-" with a blank beside it when the
// name has one ("Run-DMC - Raising Hell" keeps "Run-DMC" whole), otherwise at every "-"
// ("Artist-Album"). Returns the dash at or after from that separates, or -1.
class DashCuts {
public:
    explicit DashCuts(QStringView s) : m_text(s)
    {
        for (qsizetype i = s.indexOf(QLatin1Char('-')); i >= 0 && !m_spacedOnly; i = s.indexOf(QLatin1Char('-'), i + 1))
            m_spacedOnly = spaced(i);
    }
    qsizetype next(qsizetype from) const
    {
        for (qsizetype i = m_text.indexOf(QLatin1Char('-'), from); i >= 0; i = m_text.indexOf(QLatin1Char('-'), i + 1)) {
            if (!m_spacedOnly || spaced(i))
                return i;
        }
        return -1;
    }

private:
    bool spaced(qsizetype i) const
    {
        return (i > 0 && m_text[i - 1] == QLatin1Char(' '))
            || (i + 1 < m_text.size() && m_text[i + 1] == QLatin1Char(' '));
    }
    QStringView m_text;
    bool m_spacedOnly = false;
};

} // namespace

NameParts SplitName(const QString &source)
{
    // Cut at the separating dashes (artist before the first one, album up to the next
    // one), then the album at "[" (label up to the next one, without any "]").
    NameParts parts;
    const QStringView text(source);
    const DashCuts cuts(text);
    const qsizetype dash = cuts.next(0);
    if (dash < 0)
        return parts;
    parts.artist = trimBlanks(text.first(dash)).toString();
    const qsizetype nextDash = cuts.next(dash + 1);
    const QStringView album = text.sliced(dash + 1, (nextDash < 0 ? text.size() : nextDash) - dash - 1);
    const qsizetype bracket = album.indexOf(QLatin1Char('['));
    if (bracket < 0) {
        parts.album = album.toString();
        return parts;
    }
    parts.album = trimBlanks(album.first(bracket)).toString();
    const QStringView label = secondPiece(album, bracket, QLatin1Char('['));
    if (label.contains(QLatin1Char(']')))
        parts.label = TrimBlanks(label.toString().remove(QLatin1Char(']')));
    else
        parts.label = trimBlanks(label).toString();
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

namespace {

// The folder part of a path as the run compares it: up to and including the last "/".
QStringView folderPart(const QString &path)
{
    return QStringView(path).first(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

int FolderRunLength(const QStringList &list, qsizetype first)
{
    if (first < 0 || first >= list.size())
        return 0;
    const QStringView folder = folderPart(list.at(first));
    qsizetype end = first + 1;
    while (end < list.size() && folderPart(list.at(end)) == folder)
        ++end;
    return int(end - first);
}

QString FirstNumber(const QString &name)
{
    qsizetype begin = 0;
    while (begin < name.size() && !isAsciiDigit(name.at(begin)))
        ++begin;
    qsizetype end = begin;
    while (end < name.size() && isAsciiDigit(name.at(end)))
        ++end;
    return name.mid(begin, end - begin);
}

QString DiscNumber(const QString &folderName)
{
    const QStringView name(folderName);
    static const QLatin1String words[] = {QLatin1String("disc"), QLatin1String("disk"),
                                              QLatin1String("cd")};
    for (qsizetype at = 0; at < name.size(); ++at) {
        // A word starts here: at the beginning or after a character that is no letter or digit.
        if (at > 0 && name.at(at - 1).isLetterOrNumber())
            continue;
        for (const QLatin1String word : words) {
            if (!name.sliced(at).startsWith(word, Qt::CaseInsensitive))
                continue;
            qsizetype p = at + word.size();
            while (p < name.size()
                   && (name.at(p) == QLatin1Char(' ') || name.at(p) == QLatin1Char('_')
                       || name.at(p) == QLatin1Char('-') || name.at(p) == QLatin1Char('.')))
                ++p;
            const qsizetype digits = p;
            while (p < name.size() && isAsciiDigit(name.at(p)))
                ++p;
            // "DiscoVolante", "CD 2b" and a word without digits give no disc.
            if (p == digits || (p < name.size() && name.at(p).isLetterOrNumber()))
                continue;
            qsizetype first = digits;
            while (first + 1 < p && name.at(first) == QLatin1Char('0'))
                ++first;
            return name.sliced(first, p - first).toString();
        }
    }
    return QString();
}

QString PadNumber(qint64 number, qint64 reference)
{
    // Built in place: positions are padded for every file, often twice.
    char digits[24];
    char *const end = digits + sizeof digits;
    const auto decimal = [&](qint64 value) {
        char *p = end;
        quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
        do {
            *--p = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0)
            *--p = '-';
        return p;
    };
    const qsizetype width = end - decimal(reference);
    const char *text = decimal(number);
    const qsizetype length = end - text;
    if (length >= width)
        return QString::fromLatin1(text, length);
    QString padded(width, QLatin1Char('0'));
    for (qsizetype i = 0; i < length; ++i)
        padded[width - length + i] = QLatin1Char(text[i]);
    return padded;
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
