/*
 * Converts a job's options among three forms: the run's settings with the summary page's lines,
 * the fixed-width script record, and the JSON object of a job file. Tables of pointers to members
 * (TemplateSlots, Versions, and TemplateOf and LaterTemplate) let one loop serve both tag versions
 * and the later ID3v2 fields. Loading checks the first 64 bytes of a file to tell a job file from
 * a script record. Saving first asks ScriptSaveRefusal, which refuses a script record whenever
 * ScriptRecordLosses finds anything the record would drop. JSON reading works on a fresh
 * JobOptions and assigns it only when every key has been read.
 */
#include "run/JobOptions.h"

#include "platform/Codec.h"
#include "platform/PathFile.h"
#include "script/JobFile.h"
#include "script/ScriptRecord.h"
#include "tags/TagAccess.h"
#include "tags/TagFields.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonValue>
#include <optional>

namespace orv {

namespace {

// The rule of 93 dashes that opens and closes each block of the summary.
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

// A script record stores a set flag as -1 and a clear one as 0; ApplyScriptRecord tests only for
// nonzero.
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
    // The edit flag is not consulted: a version that is included, with none of the three options
    // selected, still counts as having new data and gets field lines.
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
    // The genre line comes in already built because ID3v1 and ID3v2 word it differently. The
    // closing separator must stay last, since BuildJobSettings takes it off to insert the later
    // ID3v2 lines before it.
    lines << fieldLine("ALBUM", album) << fieldLine("ARTIST", artist) << fieldLine("TITLE", title)
          << fieldLine("TRACK", track) << fieldLine("YEAR", year) << genreLine << separator();
}

// The summary lines of the later ID3v2 fields a job sets ("COMPOSER = ..."); a field left
// empty says nothing, so a job of the six reads as it always has.
QStringList laterFieldLines(const JobOptions &o)
{
    QStringList lines;
    for (const TagFieldInfo &f : TagFields()) {
        const QString JobOptions::*templ = LaterTemplate(f.field);
        // The label is upper-cased and turned into Latin-1 bytes because fieldLine takes a C
        // string; only templates that are not empty are listed.
        if (templ && !(o.*templ).isEmpty())
            lines << fieldLine(QString(f.label).toUpper().toLatin1().constData(), o.*templ);
    }
    return lines;
}

bool validGenrePosition(int position)
{
    // Position 0 is the empty entry and 1 is "%fclear", then one position per genre name, so with
    // N names the valid positions are 0 to N+1.
    return position >= 0 && position < GenreNames().size() + 2;
}

} // namespace

QString JobOptions::*TemplateOf(TagField field, int version)
{
    // Any version other than 1 is treated as ID3v2.
    const bool v1 = version == 1;
    using J = JobOptions;
    switch (field) {
    case TagField::Artist:
        return v1 ? &J::v1Artist : &J::v2Artist;
    case TagField::Title:
        return v1 ? &J::v1Title : &J::v2Title;
    case TagField::Album:
        return v1 ? &J::v1Album : &J::v2Album;
    case TagField::Year:
        return v1 ? &J::v1Year : &J::v2Year;
    case TagField::Track:
        return v1 ? &J::v1Track : &J::v2Track;
    case TagField::Genre:
        return nullptr;
    case TagField::AlbumArtist:
        return v1 ? nullptr : &J::v2AlbumArtist;
    case TagField::Disc:
        return v1 ? nullptr : &J::v2Disc;
    case TagField::Comment:
        return v1 ? nullptr : &J::v2Comment;
    case TagField::Composer:
        return v1 ? nullptr : &J::v2Composer;
    case TagField::Compilation:
        return v1 ? nullptr : &J::v2Compilation;
    }
    // Reached only for a value outside the enumerators listed above.
    return nullptr;
}

QString JobOptions::*LaterTemplate(TagField field)
{
    // Fields that a script record has a place for give null. Every other field gives its ID3v2
    // template, which may itself be null.
    return FieldInfo(field).inScript ? nullptr : TemplateOf(field, 2);
}

