#include "run/JobOptions.h"

#include "script/ScriptRecord.h"
#include "tags/TagAccess.h"

namespace orv {

namespace {

QString separator()
{
    return QString(93, QLatin1Char('-'));
}

// "LABEL = text", or "LABEL = Unchanged" for a text of length 0 (blanks are a value).
QString fieldLine(const char *label, const QString &text)
{
    return QLatin1String(label) + QStringLiteral(" = ")
        + (text.isEmpty() ? QStringLiteral("Unchanged") : text);
}

int16_t flag(bool value)
{
    return value ? int16_t(-1) : int16_t(0);
}

// An option of a three-way group: selecting it deselects the others, clearing it only
// clears itself.
void setOption(bool value, bool &option, bool &other1, bool &other2)
{
    option = value;
    if (value) {
        other1 = false;
        other2 = false;
    }
}

// The four headlines of one tag version's block of the summary.
struct VersionTexts {
    QString removed, copied, newData, untouched;
};

// Separator, headline, separator. True when the version gets new data: its field lines
// and a closing separator follow.
bool addHeadline(bool include, bool remove, bool copy, const VersionTexts &texts, QStringList &lines)
{
    const bool newData = include && !remove && !copy;
    lines << separator()
          << (!include ? texts.untouched : remove ? texts.removed : copy ? texts.copied : texts.newData)
          << separator();
    return newData;
}

// The field lines of a version with new data, in summary order, then the closing separator.
void addFieldLines(QStringList &lines, const QString &album, const QString &artist, const QString &title,
                   const QString &track, const QString &year, const QString &genreLine)
{
    lines << fieldLine("ALBUM", album) << fieldLine("ARTIST", artist) << fieldLine("TITLE", title)
          << fieldLine("TRACK", track) << fieldLine("YEAR", year) << genreLine << separator();
}

bool validGenrePosition(int position)
{
    return position >= 0 && position < GenreNames().size() + 2;
}

} // namespace

QString GenreEntryText(int position)
{
    if (position <= 0)
        return QString();
    if (position == 1)
        return QStringLiteral("%fclear");
    const QStringList &names = GenreNames();
    const int n = position - 2;
    return n < names.size() ? names.at(n) : QString();
}

JobSummary BuildJobSettings(const JobOptions &o)
{
    JobSummary result;
    TagRecord &s = result.settings;
    QStringList &lines = result.lines;
    ClearTagRecord(s);
    s.v1Genre = 0;

    // ID3v1 block.
    s.V1MODIFY = o.includeV1;
    s.V1TAGEXIST = o.includeV1 && !o.removeV1;
    s.v2tov1copy = s.V1TAGEXIST && o.copyV1;
    const VersionTexts v1{QStringLiteral("The ID3v1 Tag will be removed."),
                          QStringLiteral("ID3v1 data will be copied from the ID3v2 Tag."),
                          QStringLiteral("New Data specified for the ID3v1 Tag..."),
                          QStringLiteral("The ID3v1 Tag will not be modified.")};
    // A template holds what its box of the job holds; what it expands to is kept whole.
    if (addHeadline(o.includeV1, o.removeV1, o.copyV1, v1, lines)) {
        s.v1Album = FixedText::cut(o.v1Album);
        s.v1Artist = FixedText::cut(o.v1Artist);
        s.v1title = FixedText::cut(o.v1Title);
        s.v1Track = FixedText::cut(o.v1Track);
        s.v1Year = FixedText::cut(o.v1Year);
        s.v1Genre = static_cast<int16_t>(o.v1Genre);
        addFieldLines(lines, o.v1Album, o.v1Artist, o.v1Title, o.v1Track, o.v1Year,
                      o.v1Genre != 0 ? QStringLiteral("GENRE = ") + GenreEntryText(o.v1Genre)
                                     : QStringLiteral("GENRE = Unchanged"));
    }

    // ID3v2 block.
    s.V2MODIFY = o.includeV2;
    s.V2TAGEXIST = o.includeV2 && !o.removeV2;
    s.v1tov2copy = s.V2TAGEXIST && o.copyV2;
    const VersionTexts v2{QStringLiteral("The ID3v2 Tag will be removed."),
                          QStringLiteral("ID3v2 data will be copied from the ID3v1 Tag."),
                          QStringLiteral("New Data specified for the ID3v2 Tag..."),
                          QStringLiteral("The ID3v2 Tag will not be modified.")};
    if (addHeadline(o.includeV2, o.removeV2, o.copyV2, v2, lines)) {
        s.v2album = FixedText::cut(o.v2Album);
        s.v2artist = FixedText::cut(o.v2Artist);
        s.v2title = FixedText::cut(o.v2Title);
        s.v2track = FixedText::cut(o.v2Track);
        s.v2year = FixedText::cut(o.v2Year);
        const QString genre = GenreEntryText(o.v2Genre);
        s.v2genre = FixedText::cut(genre);
        addFieldLines(lines, o.v2Album, o.v2Artist, o.v2Title, o.v2Track, o.v2Year, fieldLine("GENRE", genre));
    }
    if (s.V2TAGEXIST && (o.v2Version == 3 || o.v2Version == 4)) {
        s.v2Version = static_cast<uint8_t>(o.v2Version);
        lines << QStringLiteral("The ID3v2 Tag will be converted to version 2.%1.").arg(o.v2Version) << separator();
    }
    return result;
}

ScriptRecord ToScriptRecord(const JobOptions &o)
{
    ScriptRecord r;
    r.Version = ScriptVersionStamp();
    r.IncludeID3v1 = flag(o.includeV1);
    r.IncludeID3v2 = flag(o.includeV2);
    r.EditID3v1 = flag(o.editV1);
    r.EditID3v2 = flag(o.editV2);
    r.RemoveID3v1 = flag(o.removeV1);
    r.RemoveID3v2 = flag(o.removeV2);
    r.CopyToID3v1 = flag(o.copyV1);
    r.CopyToID3v2 = flag(o.copyV2);
    r.ID3v1Track = o.v1Track;
    r.ID3v1Title = o.v1Title;
    r.ID3v1Artist = o.v1Artist;
    r.ID3v1Album = o.v1Album;
    r.ID3v1Year = o.v1Year;
    r.ID3v1Genre = static_cast<int16_t>(o.v1Genre);
    r.ID3v2Track = o.v2Track;
    r.ID3v2Title = o.v2Title;
    r.ID3v2Artist = o.v2Artist;
    r.ID3v2Album = o.v2Album;
    r.ID3v2Year = o.v2Year;
    r.ID3v2Genre = static_cast<int16_t>(o.v2Genre);
    r.TestProcess = flag(o.testProcess);
    r.ProceedWithoutTest = flag(o.proceedWithoutTest);
    r.ClearReadOnly = flag(o.clearReadOnly);
    r.ResetReadOnly = flag(o.resetReadOnly);
    r.ResetArchive = flag(o.resetArchive);
    return r;
}

bool ApplyScriptRecord(const ScriptRecord &r, JobOptions &o)
{
    // The order in which the window sets its controls; a genre position the list does
    // not have ends the load there, as selecting it in the list would.
    o.includeV1 = r.IncludeID3v1 != 0;
    o.includeV2 = r.IncludeID3v2 != 0;
    o.clearReadOnly = r.ClearReadOnly != 0;
    o.resetArchive = r.ResetArchive != 0;
    o.resetReadOnly = r.ResetReadOnly != 0;

    setOption(r.EditID3v1 != 0, o.editV1, o.removeV1, o.copyV1);
    setOption(r.EditID3v2 != 0, o.editV2, o.removeV2, o.copyV2);
    setOption(r.RemoveID3v1 != 0, o.removeV1, o.editV1, o.copyV1);
    setOption(r.RemoveID3v2 != 0, o.removeV2, o.editV2, o.copyV2);
    setOption(r.CopyToID3v1 != 0, o.copyV1, o.editV1, o.removeV1);
    setOption(r.CopyToID3v2 != 0, o.copyV2, o.editV2, o.removeV2);
    bool unused = false;
    setOption(r.TestProcess != 0, o.testProcess, o.proceedWithoutTest, unused);
    setOption(r.ProceedWithoutTest != 0, o.proceedWithoutTest, o.testProcess, unused);

    o.v1Title = TrimBlanks(r.ID3v1Title);
    o.v1Artist = TrimBlanks(r.ID3v1Artist);
    o.v1Album = TrimBlanks(r.ID3v1Album);
    o.v1Year = TrimBlanks(r.ID3v1Year);
    o.v1Track = TrimBlanks(r.ID3v1Track);
    if (!validGenrePosition(r.ID3v1Genre))
        return false;
    o.v1Genre = r.ID3v1Genre;

    o.v2Title = TrimBlanks(r.ID3v2Title);
    o.v2Artist = TrimBlanks(r.ID3v2Artist);
    o.v2Album = TrimBlanks(r.ID3v2Album);
    o.v2Year = TrimBlanks(r.ID3v2Year);
    o.v2Track = TrimBlanks(r.ID3v2Track);
    if (!validGenrePosition(r.ID3v2Genre))
        return false;
    o.v2Genre = r.ID3v2Genre;
    return true;
}

JobOptions FromScriptRecord(const ScriptRecord &record)
{
    JobOptions options;
    ApplyScriptRecord(record, options);
    return options;
}

} // namespace orv
