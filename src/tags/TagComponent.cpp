// The only file that includes TagLib.
#include "tags/TagComponent.h"

#include "platform/Codec.h"
#include "tags/TagRecord.h"

#include <QFile>
#include <QStringList>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>
#include <taglib/textidentificationframe.h>

namespace orv {

namespace {

TagLib::String toTag(const QString &s)
{
    return TagLib::String(s.toStdString(), TagLib::String::UTF8);
}

QString fromTag(const TagLib::String &s)
{
    // TagLib keeps wide characters; taking them over directly is much cheaper than going
    // through UTF-8, and reads convert a dozen texts per file.
    static_assert(sizeof(wchar_t) == 4 || sizeof(wchar_t) == 2);
    return QString::fromWCharArray(s.toCWString(), static_cast<qsizetype>(s.size()));
}

// ID3v1 text as Windows-1252 in both directions. TagLib's own handler is Latin-1 and
// writes a field holding any other character as an empty field; this one keeps what it
// can and writes "?" for the rest.
class Windows1252Handler : public TagLib::ID3v1::StringHandler {
public:
    TagLib::String parse(const TagLib::ByteVector &data) const override
    {
        int size = data.find('\0');
        if (size < 0)
            size = static_cast<int>(data.size());
        const TagLib::ByteVector field = data.mid(0, static_cast<unsigned int>(size));
        // Windows-1252 differs from Latin-1 only in 0x80-0x9F; most fields have none.
        bool latin1 = true;
        for (char c : field)
            latin1 = latin1 && !(static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) <= 0x9F);
        if (latin1)
            return TagLib::String(field, TagLib::String::Latin1).stripWhiteSpace();
        return toTag(FromWindows1252(QByteArray(field.data(), static_cast<qsizetype>(field.size()))).trimmed());
    }
    TagLib::ByteVector render(const TagLib::String &s) const override
    {
        const QByteArray bytes = ToWindows1252(fromTag(s));
        return TagLib::ByteVector(bytes.constData(), static_cast<unsigned int>(bytes.size()));
    }
};

// TagLib keeps the handler in a static of its own; installing the same immutable handler
// once per process is all that is needed.
void installStringHandler()
{
    static const Windows1252Handler handler;
    static const bool installed = [] {
        TagLib::ID3v1::Tag::setStringHandler(&handler);
        return true;
    }();
    (void)installed;
}

bool isTextFrameId(const QString &id)
{
    if (id.size() != 4 || id.at(0) != QLatin1Char('T') || id == QLatin1String("TXXX"))
        return false;
    for (int i = 1; i < 4; ++i) {
        const QChar c = id.at(i);
        if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            return false;
    }
    return true;
}

bool allDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

TagLib::ByteVector frameId(const QString &id)
{
    const QByteArray a = id.toLatin1();
    return TagLib::ByteVector(a.constData(), static_cast<unsigned int>(a.size()));
}

// One value of a genre frame as a name: 0-191 are ID3v1 genres, RX Remix, CR Cover.
// Sets isCode when the value was a code rather than free text.
QString genreValue(QString v, bool &isCode, bool &mapped)
{
    isCode = false;
    mapped = false;
    v = TrimBlanks(v);
    // ID3v2.3 style "(17)" or "(17)Rock": a free text after the code refines it.
    if (v.startsWith(QLatin1Char('('))) {
        const qsizetype close = v.indexOf(QLatin1Char(')'));
        const QString code = close > 0 ? v.mid(1, close - 1) : QString();
        if (allDigits(code) || code == QLatin1String("RX") || code == QLatin1String("CR")) {
            const QString rest = TrimBlanks(v.mid(close + 1));
            if (!rest.isEmpty())
                return rest;
            v = code;
        }
    }
    if (v == QLatin1String("RX") || v == QLatin1String("CR")) {
        isCode = mapped = true;
        return v == QLatin1String("RX") ? QStringLiteral("Remix") : QStringLiteral("Cover");
    }
    if (allDigits(v)) {
        isCode = true;
        bool ok = false;
        const int n = v.toInt(&ok);
        const TagLib::String name = ok ? TagLib::ID3v1::genre(n) : TagLib::String();
        if (ok && n <= 191 && !name.isEmpty()) {
            mapped = true;
            return fromTag(name);
        }
    }
    return v;
}

QString genreOfFrame(const TagLib::ID3v2::Frame *frame)
{
    TagLib::StringList fields;
    if (const auto *text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame *>(frame))
        fields = text->fieldList();
    else
        fields.append(frame->toString());
    QString firstMapped;
    QString firstOther;
    for (const auto &field : fields) {
        bool isCode = false;
        bool mapped = false;
        const QString v = genreValue(fromTag(field), isCode, mapped);
        if (v.isEmpty())
            continue;
        if (!isCode)
            return v; // free text is what the user wrote; it wins
        if (mapped && firstMapped.isEmpty())
            firstMapped = v;
        else if (!mapped && firstOther.isEmpty())
            firstOther = v;
    }
    // A number outside the genre table has no name; keep it rather than lose it.
    return !firstMapped.isEmpty() ? firstMapped : firstOther;
}

// Almost every MP3 file has its first frame header right after the ID3v2 tag; reading
// that one header costs a fifth of what TagLib's full search does, which a read of 30,000
// files notices. Anything else (junk before the audio, or no audio) takes the full search.
bool hasMpegAudio(TagLib::MPEG::File &file)
{
    const long start = file.hasID3v2Tag() ? static_cast<long>(file.ID3v2Tag()->header()->completeTagSize()) : 0;
    if (TagLib::MPEG::Header(&file, start, false).isValid())
        return true;
    return file.firstFrameOffset() >= 0;
}

qint64 fileSize(const QByteArray &name)
{
    struct stat st {};
    return ::stat(name.constData(), &st) == 0 ? static_cast<qint64>(st.st_size) : -1;
}

// Whether the file system can take the file growing by growth bytes. The file's last
// block usually has room to spare; only what goes past its allocated blocks needs free
// blocks, with one to spare for the file system's own bookkeeping.
bool hasRoomFor(const QByteArray &name, qint64 growth)
{
    struct stat st {};
    struct statvfs fs {};
    if (::stat(name.constData(), &st) != 0 || ::statvfs(name.constData(), &fs) != 0)
        return true; // unknown: the size check after the save still holds
    const qint64 allocated = static_cast<qint64>(st.st_blocks) * 512;
    const qint64 beyond = static_cast<qint64>(st.st_size) + growth - allocated;
    if (beyond <= 0)
        return true;
    const auto blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
    return static_cast<qint64>(blocks) * static_cast<qint64>(fs.f_frsize) >= beyond + static_cast<qint64>(fs.f_bsize);
}

} // namespace