QString GenreEntryText(int position)
{
    // A negative position gives an empty text, the same as the empty entry.
    if (position <= 0)
        return QString();
    if (position == 1)
        return QStringLiteral("%fclear");
    const QStringList &names = GenreNames();
    // Example: position 4 gives the name at index 2, and a position past the list's end gives "".
    const int n = position - 2;
    return n < names.size() ? names.at(n) : QString();
}

JobSummary BuildJobSettings(const JobOptions &o)
{
    JobSummary result;
    TagRecord &s = result.settings;
    QStringList &lines = result.lines;
    ClearTagRecord(s);
    // Set after the clear so that a block without new data carries genre position 0, the empty
    // entry.
    s.v1Genre = 0;

    // ID3v1 block.
    s.V1MODIFY = o.includeV1;
    // The tag is kept only when the version is included and not removed, and copying from the
    // other tag applies only to a kept tag.
    s.V1TAGEXIST = o.includeV1 && !o.removeV1;
    s.v2tov1copy = s.V1TAGEXIST && o.copyV1;
    const VersionTexts v1{QStringLiteral("The ID3v1 Tag will be removed."),
                          QStringLiteral("ID3v1 data will be copied from the ID3v2 Tag."),
                          QStringLiteral("New Data specified for the ID3v1 Tag..."),
                          QStringLiteral("The ID3v1 Tag will not be modified.")};
    // A template holds what its box of the job holds; what it expands to is kept whole.
    if (addHeadline(o.includeV1, o.removeV1, o.copyV1, v1, lines)) {
        // The settings get the templates cut to their stored width, while the summary lines below
        // show each template as typed.
        s.v1Album = FixedText::cut(o.v1Album);
        s.v1Artist = FixedText::cut(o.v1Artist);
        s.v1title = FixedText::cut(o.v1Title);
        s.v1Track = FixedText::cut(o.v1Track);
        s.v1Year = FixedText::cut(o.v1Year);
        // ID3v1 keeps the genre as a list position; the ID3v2 block stores the entry's text
        // instead.
        s.v1Genre = static_cast<int16_t>(o.v1Genre);
        // A nonzero position shows its entry text, so position 1 prints as "GENRE = %fclear".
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
        // Position 0 gives "", which fieldLine prints as "Unchanged".
        const QString genre = GenreEntryText(o.v2Genre);
        s.v2genre = FixedText::cut(genre);
        for (const TagFieldInfo &f : TagFields()) {
            // Each later template is written into the record through the field's member pointer
            // v2Text.
            if (const QString JobOptions::*templ = LaterTemplate(f.field))
                s.*f.v2Text = FixedText::cut(o.*templ);
        }
        addFieldLines(lines, o.v2Album, o.v2Artist, o.v2Title, o.v2Track, o.v2Year, fieldLine("GENRE", genre));
        // Takes off the closing separator so the later fields' lines land inside the block, then
        // puts it back last.
        const QString closing = lines.takeLast();
        lines << laterFieldLines(o) << closing;
    }
    // Conversion applies only to a kept tag and only for 3 or 4; any other value leaves the
    // record's version as the clear set it.
    if (s.V2TAGEXIST && (o.v2Version == 3 || o.v2Version == 4)) {
        s.v2Version = static_cast<uint8_t>(o.v2Version);
        lines << QStringLiteral("The ID3v2 Tag will be converted to version 2.%1.").arg(o.v2Version) << separator();
    }
    if (!o.namePatterns.isEmpty()) {
        lines << QStringLiteral("Fields will be read from the file and folder names with:");
        for (const QString &text : o.namePatterns) {
            // Each pattern is compiled as given; one that is not valid is still added, and the
            // header says it matches no file.
            result.patterns << NamePattern(text);
            lines << QStringLiteral("  ") + text;
        }
        lines << QStringLiteral("A file that no pattern matches will be left as it is.") << separator();
    }
    return result;
}

