// The only file that includes TagLib.
#include "tags/TagComponent.h"

#include "platform/Codec.h"
#include "platform/PathCodec.h"
#include "tags/FileWrite.h"
#include "tags/TagRecord.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2synchdata.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tfilestream.h>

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

// Files up to this size are read whole for a tag read: one read call instead of the dozen
// seeks, size queries and reads TagLib makes on a file, which cost more than copying a
// small file. Larger files are read where TagLib looks.
constexpr qint64 WholeReadLimit = 128 * 1024;

// The whole content of a small regular file; false when it cannot be opened or read, or
// when it has grown past twice the limit since it was measured.
bool readSmallFile(const QByteArray &name, qint64 expected, TagLib::ByteVector &out)
{
    // Not blocking: a FIFO put in the file's place since it was measured must not hang.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    out.resize(static_cast<unsigned int>(expected + 1));
    qint64 have = 0;
    bool ok = true;
    for (;;) {
        if (have == static_cast<qint64>(out.size())) {
            if (have >= 2 * WholeReadLimit) {
                ok = false;
                break;
            }
            out.resize(static_cast<unsigned int>(2 * have));
        }
        const ssize_t n = ::read(fd, out.data() + have, static_cast<size_t>(out.size() - have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        have += n;
    }
    ::close(fd);
    if (ok)
        out.resize(static_cast<unsigned int>(have));
    return ok;
}


// Where the frames of a tag TagLib rendered end and its padding (zeros) begins. A 2.3 and
// a 2.4 frame header is 10 bytes: identifier, size (plain in 2.3, syncsafe in 2.4), flags.
qint64 framesEnd(const TagLib::ByteVector &data, bool v4)
{
    constexpr unsigned int frameHeaderSize = 10;
    const unsigned int end = data.size();
    unsigned int at = TagLib::ID3v2::Header::size();
    while (at + frameHeaderSize <= end && data.at(at) != '\0') {
        const TagLib::ByteVector size = data.mid(at + 4, 4);
        const qint64 frameSize = v4 ? TagLib::ID3v2::SynchData::toUInt(size) : size.toUInt(true);
        if (frameSize > end - at - frameHeaderSize)
            return end;
        at += frameHeaderSize + static_cast<unsigned int>(frameSize);
    }
    return std::min(at, end);
}

// The tag's bytes as TagLib renders them, sized for the file. When its frames fit the old
// tag it takes the old tag's exact size, so it is written in place: TagLib itself would
// add 1 KiB to a tag without padding, and drop padding it finds too large, and either
// moves the audio. A tag that grows gets room to spare (at least 4 KiB), so the next change
// is written in place. Only the padding and the size in the header (rendered by TagLib)
// change.
TagLib::ByteVector renderSized(TagLib::ID3v2::Tag &tag, TagLib::ID3v2::Version version, qint64 oldSize)
{
    TagLib::ByteVector data = tag.render(version);
    const qint64 rendered = data.size();
    const qint64 headerSize = TagLib::ID3v2::Header::size();
    if (rendered < headerSize)
        return data;
    const qint64 frames = framesEnd(data, version == TagLib::ID3v2::v4);
    const qint64 wanted = frames <= oldSize ? oldSize : frames + std::max<qint64>(4096, frames / 8);
    if (wanted == rendered)
        return data;
    TagLib::ID3v2::Header header(data.mid(0, static_cast<unsigned int>(headerSize)));
    header.setTagSize(static_cast<unsigned int>(wanted - headerSize));
    const TagLib::ByteVector headerBytes = header.render();
    if (static_cast<qint64>(headerBytes.size()) != headerSize)
        return data;
    std::copy(headerBytes.begin(), headerBytes.end(), data.begin());
    data.resize(static_cast<unsigned int>(wanted), '\0');
    return data;
}

} // namespace

struct TagComponent::Impl {
    enum class Current { None, Both, V1, V2, Write };
    // A read opens its own read-only stream; the file must go before its stream.
    std::unique_ptr<TagLib::IOStream> stream;
    std::unique_ptr<TagLib::MPEG::File> file;
    QString path;
    Current current = Current::None;
    TagLib::ID3v2::Version v2Version = TagLib::ID3v2::v3;
    qint64 v2OriginalSize = 0; // bytes of the ID3v2 tag in the file, header included
    qint64 v2Location = 0; // where the ID3v2 tag starts (also where a new one goes); -1: not found

    // size, when given, gets the file's size once the path is known to be a regular file,
    // also when the load fails later: a run needs the size of every file and should not
    // look at the file a second time for it.
    bool load(const QString &p, Current what, qint64 *size = nullptr)
    {
        close();
        // TagLib opens anything: it would write a tag into a text file and blocks on a
        // folder or a FIFO. Only a regular file reaches it.
        const QByteArray name = EncodePath(p);
        struct stat st {};
        if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        if (size)
            *size = static_cast<qint64>(st.st_size);
        // A read asks for read access only: TagLib's own open tries read-write first and
        // needs a second open for every read-only file.
        std::unique_ptr<TagLib::IOStream> readStream;
        std::unique_ptr<TagLib::MPEG::File> f;
        if (what == Current::Both) {
            TagLib::ByteVector whole;
            if (st.st_size <= WholeReadLimit && readSmallFile(name, st.st_size, whole))
                readStream = std::make_unique<TagLib::ByteVectorStream>(whole);
            else
                readStream = std::make_unique<TagLib::FileStream>(name.constData(), true);
            f = std::make_unique<TagLib::MPEG::File>(readStream.get(), TagLib::ID3v2::FrameFactory::instance(),
                                                     false);
        } else {
            f = std::make_unique<TagLib::MPEG::File>(name.constData(), false);
        }
        if (!f->isOpen() || !f->isValid())
            return false;
        // No MPEG frame after the tags: an empty, truncated or non-MP3 file.
        if (!hasMpegAudio(*f))
            return false;
        v2Version = f->hasID3v2Tag() && f->ID3v2Tag()->header()->majorVersion() == 4 ? TagLib::ID3v2::v4
                                                                                      : TagLib::ID3v2::v3;
        v2OriginalSize = f->hasID3v2Tag() ? static_cast<qint64>(f->ID3v2Tag()->header()->completeTagSize()) : 0;
        // TagLib takes the first tag header before the audio: almost always at the start,
        // rarely behind junk. It does not say where; the first identifier is that place.
        // Only a write needs it; a read saves the seek and read.
        v2Location = 0;
        if (what != Current::Both && f->hasID3v2Tag()) {
            f->seek(0);
            if (f->readBlock(3) != TagLib::ID3v2::Header::fileIdentifier())
                v2Location = f->find(TagLib::ID3v2::Header::fileIdentifier());
        }
        stream = std::move(readStream);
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
        return file && (current == Current::V1 || current == Current::Write) ? file->ID3v1Tag(true) : nullptr;
    }

    // Tags TagLib made up in memory for a file without them are not the file's tags.
    const TagLib::ID3v1::Tag *v1ForRead() const
    {
        if (!file)
            return nullptr;
        if (current == Current::V1 || current == Current::Write)
            return file->ID3v1Tag(true);
        return file->hasID3v1Tag() ? file->ID3v1Tag(false) : nullptr;
    }

    // Works out how each tag version is stored, removed or kept, in one write of the file
    // (see ReplaceEnds): TagLib renders the tags, it never writes them. TagLib would rewrite
    // the file in place through a small buffer whenever the ID3v2 tag changes size, and
    // report success on a full disk while it cuts the file short. A tag left empty is
    // removed, as TagLib does.
    bool prepare(TagChange v1, TagChange v2, TagWrite &plan)
    {
        if (file->readOnly()) {
            close();
            return false;
        }
        plan = TagWrite{};
        plan.path = path;
        FileEnd &head = plan.head;
        FileEnd &tail = plan.tail;
        if (v2 != TagChange::Keep) {
            const bool had = file->hasID3v2Tag();
            TagLib::ID3v2::Tag *tag = file->ID3v2Tag(true);
            head.old = had ? v2OriginalSize : 0;
            head.change = had;
            if (v2 == TagChange::Store && !tag->isEmpty()) {
                head.change = true;
                const TagLib::ByteVector r = renderSized(*tag, v2Version, head.old);
                head.bytes = QByteArray(r.data(), static_cast<qsizetype>(r.size()));
            }
        }
        if (v1 != TagChange::Keep) {
            const bool had = file->hasID3v1Tag();
            TagLib::ID3v1::Tag *tag = file->ID3v1Tag(true);
            tail.old = had ? 128 : 0;
            tail.change = had;
            if (v1 == TagChange::Store && !tag->isEmpty()) {
                tail.change = true;
                const TagLib::ByteVector r = tag->render();
                tail.bytes = QByteArray(r.data(), static_cast<qsizetype>(r.size()));
            }
        }
        plan.headAt = head.change ? v2Location : 0;
        close(); // TagLib's handle on the file must not outlive the file's replacement
        return true;
    }

    void close()
    {
        file.reset();
        stream.reset();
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

bool TagComponent::LoadTags(const QString &path, qint64 &fileSize)
{
    return d->load(path, Impl::Current::Both, &fileSize);
}

bool TagComponent::LoadID3v1(const QString &path)
{
    return d->load(path, Impl::Current::V1);
}

bool TagComponent::LoadID3v2(const QString &path)
{
    return d->load(path, Impl::Current::V2);
}

bool TagComponent::LoadForWrite(const QString &path)
{
    return d->load(path, Impl::Current::Write);
}

bool TagComponent::PrepareSave(const QString &path, TagChange v1, TagChange v2, TagWrite &plan)
{
    return d->loadedFor(path, Impl::Current::Write) && d->prepare(v1, v2, plan);
}

bool TagComponent::SaveTags(const QString &path, TagChange v1, TagChange v2)
{
    TagWrite plan;
    return PrepareSave(path, v1, v2, plan) && (!plan.changes() || CommitTagWrite(plan));
}

bool TagComponent::SaveID3v1(const QString &path)
{
    TagWrite plan;
    return d->loadedFor(path, Impl::Current::V1) && d->prepare(TagChange::Store, TagChange::Keep, plan)
        && (!plan.changes() || CommitTagWrite(plan));
}

bool TagComponent::SaveID3v2(const QString &path)
{
    TagWrite plan;
    return d->loadedFor(path, Impl::Current::V2) && d->prepare(TagChange::Keep, TagChange::Store, plan)
        && (!plan.changes() || CommitTagWrite(plan));
}

bool TagComponent::DeleteID3v1(const QString &path)
{
    TagWrite plan;
    return d->loadedFor(path, Impl::Current::V1) && d->prepare(TagChange::Remove, TagChange::Keep, plan)
        && (!plan.changes() || CommitTagWrite(plan));
}

bool TagComponent::DeleteID3v2(const QString &path)
{
    TagWrite plan;
    return d->loadedFor(path, Impl::Current::V2) && d->prepare(TagChange::Keep, TagChange::Remove, plan)
        && (!plan.changes() || CommitTagWrite(plan));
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
    if (!d->file || (d->current != Impl::Current::V2 && d->current != Impl::Current::Write) || !isTextFrameId(id))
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