struct TagComponent::Impl {
    enum class Current { None, Both, V1, V2 };
    std::unique_ptr<TagLib::MPEG::File> file;
    QString path;
    Current current = Current::None;
    TagLib::ID3v2::Version v2Version = TagLib::ID3v2::v3;
    qint64 v2OriginalSize = 0; // bytes of the ID3v2 tag in the file, header included

    bool load(const QString &p, Current what)
    {
        file.reset();
        current = Current::None;
        // TagLib opens anything: it would write a tag into a text file and blocks on a
        // folder or a FIFO. Only a regular file reaches it.
        const QByteArray name = QFile::encodeName(p);
        struct stat st {};
        if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        auto f = std::make_unique<TagLib::MPEG::File>(name.constData(), false);
        if (!f->isOpen() || !f->isValid())
            return false;
        // No MPEG frame after the tags: an empty, truncated or non-MP3 file.
        if (!hasMpegAudio(*f))
            return false;
        v2Version = f->hasID3v2Tag() && f->ID3v2Tag()->header()->majorVersion() == 4 ? TagLib::ID3v2::v4
                                                                                      : TagLib::ID3v2::v3;
        v2OriginalSize = f->hasID3v2Tag() ? static_cast<qint64>(f->ID3v2Tag()->header()->completeTagSize()) : 0;
        file = std::move(f);
        path = p;
        current = what;
        return true;
    }

    bool loadedFor(const QString &p, Current what) const
    {
        return file && current == what && p == path;
    }