ScriptRecord ToScriptRecord(const JobOptions &o)
{
    ScriptRecord r;
    // Only the fields a script record has a place for are copied; ScriptRecordLosses lists what is
    // dropped (the later templates, the ID3v2 version, renaming, name patterns, keeping
    // modification times).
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
    // A script holds no template of the later fields: its job leaves them alone.
    for (const TagFieldInfo &f : TagFields()) {
        // Cleared before any early return, so even a partial load leaves no later template from
        // the options before.
        if (QString JobOptions::*templ = LaterTemplate(f.field))
            (o.*templ).clear();
    }
    o.includeV1 = r.IncludeID3v1 != 0;
    o.includeV2 = r.IncludeID3v2 != 0;
    o.clearReadOnly = r.ClearReadOnly != 0;
    o.resetArchive = r.ResetArchive != 0;
    o.resetReadOnly = r.ResetReadOnly != 0;

    // Applied edit, then remove, then copy, per version. Example: a record with Edit and Copy both
    // set makes edit true, then remove clears only itself, then copy clears edit, so copy wins; a
    // record with all three clear leaves all three false.
    setOption(r.EditID3v1 != 0, o.editV1, o.removeV1, o.copyV1);
    setOption(r.EditID3v2 != 0, o.editV2, o.removeV2, o.copyV2);
    setOption(r.RemoveID3v1 != 0, o.removeV1, o.editV1, o.copyV1);
    setOption(r.RemoveID3v2 != 0, o.removeV2, o.editV2, o.copyV2);
    setOption(r.CopyToID3v1 != 0, o.copyV1, o.editV1, o.removeV1);
    setOption(r.CopyToID3v2 != 0, o.copyV2, o.editV2, o.removeV2);
    // The test choice is a two-way group, so its third slot is a throwaway.
    bool unused = false;
    setOption(r.TestProcess != 0, o.testProcess, o.proceedWithoutTest, unused);
    setOption(r.ProceedWithoutTest != 0, o.proceedWithoutTest, o.testProcess, unused);

    // Stored templates lose their surrounding blanks, which is why ScriptRecordLosses ignores
    // trailing blanks when it measures width.
    o.v1Title = TrimBlanks(r.ID3v1Title);
    o.v1Artist = TrimBlanks(r.ID3v1Artist);
    o.v1Album = TrimBlanks(r.ID3v1Album);
    o.v1Year = TrimBlanks(r.ID3v1Year);
    o.v1Track = TrimBlanks(r.ID3v1Track);
    // Returning here leaves the ID3v1 texts and flags applied, while every ID3v2 template and
    // genre keeps its earlier value.
    if (!validGenrePosition(r.ID3v1Genre))
        return false;
    o.v1Genre = r.ID3v1Genre;

    o.v2Title = TrimBlanks(r.ID3v2Title);
    o.v2Artist = TrimBlanks(r.ID3v2Artist);
    o.v2Album = TrimBlanks(r.ID3v2Album);
    o.v2Year = TrimBlanks(r.ID3v2Year);
    o.v2Track = TrimBlanks(r.ID3v2Track);
    // Returning here leaves every ID3v1 value and the ID3v2 texts applied, with only the ID3v2
    // genre left at its earlier value.
    if (!validGenrePosition(r.ID3v2Genre))
        return false;
    o.v2Genre = r.ID3v2Genre;
    return true;
}

JobOptions FromScriptRecord(const ScriptRecord &record)
{
    JobOptions options;
    // The result is ignored: after a bad genre position, the fields after it keep the defaults of
    // a fresh JobOptions.
    ApplyScriptRecord(record, options);
    return options;
}

} // namespace orv

