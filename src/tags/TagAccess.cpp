#include "tags/TagAccess.h"

#include "platform/PathFile.h"
#include "tags/Id3Tags.h"
#include "tags/TagComponent.h"
#include "tags/TagFields.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

namespace orv {

namespace {

// A decimal number with optional sign, fraction and exponent, with optional blanks around.
// Plain digits, the usual track and genre text: no need for the pattern or a double.
bool allDigits(QStringView s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool isNumeric(QStringView s)
{
    if (allDigits(s))
        return true;
    static const QRegularExpression re(
        QStringLiteral("^ *[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)? *$"));
    return re.match(s).hasMatch();
}

// The byte a numeric text stands for: its last three characters read as a number, the
// largest whole number not above it, and that must fit a byte. "1234" gives 234 and
// "12.7" gives 2 ("2.7"); "300" and "-1" do not fit. (Views: every file's write plan asks.)
std::optional<uint8_t> lastThreeAsByte(QStringView text)
{
    const QStringView tail = text.sliced(std::max<qsizetype>(0, text.size() - 3));
    if (allDigits(tail)) {
        int value = 0;
        for (const QChar c : tail)
            value = value * 10 + (c.unicode() - u'0');
        return value <= 255 ? std::optional<uint8_t>(static_cast<uint8_t>(value)) : std::nullopt;
    }
    if (!isNumeric(tail))
        return std::nullopt;
    bool ok = false;
    const double value = std::floor(tail.toDouble(&ok));
    if (!ok || !(value >= 0 && value <= 255))
        return std::nullopt;
    return static_cast<uint8_t>(value);
}

std::optional<uint8_t> trackByte(const FixedText &track)
{
    if (!isNumeric(track.text()))
        return uint8_t{0};
    return lastThreeAsByte(TrimBlanksView(track.text()));
}

std::optional<uint8_t> genreByte(int genre)
{
    // Taking the last three characters of "-100" would read it as 100; a negative
    // genre number is a failure, whatever its size.
    if (genre < 0)
        return std::nullopt;
    // The last three digits of the number.
    const int lastThree = genre % 1000;
    return lastThree <= 255 ? std::optional<uint8_t>(static_cast<uint8_t>(lastThree)) : std::nullopt;
}

} // namespace

namespace {

bool fillRecord(const TagComponent &tags, TagRecord &record)
{
    record.V1TAGEXIST = tags.HasID3v1();
    if (record.V1TAGEXIST) {
        record.v1Album = tags.Album();
        record.v1Artist = tags.Artist();
        record.v1title = tags.Title();
        record.v1Year = tags.Year();
        record.v1Genre = tags.Genre();
        record.v1Track = QString::number(tags.Track());
        record.v1Comment = tags.Comment();
    }
    record.V2TAGEXIST = tags.HasID3v2();
    if (record.V2TAGEXIST) {
        for (const TagField field : FrameReadOrder) {
            const TagFieldInfo &f = FieldInfo(field);
            record.*f.v2Text = tags.GetFrame(f.frame);
        }
        record.v2Version = static_cast<uint8_t>(tags.V2Version());
        record.v2OtherFrames = tags.HasOtherFrames();
        record.v2Unreadable = tags.UnreadableFields();
        record.v2Problem = tags.V2Problem();
    }
    return true;
}

} // namespace

bool ReadTagRecord(const QString &path, TagRecord &record)
{
    TagComponent tags;
    // A missing file fails the load like any other path that is not a regular MP3 file.
    return tags.LoadTags(path) && fillRecord(tags, record);
}

bool ReadTagRecord(const QString &path, TagRecord &record, qint64 &fileSize, TagFailure *failure)
{
    TagComponent tags;
    const bool read = tags.LoadTags(path, fileSize) && fillRecord(tags, record);
    if (!read && failure)
        *failure = tags.Failure() ? tags.Failure() : TagFailure::of(TagFailure::Kind::NotMpeg);
    return read;
}

bool WriteTagRecord(const QString &path, const TagRecord &record)
{
    TagWrite plan;
    return PrepareTagWrite(path, record, plan) && CommitTagWrite(plan);
}

namespace {

// PrepareTagWrite over a component that may hold the file's tags already (loaded: a
// LoadForWrite of path whose tags nothing has set yet).
bool prepareWrite(TagComponent &tags, bool loaded, const QString &path, const TagRecord &record, TagWrite &plan,
                  TagFailure &why)
{
    plan = TagWrite{};
    plan.path = path;
    why = TagFailure();
    const auto fail = [&why, &tags](TagFailure::Kind kind, int code = 0) {
        // The component's own reason where the step that failed was one of its.
        why = kind == TagFailure::Kind::Unprepared && tags.Failure() ? tags.Failure() : TagFailure::of(kind, code);
        return false;
    };
    // Both conversions come first, so a bad value fails the write before the file is
    // looked at.
    const auto track = trackByte(record.v1Track);
    const auto genre = genreByte(record.v1Genre);
    if (!track || !genre)
        return fail(TagFailure::Kind::BadV1Number);
    // Read-only is our own attribute value (owner write bit clear), so the check holds
    // for root too, whom the permission bits do not stop.
    // A file loaded writable stays so: a run only ever adds the bit before its write.
    struct stat st {};
    if (!(loaded && (tags.LoadedMode() & S_IWUSR))) {
        if (!StatPath(path, st))
            return fail(TagFailure::Kind::System, errno);
        if (!S_ISREG(st.st_mode))
            return fail(S_ISDIR(st.st_mode) ? TagFailure::Kind::Folder : TagFailure::Kind::NotRegular);
        if (!(st.st_mode & S_IWUSR))
            return fail(TagFailure::Kind::ReadOnly);
    }

    if (!record.V1MODIFY && !record.V2MODIFY)
        return true;
    // Both versions go into the file in one write: a run that is killed or fails half way
    // leaves each file with its old tags or its new ones, never one version of each. A
    // failure therefore keeps the old ID3v1 tag too.
    if (!loaded && !tags.LoadForWrite(path))
        return fail(TagFailure::Kind::Unprepared);
    TagChange v1 = TagChange::Keep;
    TagChange v2 = TagChange::Keep;
    if (record.V1MODIFY) {
        v1 = record.V1TAGEXIST ? TagChange::Store : TagChange::Remove;
        if (record.V1TAGEXIST
            && (!tags.SetAlbum(record.v1Album.trimmed()) || !tags.SetArtist(record.v1Artist.trimmed())
                || !tags.SetTitle(record.v1title.trimmed()) || !tags.SetYear(record.v1Year.trimmed())
                || !tags.SetGenre(*genre) || !tags.SetTrack(*track) || !tags.SetComment(record.v1Comment.trimmed())))
            return fail(TagFailure::Kind::Unprepared);
    }
    if (record.V2MODIFY) {
        v2 = record.V2TAGEXIST ? TagChange::Store : TagChange::Remove;
        // The version first, so the values are set as the new version holds them.
        if (record.V2TAGEXIST && !tags.SetVersion(record.v2Version))
            return fail(TagFailure::Kind::Unprepared);
        if (record.V2TAGEXIST) {
            for (const TagField field : FrameSetOrder) {
                const TagFieldInfo &f = FieldInfo(field);
                if (!tags.SetFrame(f.frame, (record.*f.v2Text).trimmed()))
                    return fail(TagFailure::Kind::Unprepared);
            }
        }
    }
    return tags.PrepareSave(path, v1, v2, plan) || fail(TagFailure::Kind::Unprepared);
}

} // namespace

bool PrepareTagWrite(const QString &path, const TagRecord &record, TagWrite &plan)
{
    TagComponent tags;
    TagFailure why;
    return prepareWrite(tags, false, path, record, plan, why);
}

LoadedTags::LoadedTags()
    : m_tags(std::make_unique<TagComponent>())
{
}

LoadedTags::~LoadedTags() = default;

bool LoadedTags::read(const QString &path, TagRecord &record, qint64 &fileSize, const struct stat *known)
{
    m_path = path;
    m_loaded = m_tags->LoadForWrite(path, fileSize, known) && fillRecord(*m_tags, record);
    m_failure = m_loaded ? TagFailure()
        : m_tags->Failure() ? m_tags->Failure()
                            : TagFailure::of(TagFailure::Kind::NotMpeg);
    return m_loaded;
}

qint64 LoadedTags::heldBytes() const
{
    return m_tags->LoadedTagBytes();
}

TagFailure LoadedTags::failure() const
{
    return m_failure;
}

QString LoadedTags::conversionNote() const
{
    return m_tags->ConversionNote();
}

bool LoadedTags::prepare(const TagRecord &record, TagWrite &plan)
{
    // A component is good for one prepare: the setters change what it holds.
    const bool loaded = m_loaded;
    m_loaded = false;
    return prepareWrite(*m_tags, loaded, m_path, record, plan, m_failure);
}

void ClipToId3v1(TagRecord &record)
{
    record.v1Clipped = 0;
    // A track takes the comment's last two bytes (a track the tag cannot hold fails the
    // write anyway).
    const bool hasTrack = trackByte(record.v1Track).value_or(0) != 0;
    for (const TagFieldInfo &f : TagFields()) {
        if (!f.v1ClippedBit)
            continue;
        FixedText &field = record.*f.v1Text;
        const QString value = field.trimmed();
        const int width = f.field == TagField::Comment && hasTrack ? 28 : f.v1Width;
        const QString held = Id3v1Tag::stored(value, width);
        if (held != value)
            record.v1Clipped |= f.v1ClippedBit;
        field = held;
    }
}

void CopyID3v1ToID3v2(const TagRecord &source, TagRecord &target)
{
    // Source and target may be one record: read every source field before writing.
    const TagRecord s = source;
    // Fields ID3v1 does not have are left as the target holds them.
    for (const TagFieldInfo &f : TagFields()) {
        if (f.field == TagField::Comment) {
            // ID3v1 cannot say "no comment", and its 30 characters are often the start of
            // the ID3v2 comment: a blank one, or one the ID3v2 comment already begins
            // with, leaves the longer ID3v2 comment as it is.
            const QString comment = s.v1Comment.trimmed();
            const bool hasTrack = trackByte(s.v1Track).value_or(0) != 0;
            if (!comment.isEmpty() && Id3v1Tag::stored(target.v2comment.trimmed(), hasTrack ? 28 : 30) != comment)
                target.v2comment = comment;
        } else if (f.v1Text) {
            target.*f.v2Text = s.*f.v1Text;
        } else if (f.field == TagField::Genre) {
            target.*f.v2Text = GenreName(s.v1Genre);
        }
    }
}

void CopyID3v2ToID3v1(const TagRecord &source, TagRecord &target)
{
    const TagRecord s = source;
    for (const TagFieldInfo &f : TagFields()) {
        // A blank ID3v2 comment leaves the ID3v1 comment: most tags have none, and the
        // copy should not take away what ID3v1 holds for nothing.
        if (f.field == TagField::Comment && s.v2comment.isBlank())
            continue;
        if (f.v1Text)
            target.*f.v1Text = s.*f.v2Text;
    }
    target.v1Genre = static_cast<int16_t>(GenreIndex(s.v2genre.text()));
}

QString GenreList()
{
    return TagComponent().GenreList();
}

const QStringList &GenreNames()
{
    static const QStringList names = GenreList().split(QLatin1Char('|'));
    return names;
}

QString GenreName(int number)
{
    const QStringList &names = GenreNames();
    if (number == 254 || number < 0 || number >= names.size())
        return {};
    return names.at(number);
}

int GenreIndex(const QString &name)
{
    const QString wanted = TrimBlanks(name.toLower());
    const QStringList &names = GenreNames();
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).toLower() == wanted)
            return i;
    }
    return 254;
}

} // namespace orv