    TagLib::ID3v1::Tag *v1ForWrite() const
    {
        return file && current == Current::V1 ? file->ID3v1Tag(true) : nullptr;
    }

    // Tags TagLib made up in memory for a file without them are not the file's tags.
    const TagLib::ID3v1::Tag *v1ForRead() const
    {
        if (!file)
            return nullptr;
        if (current == Current::V1)
            return file->ID3v1Tag(true);
        return file->hasID3v1Tag() ? file->ID3v1Tag(false) : nullptr;
    }

    // TagLib reports success when the disk fills up half way through a save, and leaves
    // the file cut short. So: refuse a save that the file system has no room for, and
    // after it compare the file's size with what the save must have made of it.
    bool save(int which)
    {
        const QByteArray name = QFile::encodeName(path);
        const qint64 before = fileSize(name);
        qint64 growth = 0;
        if (which == TagLib::MPEG::File::ID3v2) {
            TagLib::ID3v2::Tag *tag = file->ID3v2Tag(true);
            const qint64 old = file->hasID3v2Tag() ? v2OriginalSize : 0;
            growth = tag->isEmpty() ? -old : static_cast<qint64>(tag->render(v2Version).size()) - old;
        } else {
            const bool had = file->hasID3v1Tag();
            growth = file->ID3v1Tag(true)->isEmpty() ? (had ? -128 : 0) : (had ? 0 : 128);
        }
        if (before < 0 || (growth > 0 && !hasRoomFor(name, growth)))
            return false;
        const bool saved = file->save(which, TagLib::File::StripNone, v2Version, TagLib::File::DoNotDuplicate);
        close(); // flushes what TagLib wrote
        return saved && fileSize(name) == before + growth;
    }

    // Removing a tag needs no room, but it is checked the same way.
    bool strip(int which)
    {
        const QByteArray name = QFile::encodeName(path);
        const qint64 before = fileSize(name);
        const qint64 removed = which == TagLib::MPEG::File::ID3v2 ? (file->hasID3v2Tag() ? v2OriginalSize : 0)
                                                                  : (file->hasID3v1Tag() ? 128 : 0);
        const bool stripped = before >= 0 && file->strip(which);
        close();
        return stripped && fileSize(name) == before - removed;
    }

    void close()
    {
        file.reset();
        current = Current::None;
    }
};

TagComponent::TagComponent()
    : d(std::make_unique<Impl>())
{
    installStringHandler();
}

TagComponent::~TagComponent() = default;

bool TagComponent::LoadTags(const QString &path)
{
    return d->load(path, Impl::Current::Both);
}

bool TagComponent::LoadID3v1(const QString &path)
{
    return d->load(path, Impl::Current::V1);
}

bool TagComponent::LoadID3v2(const QString &path)
{
    return d->load(path, Impl::Current::V2);
}

bool TagComponent::SaveID3v1(const QString &path)
{
    return d->loadedFor(path, Impl::Current::V1) && d->save(TagLib::MPEG::File::ID3v1);
}

bool TagComponent::SaveID3v2(const QString &path)
{
    return d->loadedFor(path, Impl::Current::V2) && d->save(TagLib::MPEG::File::ID3v2);
}

bool TagComponent::DeleteID3v1(const QString &path)
{
    return d->loadedFor(path, Impl::Current::V1) && d->strip(TagLib::MPEG::File::ID3v1);
}

bool TagComponent::DeleteID3v2(const QString &path)
{
    return d->loadedFor(path, Impl::Current::V2) && d->strip(TagLib::MPEG::File::ID3v2);
}

QString TagComponent::GetFrame(const QString &id) const
{
    if (!d->file || !d->file->hasID3v2Tag())
        return {};
    const auto &map = d->file->ID3v2Tag()->frameListMap();
    const auto first = [&map](const char *frame) -> const TagLib::ID3v2::Frame * {
        const auto it = map.find(frame);
        return it == map.end() || it->second.isEmpty() ? nullptr : it->second.front();
    };
    if (id == QLatin1String("TYER")) {
        if (const auto *date = first("TDRC"))
            return fromTag(date->toString()).left(4);
        const auto *year = first("TYER");
        return year ? fromTag(year->toString()) : QString();
    }
    if (!isTextFrameId(id) && id != QLatin1String("TXXX"))
        return {};
    const QByteArray key = id.toLatin1();
    const auto *frame = first(key.constData());
    if (!frame)
        return {};
    if (id == QLatin1String("TCON"))
        return genreOfFrame(frame);
    return fromTag(frame->toString());
}