namespace orv {

namespace {

// The templates of a tag version, by field: one row a field, walked by the job file and
// by the check of what a script record would lose.
struct TemplateSlot {
    TagField field;
    QString JobOptions::*v1;
    QString JobOptions::*v2;
};
// Five rows only; the genre is stored as a list position and handled apart, and the later ID3v2
// fields come from LaterTemplate.
constexpr TemplateSlot TemplateSlots[] = {
    {TagField::Track, &JobOptions::v1Track, &JobOptions::v2Track},
    {TagField::Title, &JobOptions::v1Title, &JobOptions::v2Title},
    {TagField::Artist, &JobOptions::v1Artist, &JobOptions::v2Artist},
    {TagField::Album, &JobOptions::v1Album, &JobOptions::v2Album},
    {TagField::Year, &JobOptions::v1Year, &JobOptions::v2Year},
};

// One tag version's settings: its key in the job file and its members.
struct VersionSlots {
    const char *key;  // "id3v1"
    const char *name; // "ID3v1"
    bool JobOptions::*include;
    bool JobOptions::*edit;
    bool JobOptions::*copy;
    bool JobOptions::*remove;
    int JobOptions::*genre;
    // A pointer to TemplateSlot's v1 or v2 member, so o.*(t.*v.templ) selects this version's
    // template for row t.
    QString JobOptions::*TemplateSlot::*templ;
};
const VersionSlots Versions[] = {
    {"id3v1", "ID3v1", &JobOptions::includeV1, &JobOptions::editV1, &JobOptions::copyV1, &JobOptions::removeV1,
     &JobOptions::v1Genre, &TemplateSlot::v1},
    {"id3v2", "ID3v2", &JobOptions::includeV2, &JobOptions::editV2, &JobOptions::copyV2, &JobOptions::removeV2,
     &JobOptions::v2Genre, &TemplateSlot::v2},
};

QString templateKey(TagField field)
{
    // The field's name serves as its key under "templates" in the job file.
    return QString(FieldInfo(field).name);
}

// What a version does, as the summary reads its options: removing wins over copying,
// copying over new data; "none" when no option is selected.
QString actionOf(const JobOptions &o, const VersionSlots &v)
{
    // Example: options with both copy and edit set give "copy".
    if (o.*v.remove)
        return QStringLiteral("remove");
    if (o.*v.copy)
        return QStringLiteral("copy");
    if (o.*v.edit)
        return QStringLiteral("edit");
    return QStringLiteral("none");
}

const QStringList &actions()
{
    static const QStringList names = {QStringLiteral("edit"), QStringLiteral("copy"), QStringLiteral("remove"),
                                      QStringLiteral("none")};
    return names;
}

const QString TestChoice = QStringLiteral("test");
const QString ProcessChoice = QStringLiteral("process");
const QString NoChoice = QStringLiteral("none");

// Reads typed values out of a job file's object, naming the first wrong one by its path
// ("id3v2.templates.title").
class JsonReader {
public:
    // Holds only the message of the last failure. Every reader returns true and leaves out
    // untouched when the key is absent, so the caller's default stands.
    QString error;

    bool object(const QJsonObject &in, const QString &key, const QString &path, QJsonObject &out)
    {
        const QJsonValue v = in.value(key);
        if (v.isUndefined())
            return true;
        if (!v.isObject())
            return fail(path, QStringLiteral("an object"));
        out = v.toObject();
        return true;
    }
    bool boolean(const QJsonObject &in, const QString &key, const QString &path, bool &out)
    {
        const QJsonValue v = in.value(key);
        if (v.isUndefined())
            return true;
        if (!v.isBool())
            return fail(path, QStringLiteral("true or false"));
        out = v.toBool();
        return true;
    }
    bool text(const QJsonObject &in, const QString &key, const QString &path, QString &out)
    {
        const QJsonValue v = in.value(key);
        if (v.isUndefined())
            return true;
        if (!v.isString())
            return fail(path, QStringLiteral("text"));
        out = v.toString();
        return true;
    }
    bool choice(const QJsonObject &in, const QString &key, const QString &path, const QStringList &allowed,
                QString &out)
    {
        // Starts from out, so a missing key yields the caller's default, which must itself be one
        // of the allowed values.
        QString value = out;
        if (!text(in, key, path, value))
            return false;
        if (!allowed.contains(value))
            return fail(path, QStringLiteral("one of ") + allowed.join(QStringLiteral(", ")));
        // out changes only when the value is one of the allowed ones.
        out = value;
        return true;
    }

private:
    bool fail(const QString &path, const QString &what)
    {
        // Example: "\"id3v2.action\" must be one of edit, copy, remove, none".
        error = QStringLiteral("\"%1\" must be %2").arg(path, what);
        return false;
    }
};

// The genre-list position of a genre text: "" 0, "%fclear" 1, a name of the list 2 + n
// (in any case, as --v1-genre takes it; a save writes the list's spelling).
std::optional<int> genrePosition(const QString &text)
{
    if (text.isEmpty())
        return 0;
    if (text == QLatin1String("%fclear"))
        return 1;
    const int n = GenreIndex(text);
    // Example: a name at index 5 of the list gives position 7; a name GenreIndex cannot place
    // gives nullopt.
    if (n < 0 || n >= GenreNames().size())
        return std::nullopt;
    return n + 2;
}

// The characters of text that Windows-1252 cannot hold, each once, in order.
QStringList charactersOutsideWindows1252(const QString &text)
{
    QStringList outside;
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        // A character counts as outside when encoding it to Windows-1252 and decoding it back does
        // not return it; the contains test keeps each character once.
        if (FromWindows1252(ToWindows1252(one)) != one && !outside.contains(one))
            outside << one;
    }
    return outside;
}

QString quoted(const QString &text, qsizetype limit = 40)
{
    // Example: a text of 50 characters shows its first 40 followed by "..." inside the quotes.
    return QLatin1Char('"') + (text.size() > limit ? text.left(limit) + QStringLiteral("...") : text)
        + QLatin1Char('"');
}

} // namespace

QJsonObject JobOptionsToJson(const JobOptions &o)
{
    QJsonObject job;
    for (const VersionSlots &v : Versions) {
        QJsonObject templates;
        for (const TemplateSlot &t : TemplateSlots)
            templates.insert(templateKey(t.field), o.*(t.*v.templ));
        // Only the ID3v2 block also carries the later fields' templates.
        if (v.templ == &TemplateSlot::v2) {
            for (const TagFieldInfo &f : TagFields()) {
                if (QString JobOptions::*templ = LaterTemplate(f.field))
                    templates.insert(templateKey(f.field), o.*templ);
            }
        }
        QJsonObject version;
        version.insert(QStringLiteral("include"), o.*v.include);
        version.insert(QStringLiteral("action"), actionOf(o, v));
        version.insert(QStringLiteral("templates"), templates);
        // The genre is written as its entry text, not its position; genrePosition maps it back on
        // reading.
        version.insert(QStringLiteral("genre"), GenreEntryText(o.*v.genre));
        if (QLatin1String(v.key) == QLatin1String("id3v2"))
            version.insert(QStringLiteral("version"), o.v2Version == 0 ? QStringLiteral("keep")
                                                                        : QStringLiteral("2.%1").arg(o.v2Version));
        job.insert(QLatin1String(v.key), version);
    }
    // Test wins over process; with neither set the job says "none".
    job.insert(QStringLiteral("summary"), o.testProcess ? TestChoice : o.proceedWithoutTest ? ProcessChoice : NoChoice);
    QJsonObject writing;
    writing.insert(QStringLiteral("clearReadOnly"), o.clearReadOnly);
    writing.insert(QStringLiteral("resetReadOnly"), o.resetReadOnly);
    writing.insert(QStringLiteral("resetArchive"), o.resetArchive);
    writing.insert(QStringLiteral("keepModificationTime"), o.keepModificationTime);
    job.insert(QStringLiteral("writing"), writing);
    // Only a job that renames says so: the files of the others stay as they were.
    if (!o.renameTemplate.isEmpty()) {
        QJsonObject rename;
        rename.insert(QStringLiteral("template"), o.renameTemplate);
        rename.insert(QStringLiteral("replace"), o.renameReplacement);
        rename.insert(QStringLiteral("ascii"), o.renameAscii);
        job.insert(QStringLiteral("rename"), rename);
    }
    if (!o.namePatterns.isEmpty())
        job.insert(QStringLiteral("namePatterns"), QJsonArray::fromStringList(o.namePatterns));
    return job;
}