bool TagComponent::SetFrame(const QString &id, const QString &value)
{
    if (!d->file || d->current != Impl::Current::V2 || !isTextFrameId(id))
        return false;
    TagLib::ID3v2::Tag *tag = d->file->ID3v2Tag(true);
    if (id == QLatin1String("TYER")) {
        // Setting the year it already has must not lose the month and day of a full date.
        if (!value.isEmpty() && GetFrame(id) == value)
            return true;
        tag->removeFrames("TYER");
        tag->removeFrames("TDRC");
        if (value.isEmpty())
            return true;
        // TagLib writes a date frame as TYER in a 2.3 tag and as TDRC in a 2.4 tag.
        auto *frame = new TagLib::ID3v2::TextIdentificationFrame("TDRC", TagLib::String::Latin1);
        frame->setText(toTag(value));
        tag->addFrame(frame);
        return true;
    }
    const TagLib::ByteVector key = frameId(id);
    tag->removeFrames(key);
    if (value.isEmpty())
        return true;
    // Latin-1 where it fits; TagLib switches the frame to UTF-16 for any other character.
    auto *frame = new TagLib::ID3v2::TextIdentificationFrame(key, TagLib::String::Latin1);
    frame->setText(toTag(value));
    tag->addFrame(frame);
    return true;
}

bool TagComponent::HasID3v1() const
{
    return d->file && d->file->hasID3v1Tag();
}

bool TagComponent::HasID3v2() const
{
    return d->file && d->file->hasID3v2Tag();
}

QString TagComponent::Title() const
{
    const auto *t = d->v1ForRead();
    return t ? fromTag(t->title()) : QString();
}

QString TagComponent::Artist() const
{
    const auto *t = d->v1ForRead();
    return t ? fromTag(t->artist()) : QString();
}

QString TagComponent::Album() const
{
    const auto *t = d->v1ForRead();
    return t ? fromTag(t->album()) : QString();
}

QString TagComponent::Year() const
{
    const auto *t = d->v1ForRead();
    return t && t->year() != 0 ? QString::number(t->year()) : QString();
}

uint8_t TagComponent::Track() const
{
    const auto *t = d->v1ForRead();
    return t ? static_cast<uint8_t>(t->track()) : 0;
}

uint8_t TagComponent::Genre() const
{
    const auto *t = d->v1ForRead();
    return t ? static_cast<uint8_t>(t->genreNumber()) : 255;
}

bool TagComponent::SetTitle(const QString &value)
{
    auto *t = d->v1ForWrite();
    if (t)
        t->setTitle(toTag(value));
    return t != nullptr;
}

bool TagComponent::SetArtist(const QString &value)
{
    auto *t = d->v1ForWrite();
    if (t)
        t->setArtist(toTag(value));
    return t != nullptr;
}

bool TagComponent::SetAlbum(const QString &value)
{
    auto *t = d->v1ForWrite();
    if (t)
        t->setAlbum(toTag(value));
    return t != nullptr;
}

bool TagComponent::SetYear(const QString &value)
{
    auto *t = d->v1ForWrite();
    if (!t)
        return false;
    bool ok = false;
    const uint year = TrimBlanks(value).toUInt(&ok);
    t->setYear(ok ? year : 0);
    return true;
}

bool TagComponent::SetTrack(uint8_t value)
{
    auto *t = d->v1ForWrite();
    if (t)
        t->setTrack(value);
    return t != nullptr;
}

bool TagComponent::SetGenre(uint8_t value)
{
    auto *t = d->v1ForWrite();
    if (t)
        t->setGenreNumber(value);
    return t != nullptr;
}

QString TagComponent::GenreList() const
{
    QStringList names;
    for (const auto &name : TagLib::ID3v1::genreList())
        names << fromTag(name);
    return names.join(QLatin1Char('|'));
}

} // namespace orv