bool JobOptionsFromJson(const QJsonObject &job, JobOptions &options, QString &error)
{
    // Assigned to options only at the end, which makes a failed read leave options as they were.
    JobOptions o; // a fresh job: what a missing key means
    JsonReader r;
    // Copies the reader's message on failure. The genre and name-pattern checks set error
    // themselves.
    const auto done = [&](bool ok) {
        if (!ok)
            error = r.error;
        return ok;
    };
    for (const VersionSlots &v : Versions) {
        const QString key = QLatin1String(v.key);
        QJsonObject version;
        // A missing version object stays empty, so every nested read sees missing keys and keeps
        // the fresh job's defaults.
        if (!r.object(job, key, key, version) || !r.boolean(version, QStringLiteral("include"), key + QStringLiteral(".include"), o.*v.include))
            return done(false);
        // The default action is that of a fresh job, "edit".
        QString action = actionOf(o, v);
        if (!r.choice(version, QStringLiteral("action"), key + QStringLiteral(".action"), actions(), action))
            return done(false);
        // Exactly one of the three is set for edit, copy or remove, and "none" clears all three.
        o.*v.edit = action == QLatin1String("edit");
        o.*v.copy = action == QLatin1String("copy");
        o.*v.remove = action == QLatin1String("remove");
        QJsonObject templates;
        const QString templatesPath = key + QStringLiteral(".templates");
        if (!r.object(version, QStringLiteral("templates"), templatesPath, templates))
            return done(false);
        for (const TemplateSlot &t : TemplateSlots) {
            const QString field = templateKey(t.field);
            // An error names the full path, such as "id3v1.templates.title".
            if (!r.text(templates, field, templatesPath + QLatin1Char('.') + field, o.*(t.*v.templ)))
                return done(false);
        }
        if (v.templ == &TemplateSlot::v2) {
            for (const TagFieldInfo &f : TagFields()) {
                QString JobOptions::*templ = LaterTemplate(f.field);
                const QString field = templateKey(f.field);
                if (templ && !r.text(templates, field, templatesPath + QLatin1Char('.') + field, o.*templ))
                    return done(false);
            }
        }
        // A missing genre key keeps the fresh position, 0, read back through its text "".
        QString genre = GenreEntryText(o.*v.genre);
        const QString genrePath = key + QStringLiteral(".genre");
        if (!r.text(version, QStringLiteral("genre"), genrePath, genre))
            return done(false);
        const std::optional<int> position = genrePosition(genre);
        // The message shows the text quoted and cut to 40 characters.
        if (!position) {
            error = QStringLiteral("\"%1\": %2 is not a genre of the list (\"\" keeps the genre, \"%fclear\" "
                                   "clears it)")
                        .arg(genrePath, quoted(genre));
            return false;
        }
        o.*v.genre = *position;
        if (QLatin1String(v.key) == QLatin1String("id3v2")) {
            QString written = o.v2Version == 0 ? QStringLiteral("keep") : QStringLiteral("2.%1").arg(o.v2Version);
            if (!r.choice(version, QStringLiteral("version"), key + QStringLiteral(".version"),
                          {QStringLiteral("keep"), QStringLiteral("2.3"), QStringLiteral("2.4")}, written))
                return done(false);
            // The last character of "2.3" or "2.4" gives 3 or 4.
            o.v2Version = written == QLatin1String("keep") ? 0 : written.right(1).toInt();
        }
    }
    // A fresh job has testProcess set, so a missing key means "test".
    QString summary = o.testProcess ? TestChoice : ProcessChoice;
    if (!r.choice(job, QStringLiteral("summary"), QStringLiteral("summary"), {TestChoice, ProcessChoice, NoChoice},
                  summary))
        return done(false);
    // "none" clears both choices, and writing such options gives "none" again.
    o.testProcess = summary == TestChoice;
    o.proceedWithoutTest = summary == ProcessChoice;
    QJsonObject writing;
    // A missing "writing" object keeps every file-writing default.
    if (!r.object(job, QStringLiteral("writing"), QStringLiteral("writing"), writing)
        || !r.boolean(writing, QStringLiteral("clearReadOnly"), QStringLiteral("writing.clearReadOnly"), o.clearReadOnly)
        || !r.boolean(writing, QStringLiteral("resetReadOnly"), QStringLiteral("writing.resetReadOnly"), o.resetReadOnly)
        || !r.boolean(writing, QStringLiteral("resetArchive"), QStringLiteral("writing.resetArchive"), o.resetArchive)
        || !r.boolean(writing, QStringLiteral("keepModificationTime"), QStringLiteral("writing.keepModificationTime"),
                      o.keepModificationTime))
        return done(false);
    QJsonObject rename;
    // A missing "rename" keeps the empty template, meaning no rename, with "_" as the replacement.
    if (!r.object(job, QStringLiteral("rename"), QStringLiteral("rename"), rename)
        || !r.text(rename, QStringLiteral("template"), QStringLiteral("rename.template"), o.renameTemplate)
        || !r.text(rename, QStringLiteral("replace"), QStringLiteral("rename.replace"), o.renameReplacement)
        || !r.boolean(rename, QStringLiteral("ascii"), QStringLiteral("rename.ascii"), o.renameAscii))
        return done(false);
    if (job.contains(QStringLiteral("namePatterns"))) {
        const QJsonValue patterns = job.value(QStringLiteral("namePatterns"));
        if (!patterns.isArray()) {
            error = QStringLiteral("\"namePatterns\" must be a list of texts");
            return false;
        }
        const QJsonArray list = patterns.toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            // The pattern is built before the type check, but the condition tests the type first,
            // so a value that is not text reports "must be a text".
            const NamePattern pattern(list.at(i).toString());
            if (!list.at(i).isString() || !pattern.isValid()) {
                error = QStringLiteral("\"namePatterns\"[%1]: %2")
                            .arg(i)
                            .arg(list.at(i).isString() ? pattern.error() : QStringLiteral("must be a text"));
                return false;
            }
            // The pattern's own text is kept rather than the raw entry, and the first bad entry
            // fails the whole read.
            o.namePatterns << pattern.text();
        }
    }
    options = o;
    return true;
}

QStringList ScriptRecordLosses(const JobOptions &o)
{
    QStringList losses;
    // A script record stores no ID3v2 version, so any value other than 0, which keeps the file's
    // own, would be lost.
    if (o.v2Version != 0)
        losses << QStringLiteral("the ID3v2 version to write (2.%1): a script has no place for it").arg(o.v2Version);
    for (const TagFieldInfo &f : TagFields()) {
        const QString JobOptions::*templ = LaterTemplate(f.field);
        // Blanks alone do not count as a template, since a script load clears the later templates
        // anyway.
        if (templ && !TrimBlanks(o.*templ).isEmpty())
            losses << QStringLiteral("ID3v2 %1 template %2: a script has no place for it")
                          .arg(QString(f.label), quoted(o.*templ));
    }
    if (!o.renameTemplate.isEmpty())
        losses << QStringLiteral("the name template files are renamed by: a script has no place for it");
    if (!o.namePatterns.isEmpty())
        losses << QStringLiteral("the name patterns (%1): a script has no place for them; save a job file (.ovj)")
                      .arg(o.namePatterns.join(QStringLiteral(", ")));
    if (o.keepModificationTime)
        losses << QStringLiteral("keeping the files' modification times: a script has no place for it");
    for (const VersionSlots &v : Versions) {
        for (const TemplateSlot &t : TemplateSlots) {
            const QString &text = o.*(t.*v.templ);
            const QString name = QLatin1String(v.name) + QLatin1Char(' ') + QString(FieldInfo(t.field).label);
            // Each of the ten templates, ID3v1 and ID3v2, is checked for characters and for width
            // on its own.
            const QStringList outside = charactersOutsideWindows1252(text);
            if (!outside.isEmpty())
                losses << QStringLiteral("%1 template %2: the characters %3 would become \"?\"")
                              .arg(name, quoted(text), outside.join(QLatin1Char(' ')));
            // The record keeps the first characters of the field's width; trailing blanks
            // are dropped when a script is loaded, so only text past the width is lost.
            qsizetype end = text.size();
            while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
                --end;
            // Example: "Live   " counts as 4 characters, since the three trailing blanks are
            // dropped on load anyway.
            if (end > ScriptRecord::TextWidth)
                losses << QStringLiteral("%1 template: %2 characters, of which a script keeps %3")
                              .arg(name)
                              .arg(end)
                              .arg(ScriptRecord::TextWidth);
        }
    }
    return losses;
}

ScriptLoadResult LoadJobScript(const QString &path, JobOptions &options)
{
    ScriptLoadResult result;
    QByteArray head;
    {
        QFile file;
        // Only a regular file that opens is read, and an unreadable one leaves head empty.
        if (IsRegularFile(path) && OpenFile(file, path, QIODevice::ReadOnly))
            head = file.read(64);
    }
    // The content decides the kind, not the extension.
    if (LooksLikeJobFile(head)) {
        result.jobFile = true;
        const JobFileRead read = ReadJobFile(path);
        // A broken job file leaves the outcome Refused, with the reader's error as detail.
        if (!read.ok) {
            result.detail = read.error;
            return result;
        }
        // JobOptionsFromJson is all or nothing, so on failure options is untouched and detail
        // names the key.
        if (!JobOptionsFromJson(read.job, options, result.detail))
            return result;
        result.outcome = ScriptLoadResult::Loaded;
        return result;
    }
    ScriptRecord record;
    // options is untouched here, since nothing has been applied yet.
    if (!ReadScriptFile(path, record)) {
        result.detail = QStringLiteral("not a script file of this version");
        return result;
    }
    // Partly: some of the record's values have already been applied to options.
    if (!ApplyScriptRecord(record, options)) {
        result.outcome = ScriptLoadResult::Partly;
        result.detail = QStringLiteral("the script names a genre-list position the genre list does not have");
        return result;
    }
    result.outcome = ScriptLoadResult::Loaded;
    return result;
}

QString ScriptSaveRefusal(const QString &path, const JobOptions &options)
{
    // A job file holds every option, so it is never refused.
    if (IsJobFileName(path))
        return QString();
    const QStringList losses = ScriptRecordLosses(options);
    if (losses.isEmpty())
        return QString();
    return QStringLiteral("A script (.ovs) cannot hold this job; saved as one, it would lose:\n")
        + QStringLiteral("- ") + losses.join(QStringLiteral("\n- "))
        + QStringLiteral("\nNothing was saved. Save it as a job file (.ovj), which keeps every character.");
}

ScriptSaveResult SaveJobScript(const QString &path, const JobOptions &options)
{
    ScriptSaveResult result;
    // The refusal is asked first, so a refused save writes nothing.
    result.detail = ScriptSaveRefusal(path, options);
    if (!result.detail.isEmpty()) {
        result.outcome = ScriptSaveResult::Refused;
        return result;
    }
    if (IsJobFileName(path)) {
        // Name patterns need a reader that knows them: version 2 (see JobFile::Version).
        if (WriteJobFile(path, JobOptionsToJson(options), &result.detail, options.namePatterns.isEmpty() ? 1 : 2))
            result.outcome = ScriptSaveResult::Saved;
        // A failed write leaves the outcome Failed, with whatever reason WriteJobFile gave.
        return result;
    }
    ScriptRecord record = ToScriptRecord(options);
    // A failed script write leaves the outcome Failed with no detail.
    if (WriteScriptFile(path, record))
        result.outcome = ScriptSaveResult::Saved;
    return result;
}

} // namespace orv
