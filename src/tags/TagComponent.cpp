// The only file that includes TagLib.
#include "tags/TagComponent.h"

#include "platform/Fd.h"
#include "platform/PathCodec.h"
#include "tags/Id3Header.h"
#include "tags/Id3Tags.h"
#include "tags/TagWrite.h"
#include "tags/TagFields.h"
#include "tags/TagRecord.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/id3v1genres.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tfilestream.h>

namespace orv {

using id3::Id3v2TagSize;

namespace {

QString fromTag(const TagLib::String &s)
{
    // TagLib keeps wide characters; taking them over directly is much cheaper than going
    // through UTF-8, and reads convert a dozen texts per file.
    static_assert(sizeof(wchar_t) == 4 || sizeof(wchar_t) == 2);
    return QString::fromWCharArray(s.toCWString(), static_cast<qsizetype>(s.size()));
}

bool isTextFrameId(const QString &id)
{
    if (id.size() != 4 || id.at(0) != QLatin1Char('T')
        || (id.at(1) == u'X' && id.at(2) == u'X' && id.at(3) == u'X'))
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

bool isGenreCode(const QString &code)
{
    return allDigits(code) || code == QLatin1String("RX") || code == QLatin1String("CR");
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
        if (isGenreCode(code)) {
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

// The values of a genre frame. Before 2.4 one text holds them: codes in parentheses,
// "(17)(6)", then an optional free text that refines them; "((" opens a free text that
// starts with a parenthesis. Writers put the same form into 2.4 frames too, so each value
// of those is read the same way.
QStringList genreFields(const QStringList &values)
{
    QStringList fields;
    for (QString v : values) {
        while (v.startsWith(QLatin1Char('(')) && !v.startsWith(QLatin1String("(("))) {
            const qsizetype close = v.indexOf(QLatin1Char(')'));
            const QString code = close > 0 ? v.mid(1, close - 1) : QString();
            if (!isGenreCode(code))
                break;
            fields << code;
            v = v.mid(close + 1);
        }
        if (v.startsWith(QLatin1String("((")))
            v = v.mid(1);
        if (!TrimBlanks(v).isEmpty())
            fields << v;
    }
    return fields;
}

QString genreOfFrame(const QStringList &fields)
{
    QString firstMapped;
    QString firstOther;
    for (const auto &field : fields) {
        bool isCode = false;
        bool mapped = false;
        const QString v = genreValue(field, isCode, mapped);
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

// Whether four bytes are an MPEG audio frame header: frame sync, and no reserved version,
// layer, bit rate or sample rate. At least as strict as TagLib's own check without the
// next-frame look, so a file this passes is one TagLib would take as well.
bool isMpegFrameHeader(const unsigned char *h)
{
    if (h[0] != 0xFF || h[1] == 0xFF || (h[1] & 0xE0) != 0xE0)
        return false;
    const int version = (h[1] >> 3) & 3;
    const int layer = (h[1] >> 1) & 3;
    const int bitrate = h[2] >> 4;
    const int rate = (h[2] >> 2) & 3;
    return version != 1 && layer != 0 && bitrate != 0 && bitrate != 15 && rate != 3;
}

// Whether a tag's stated size takes in the start of the audio (a damaged size): no MPEG
// frame starts where the tag ends, but two chained ones start behind its frames.
bool tagReachesIntoAudio(TagLib::MPEG::File &file, qint64 location, const QByteArray &tag, qsizetype framesEnd)
{
    const qint64 end = location + tag.size();
    if (TagLib::MPEG::Header(&file, static_cast<long>(end), true).isValid())
        return false;
    // Looked for behind the frames only, never inside them (a picture may hold anything).
    for (qsizetype at = std::max<qsizetype>(10, framesEnd); at < tag.size(); ++at) {
        if (static_cast<unsigned char>(tag.at(at)) == 0xFF
            && TagLib::MPEG::Header(&file, static_cast<long>(location + at), true).isValid())
            return true;
    }
    return false;
}

// Files up to this size are read whole for a tag read: one read call instead of the dozen
// seeks, size queries and reads TagLib makes on a file, which cost more than copying a
// small file. Larger files are read where TagLib looks.
constexpr qint64 WholeReadLimit = 128 * 1024;

// The whole content of a small regular file; false when it cannot be opened or read, or
// when it has grown past twice the limit since it was measured. (A QByteArray grows
// without clearing the bytes the read fills anyway.)
bool readSmallFile(int fd, qint64 expected, QByteArray &out)
{
    out.resize(expected + 1);
    qint64 have = 0;
    bool ok = true;
    for (;;) {
        if (have == static_cast<qint64>(out.size())) {
            if (have >= 2 * WholeReadLimit) {
                ok = false;
                break;
            }
            out.resize(2 * have);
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
    if (ok)
        out.resize(have);
    return ok;
}

// The two ends of a larger file, for the same plain parse: its start up to the end of an
// ID3v2 tag there and four bytes more, and its last 128 bytes. False where the file does
// not start with an ID3v2 tag of a sane size, or its size is not the one measured.
constexpr qint64 HeadReadSize = 64 * 1024;
// Past this a tag is left to TagLib's search; below it, one read of the tag costs less
// memory than TagLib's parse of every frame, which copies large frames more than once.
constexpr qint64 HeadReadLimit = qint64(1) << 30;
// A small file past this size is first read as its start and its last 128 bytes, like a
// larger one: its tag usually ends well inside them, and the audio between is not copied
// out of the page cache. Only where that fails is it read whole.
constexpr qint64 SmallHeadReadSize = 16 * 1024;
bool readFileEnds(int fd, qint64 size, QByteArray &head, QByteArray &last, qint64 headReadSize = HeadReadSize)
{
    const auto readAt = [fd](QByteArray &out, qint64 length, qint64 at) {
        out.resize(length);
        qint64 have = 0;
        while (have < length) {
            const ssize_t n = ::pread(fd, out.data() + have, static_cast<size_t>(length - have), at + have);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            have += n;
        }
        return true;
    };
    bool ok = size > headReadSize && readAt(head, headReadSize, 0);
    const qint64 tagSize = ok ? Id3v2TagSize(head.constData(), head.size()) : 0;
    ok = ok && tagSize > 0 && tagSize + 4 <= HeadReadLimit && tagSize + 4 <= size - 128;
    // A footer flag is checked against the bytes where the footer would be.
    const qint64 want = !ok ? 0 : tagSize + 4 + (id3::Id3v2Header::read(head.constData(), head.size())->claimsFooter() ? 10 : 0);
    if (ok && want > head.size())
        ok = readAt(head, std::min(want, size), 0);
    ok = ok && readAt(last, 128, size - 128);
    struct stat st {};
    return ok && ::fstat(fd, &st) == 0 && st.st_size == size;
}

// The start of a larger file whose ID3v2 tag claims more than the file has (up to 1 MiB
// of it), and its last 128 bytes.
bool readPastEnd(int fd, qint64 size, QByteArray &head, QByteArray &last)
{
    char header[10];
    if (::pread(fd, header, sizeof header, 0) != qint64(sizeof header) || Id3v2TagSize(header, 10) <= size)
        return false;
    head.resize(std::min<qint64>(size, 1 << 20));
    last.resize(128);
    return ::pread(fd, head.data(), size_t(head.size()), 0) == head.size()
        && ::pread(fd, last.data(), 128, size - 128) == 128;
}

// Whether the open file may be written, as an open for writing would find (permission
// bits, a read-only file system, the immutable flag). Asked of the descriptor, which
// spares a second walk of the path; where the kernel cannot, of the path.
bool writableFile(int fd, const QByteArray &name)
{
    if (::faccessat(fd, "", W_OK, AT_EMPTY_PATH) == 0)
        return true;
    if (errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY)
        return false;
    return ::access(name.constData(), W_OK) == 0;
}

// The identifier a field's frame has in a tag of this version; empty when a 2.2 tag has
// no such frame.
// Whether a frame identifier given as text is the four characters of name: asked for
// every field of every file read, so without the general string comparison.
bool isFourCharId(const QString &id, const char *name)
{
    const QChar *c = id.constData();
    return id.size() == 4 && c[0] == QLatin1Char(name[0]) && c[1] == QLatin1Char(name[1])
        && c[2] == QLatin1Char(name[2]) && c[3] == QLatin1Char(name[3]);
}

QByteArray frameIdFor(const QString &id, int major)
{
    if (major != 2) {
        // The fields' frames without an allocation each: every read asks for all of them.
        static const char *const fields[] = {"TIT2", "TPE1", "TALB", "TYER", "TCON", "TRCK",
                                             "TPE2", "TPOS", "COMM", "TCOM", "TCMP", "TDRC"};
        for (const char *f : fields) {
            if (isFourCharId(id, f))
                return QByteArray::fromRawData(f, 4);
        }
        return id.toLatin1();
    }
    static const char *const pairs[][2] = {{"TIT2", "TT2"}, {"TPE1", "TP1"}, {"TALB", "TAL"},
                                           {"TYER", "TYE"}, {"TCON", "TCO"}, {"TRCK", "TRK"},
                                           {"TPE2", "TP2"}, {"TPOS", "TPA"}, {"COMM", "COM"},
                                           {"TCOM", "TCM"}, {"TCMP", "TCP"}};
    for (const auto &p : pairs) {
        if (id == QLatin1String(p[0]))
            return QByteArray::fromRawData(p[1], 3);
    }
    return {};
}

// Where the year is found, in the order it is looked for: the version's own frame first.
QList<QByteArray> yearFrames(int major)
{
    const auto id = [](const char *text) { return QByteArray::fromRawData(text, 4); };
    if (major == 2)
        return {QByteArray::fromRawData("TYE", 3)};
    if (major == 4)
        return {id("TDRC"), id("TYER")};
    return {id("TYER"), id("TDRC")};
}

QByteArray bytesOf(const TagLib::ByteVector &v)
{
    return QByteArray(v.data(), static_cast<qsizetype>(v.size()));
}

} // namespace

namespace {

// TagLib's view of a small file read whole: blocks are copied out of the buffer as TagLib
// asks for them (a few headers), not the whole file into a ByteVector first. Read only.
class BytesStream : public TagLib::IOStream {
public:
    explicit BytesStream(const QByteArray &bytes)
        : m_bytes(bytes)
    {
    }
    TagLib::FileName name() const override { return ""; }
    TagLib::ByteVector readBlock(unsigned long length) override
    {
        const qint64 n = std::min<qint64>(qint64(length), m_bytes.size() - m_at);
        if (m_at < 0 || n <= 0)
            return {};
        const TagLib::ByteVector block(m_bytes.constData() + m_at, static_cast<unsigned int>(n));
        m_at += n;
        return block;
    }
    void writeBlock(const TagLib::ByteVector &) override {}
    void insert(const TagLib::ByteVector &, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }
    void seek(long offset, Position p) override
    {
        // As TagLib's stream of a ByteVector: any place is taken, and nothing is read
        // before the start or past the end.
        const qint64 base = p == Beginning ? 0 : p == Current ? m_at : m_bytes.size();
        m_at = base + offset;
    }
    long tell() const override { return static_cast<long>(m_at); }
    long length() override { return static_cast<long>(m_bytes.size()); }
    void truncate(long) override {}

private:
    const QByteArray &m_bytes; // outlives the stream
    qint64 m_at = 0;
};

} // namespace

struct TagComponent::Impl {
    enum class Current { None, Both, V1, V2, Write };
    QString path;
    Current current = Current::None;
    quint32 mode = 0; // the file's permission bits at the load
    bool writableAtLoad = false; // a load for writing found the file writable

    // TagLib finds the tags and checks the audio; the tag bytes are taken apart here, so
    // that a frame the job does not set goes back as it came.
    bool hasV2 = false;
    bool v2Parsed = false; // false: a tag this code cannot take apart; it is never changed
    Id3v2Tag v2;
    qint64 v2OriginalSize = 0; // bytes of the ID3v2 tag in the file, header included
    qint64 v2Location = 0; // where the ID3v2 tag starts (also where a new one goes)
    bool hasV1 = false;
    Id3v1Tag v1;
    QByteArray v1Original;
    QByteArray v2Original; // the ID3v2 tag's bytes as read (v2OriginalSize of them)
    FileIdentity loadedFrom; // the file the tags were read from, as a stat before the read saw it
    // Why the file may not be written at all, or its ID3v2 tag not stored (empty when it
    // may): a layout where a write would lose audio or go where no reader looks.
    QString writeRefusal;
    QString v2Refusal;
    TagFailure failure; // why the last load or write plan failed
    QString conversionNote; // what the last SetVersion converted
    // The fields as they read before SetVersion converted the tag: a value the file
    // held is carried over by the conversion, and is not set again in the new version's
    // words (a 2.4 date set whole into a 2.3 TYER, say).
    QHash<QString, QString> beforeConversion;

    // size, when given, gets the file's size once the path is known to be a regular file,
    // also when the load fails later: a run needs the size of every file and should not
    // look at the file a second time for it.
    // known: what a stat of the path just gave, when the caller has it.
    bool load(const QString &p, Current what, qint64 *size = nullptr, const struct stat *known = nullptr)
    {
        close();
        failure = TagFailure();
        // TagLib opens anything: it would write a tag into a text file and blocks on a
        // folder or a FIFO. Only a regular file reaches it.
        const QByteArray name = EncodePath(p);
        struct stat st {};
        if (known)
            st = *known;
        else if (::stat(name.constData(), &st) != 0)
            return fail(TagFailure::of(TagFailure::Kind::System, errno));
        if (!S_ISREG(st.st_mode))
            return fail(TagFailure::of(S_ISDIR(st.st_mode) ? TagFailure::Kind::Folder : TagFailure::Kind::NotRegular));
        mode = st.st_mode & 07777;
        loadedFrom = IdentityOfStat(st);
        v2Original.clear();
        writeRefusal.clear();
        v2Refusal.clear();
        conversionNote.clear();
        beforeConversion.clear();
        if (size)
            *size = static_cast<qint64>(st.st_size);
        // TagLib only reads: the write goes through ReplaceEnds. So every load asks for read
        // access only (TagLib's own open tries read-write first and needs a second open for
        // every read-only file), and a small file is read whole in one call.
        // Not blocking: a FIFO put in the file's place since it was measured must not hang.
        const Fd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (fd.get() < 0)
            return fail(TagFailure::of(TagFailure::Kind::System, errno));
        // Asked once here, on the reader's thread; a file found read-only is asked again
        // at the write plan, since a run may clear the attribute in between.
        writableAtLoad = what == Current::Write
            && (fd.get() >= 0 ? writableFile(fd.get(), name) : ::access(name.constData(), W_OK) == 0);
        QByteArray whole; // outlives the stream made of it
        std::unique_ptr<TagLib::IOStream> readStream;
        QByteArray head, last;
        if (fd.get() >= 0 && st.st_size <= WholeReadLimit && st.st_size > SmallHeadReadSize
            && readFileEnds(fd.get(), st.st_size, head, last, SmallHeadReadSize)
            && loadPlain(head, last.constData(), st.st_size)) {
            path = p;
            current = what;
            return true;
        }
        if (fd.get() >= 0 && st.st_size <= WholeReadLimit && readSmallFile(fd.get(), st.st_size, whole)) {
            if (loadPlain(whole)
                || (whole.size() >= Id3v1Tag::Size
                    && loadPastEnd(whole, whole.constData() + whole.size() - Id3v1Tag::Size, whole.size()))) {
                path = p;
                current = what;
                return true;
            }
            readStream = std::make_unique<BytesStream>(whole);
        } else {
            // A larger file in the usual layout is taken apart from its two ends alone.
            if (fd.get() >= 0 && st.st_size > WholeReadLimit && readFileEnds(fd.get(), st.st_size, head, last)
                && loadPlain(head, last.constData(), st.st_size)) {
                path = p;
                current = what;
                return true;
            }
            if (fd.get() >= 0 && st.st_size > WholeReadLimit && readPastEnd(fd.get(), st.st_size, head, last)
                && loadPastEnd(head, last.constData(), st.st_size)) {
                path = p;
                current = what;
                return true;
            }
            readStream = std::make_unique<TagLib::FileStream>(name.constData(), true);
        }
        auto f = std::make_unique<TagLib::MPEG::File>(readStream.get(), TagLib::ID3v2::FrameFactory::instance(),
                                                      false);
        // No MPEG frame after the tags: an empty, truncated or non-MP3 file.
        if (!f->isOpen() || !f->isValid() || !hasMpegAudio(*f))
            return fail(TagFailure::of(TagFailure::Kind::NotMpeg));
        hasV2 = f->hasID3v2Tag();
        v2 = Id3v2Tag::make();
        v2Parsed = true;
        v2Location = 0;
        v2OriginalSize = 0;
        if (hasV2) {
            v2OriginalSize = static_cast<qint64>(f->ID3v2Tag()->header()->completeTagSize());
            // TagLib takes the first tag header before the audio: almost always at the
            // start, rarely behind junk. It does not say where; the first identifier is
            // that place.
            f->seek(0);
            if (f->readBlock(3) != TagLib::ID3v2::Header::fileIdentifier())
                v2Location = f->find(TagLib::ID3v2::Header::fileIdentifier());
            if (v2Location < 0)
                return fail(TagFailure::of(TagFailure::Kind::NotMpeg));
            f->seek(static_cast<long>(v2Location));
            v2Original = bytesOf(f->readBlock(static_cast<unsigned long>(v2OriginalSize)));
            // TagLib counts a footer the flag claims; it counts only where it is there.
            const qint64 size = Id3v2TagSize(v2Original.constData(), v2Original.size());
            if (size > 0 && size < v2OriginalSize) {
                v2OriginalSize = size;
                v2Original.truncate(size);
            }
            v2Parsed = v2.parse(v2Original);
            // Players look for the tag at the start: one written behind junk would be
            // seen by nobody.
            if (v2Location > 0)
                v2Refusal = QStringLiteral("its ID3v2 tag is not at the start of the file, where players look "
                                           "for it (%1 bytes of something else come first)")
                                .arg(v2Location);
            if (tagReachesIntoAudio(*f, v2Location, v2Original, v2Parsed ? v2.framesEnd() : 10))
                writeRefusal = QStringLiteral("its ID3v2 tag's size reaches into its audio, so a write "
                                              "would change the audio");
        }
        hasV1 = f->hasID3v1Tag();
        v1 = Id3v1Tag::make();
        v1Original.clear();
        if (hasV1) {
            f->seek(-Id3v1Tag::Size, TagLib::File::End);
            v1Original = bytesOf(f->readBlock(Id3v1Tag::Size));
            if (!v1.parse(v1Original))
                return fail(TagFailure::of(TagFailure::Kind::NotMpeg));
        }
        path = p;
        current = what;
        return true;
    }

    // The usual small file, read whole: an ID3v2 tag at the very start, an MPEG frame right
    // after it, the ID3v1 tag (if any) well behind. Such a file is taken apart here
    // without TagLib, whose parse of every frame costs more than the rest of a read; the
    // state is what the TagLib path below gives for it. Anything else (no ID3v2 tag, junk,
    // a damaged header, a tiny file) returns false and takes TagLib's path.
    // Where it succeeds, whole becomes the tag's bytes, cut to the tag in place (not copied
    // out); it keeps the buffer's capacity, at most twice the small-file limit.
    bool loadPlain(QByteArray &whole)
    {
        const qint64 n = whole.size();
        return n >= Id3v1Tag::Size && loadPlain(whole, whole.constData() + n - Id3v1Tag::Size, n);
    }
    // The same with the file's start read into head, which becomes the tag's bytes (no copy
    // of a tag that may hold large pictures). last may point into head.
    bool loadPlain(QByteArray &head, const char *last, qint64 n)
    {
        const qint64 tagSize = plainTagSize(head.constData(), head.size(), n);
        if (tagSize <= 0)
            return false;
        std::array<char, Id3v1Tag::Size> lastBytes;
        std::memcpy(lastBytes.data(), last, lastBytes.size());
        head.truncate(tagSize);
        return takeTags(head, lastBytes.data());
    }
    // The size of the ID3v2 tag that starts the head bytes with an MPEG frame right after
    // it, well before the file's ID3v1 tag; 0 for any other layout.
    static qint64 plainTagSize(const char *start, qint64 headBytes, qint64 n)
    {
        const auto *b = reinterpret_cast<const unsigned char *>(start);
        if (headBytes < 10 || b[3] < 2 || b[3] > 4)
            return 0;
        const qint64 tagSize = Id3v2TagSize(start, headBytes);
        if (tagSize <= 0 || tagSize + 4 > headBytes || tagSize + 4 > n - Id3v1Tag::Size
            || !isMpegFrameHeader(b + tagSize))
            return 0;
        return tagSize;
    }

    // An ID3v2 tag at the file's start (its bytes) and the file's last 128 bytes.
    bool takeTags(const QByteArray &tag, const char *last)
    {
        hasV2 = true;
        v2Location = 0;
        v2OriginalSize = tag.size();
        v2 = Id3v2Tag::make();
        v2Original = tag;
        v2Parsed = v2.parse(v2Original);
        hasV1 = std::memcmp(last, "TAG", 3) == 0;
        v1 = Id3v1Tag::make();
        v1Original.clear();
        if (hasV1) {
            v1Original = QByteArray(last, Id3v1Tag::Size);
            if (!v1.parse(v1Original))
                return false;
        }
        return true;
    }

    // A tag that claims more bytes than the file has: its frames are read from what is
    // there, but nothing is written, since where the audio starts is unknown.
    bool loadPastEnd(const QByteArray &head, const char *last, qint64 n)
    {
        const qint64 tagSize = Id3v2TagSize(head.constData(), head.size());
        if (tagSize <= n || head.size() < 14)
            return false;
        const auto *b = reinterpret_cast<const unsigned char *>(head.constData());
        bool audio = false;
        for (qsizetype i = 10; i + 4 <= head.size() && !audio; ++i)
            audio = b[i] == 0xFF && isMpegFrameHeader(b + i);
        if (!audio)
            return false;
        if (!takeTags(head, last))
            return false;
        writeRefusal = QStringLiteral("its ID3v2 tag claims %1 bytes, more than the file has, so where its "
                                      "audio starts is unknown")
                           .arg(tagSize);
        return true;
    }

    bool fail(const TagFailure &why)
    {
        failure = why;
        return false;
    }

    bool loadedFor(const QString &p, Current what) const
    {
        return current == what && p == path;
    }

    bool v1Writable() const { return current == Current::V1 || current == Current::Write; }
    bool v2Writable() const { return current == Current::V2 || current == Current::Write; }
    // Reads see the file's ID3v1 tag; once a write made it current, the tag being built.
    const Id3v1Tag *v1ForRead() const
    {
        if (current == Current::None)
            return nullptr;
        return hasV1 || v1Writable() ? &v1 : nullptr;
    }

    // Works out how each tag version is stored, removed or kept, in one write of the file
    // (see ReplaceEnds). A tag version whose bytes would come out as they are is kept, so
    // a job that changes nothing writes nothing. An ID3v2 tag that the write leaves with no
    // frame is removed: ID3v2 needs one.
    bool prepare(TagChange v1Change, TagChange v2Change, TagWrite &plan)
    {
        // Whether the file may be written, as an open for writing would find (permission
        // bits, a read-only file system, the immutable flag). A file read-only at the load
        // is asked again: a run may clear the read-only attribute between the two.
        if (!writableAtLoad && ::access(EncodePath(path).constData(), W_OK) != 0) {
            failure = TagFailure::of(TagFailure::Kind::System, errno);
            close();
            return false;
        }
        plan = TagWrite{};
        plan.path = path;
        FileEnd &head = plan.head;
        FileEnd &tail = plan.tail;
        if (v2Change != TagChange::Keep) {
            head.old = hasV2 ? v2OriginalSize : 0;
            if (v2Change == TagChange::Remove)
                head.change = hasV2;
            else if (!v2Parsed || (hasV2 && !v2.modified()))
                head.change = false;
            else if (v2.isEmpty())
                head.change = hasV2;
            else {
                head.change = true;
                head.bytes = v2.render(head.old);
            }
        }
        if (v1Change != TagChange::Keep) {
            tail.old = hasV1 ? Id3v1Tag::Size : 0;
            if (v1Change == TagChange::Remove) {
                tail.change = hasV1;
            } else {
                tail.bytes = v1.bytes();
                tail.change = !hasV1 || tail.bytes != v1Original;
                if (!tail.change)
                    tail.bytes.clear();
            }
        }
        const QString &refusal = !writeRefusal.isEmpty() ? writeRefusal
            : (head.change && v2Change == TagChange::Store) ? v2Refusal
                                                              : QString();
        if (!refusal.isEmpty() && plan.changes()) {
            failure = TagFailure::of(TagFailure::Kind::Refused, 0, refusal);
            close();
            return false;
        }
        plan.headAt = head.change ? v2Location : 0;
        // The bytes this replaces, as the load read them, for undo.
        if (current == Current::Write && (!head.change || !hasV2 || v2Original.size() == v2OriginalSize)) {
            plan.replaced.known = true;
            plan.replaced.from = loadedFrom;
            if (head.change && hasV2)
                plan.replaced.head = v2Original;
            if (tail.change && hasV1)
                plan.replaced.tail = v1Original;
        }
        // Closed without freeing the frame texts: the loading thread frees them with the
        // rest (a run hands the loaded tags back to their reader).
        current = Current::None;
        path.clear();
        return true;
    }

    void close()
    {
        current = Current::None;
        path.clear();
        forgetFrameTexts();
    }

    // What GetFrame gave for each frame id since the tag last changed: a run reads the
    // fields' frames for the record and again when it sets them. Each field has a slot:
    // the write plan, on another thread than the read, then looks at a few adjacent bytes
    // instead of a hash table's.
    static int fieldSlot(const QString &id)
    {
        if (id.size() != 4)
            return -1;
        for (size_t i = 0; i < TagFields().size(); ++i)
            if (std::memcmp(id.constData(), TagFields()[i].frame.constData(), 4 * sizeof(QChar)) == 0)
                return int(i);
        return -1;
    }
    void forgetFrameTexts()
    {
        fieldTextKnown = 0;
        frameText.clear();
    }
    mutable std::array<QString, TagFieldCount> fieldText;
    mutable uint16_t fieldTextKnown = 0; // bit i: fieldText[i] holds what GetFrame gives
    mutable QHash<QString, QString> frameText; // the other frame ids
};

TagComponent::TagComponent()
    : d(std::make_unique<Impl>())
{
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

bool TagComponent::LoadForWrite(const QString &path, qint64 &fileSize, const struct stat *known)
{
    return d->load(path, Impl::Current::Write, &fileSize, known);
}

bool TagComponent::PrepareSave(const QString &path, TagChange v1, TagChange v2, TagWrite &plan)
{
    if (!d->loadedFor(path, Impl::Current::Write))
        return d->fail(TagFailure::of(TagFailure::Kind::Unprepared));
    return d->prepare(v1, v2, plan);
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
    if (d->current == Impl::Current::None || !d->hasV2 || !(isTextFrameId(id) || id == QLatin1String("COMM")))
        return {};
    const int slot = Impl::fieldSlot(id);
    if (slot >= 0) {
        QString &text = d->fieldText[static_cast<size_t>(slot)];
        if (!(d->fieldTextKnown & (1u << slot))) {
            text = frameTextOf(d->v2, id);
            d->fieldTextKnown |= static_cast<uint16_t>(1u << slot);
        }
        return text;
    }
    const auto cached = d->frameText.constFind(id);
    if (cached != d->frameText.cend())
        return *cached;
    const QString text = frameTextOf(d->v2, id);
    d->frameText.insert(id, text);
    return text;
}

namespace {

// The frame a field reads from (for "TYER", the first year frame found); null for none.
const Id3v2Frame *fieldFrame(const Id3v2Tag &tag, const QString &id)
{
    if (isFourCharId(id, "TYER")) {
        for (const QByteArray &year : yearFrames(tag.major())) {
            if (const Id3v2Frame *frame = tag.first(year))
                return frame;
        }
        return nullptr;
    }
    if (isFourCharId(id, "COMM"))
        return tag.plainComment();
    const QByteArray key = frameIdFor(id, tag.major());
    return key.isEmpty() ? nullptr : tag.first(key);
}

// A year frame's text once the year is set to value: a bare year replaces the year of a
// full date and keeps its month and day; anything else replaces the whole text.
QString yearText(const QString &held, const QString &value)
{
    const auto isYear = [](QStringView v) {
        return v.size() == 4 && std::all_of(v.begin(), v.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    if (isYear(value) && held.size() > 5 && isYear(QStringView(held).first(4)) && held.at(4) == QLatin1Char('-'))
        return value + held.mid(4);
    return value;
}

} // namespace

QString TagComponent::frameTextOf(const Id3v2Tag &tag, const QString &id)
{
    const Id3v2Frame *frame = fieldFrame(tag, id);
    if (!frame)
        return {};
    if (id == QLatin1String("COMM"))
        return Id3v2Tag::commentText(*frame).value_or(QString());
    const QStringList values = Id3v2Tag::values(*frame);
    if (id == QLatin1String("TCON"))
        return genreOfFrame(genreFields(values));
    return values.join(QLatin1Char(' '));
}

bool TagComponent::SetFrame(const QString &id, const QString &value)
{
    const bool comment = id == QLatin1String("COMM");
    if (!d->v2Writable() || !(isTextFrameId(id) || comment))
        return false;
    // A value the frame already holds leaves the frame as it is, bytes and all (a full
    // date, several values, a genre code, its encoding).
    const QString held = GetFrame(id);
    const QStringView current = TrimBlanksView(held);
    if (current == TrimBlanksView(value))
        return true;
    const auto before = d->beforeConversion.constFind(id);
    if (before != d->beforeConversion.cend() && TrimBlanksView(*before) == TrimBlanksView(value))
        return true;
    // Setting the year a full date already has keeps the month and day.
    if (id == QLatin1String("TYER") && value.size() == 4 && current.size() > 4 && current.startsWith(value)
        && current.at(4) == QLatin1Char('-'))
        return true;
    if (!d->v2Parsed) {
        // A tag this code cannot take apart is never changed.
        d->failure = TagFailure::of(TagFailure::Kind::Refused, 0, V2Problem());
        return false;
    }
    d->forgetFrameTexts();
    Id3v2Tag &tag = d->v2;
    if (comment) {
        tag.setPlainComment(value);
        return true;
    }
    if (id == QLatin1String("TYER")) {
        const QList<QByteArray> years = yearFrames(tag.major());
        if (value.isEmpty()) {
            for (const QByteArray &year : years)
                tag.remove(year);
            return true;
        }
        // Every year frame the tag has says the new year, so that no reader that prefers
        // the other one still shows the old; the version's own frame is made if missing.
        for (const QByteArray &year : years) {
            const Id3v2Frame *frame = tag.first(year);
            if (!frame && year != years.first())
                continue;
            const QString held = frame ? Id3v2Tag::values(*frame).join(QLatin1Char(' ')) : QString();
            const QString text = yearText(held, value);
            if (!frame || text != held)
                tag.setText(year, text);
        }
        return true;
    }
    const QByteArray key = frameIdFor(id, tag.major());
    if (key.isEmpty())
        return false;
    tag.setText(key, value);
    return true;
}

bool TagComponent::SetVersion(int major)
{
    d->conversionNote.clear();
    if (!d->v2Writable())
        return false;
    if (major == 0 || major == d->v2.major())
        return true;
    if (!d->v2Parsed) {
        d->failure = TagFailure::of(TagFailure::Kind::Refused, 0, V2Problem());
        return false;
    }
    QHash<QString, QString> before;
    for (const TagFieldInfo &f : TagFields())
        before.insert(f.frame, GetFrame(f.frame));
    Id3v2Conversion report;
    if (!d->v2.convertTo(major, &report)) {
        d->failure = TagFailure::of(TagFailure::Kind::Refused, 0,
                                    QStringLiteral("its ID3v2 tag cannot be converted to version 2.%1: ").arg(major)
                                        + report.refusal);
        return false;
    }
    d->forgetFrameTexts();
    d->beforeConversion = std::move(before);
    // A tag the file does not have yet is just made in that version.
    if (d->hasV2)
        d->conversionNote = report.note();
    return true;
}

QString TagComponent::ConversionNote() const
{
    return d->conversionNote;
}

uint16_t TagComponent::UnreadableFields() const
{
    if (d->current == Impl::Current::None || !d->hasV2)
        return 0;
    uint16_t bits = 0;
    for (const TagFieldInfo &f : TagFields()) {
        const Id3v2Frame *frame = d->v2Parsed ? fieldFrame(d->v2, f.frame) : nullptr;
        // A frame not found may be among bytes that could not be taken apart, or (the
        // comment) be a comment frame whose language and description cannot be read.
        const bool mayBeHidden = d->v2.hasUnparsed() || (f.field == TagField::Comment && d->v2.hasUnreadableComment());
        if (!d->v2Parsed || (frame ? !frame->readable : mayBeHidden))
            bits |= f.v2UnreadableBit;
    }
    return bits;
}

QString TagComponent::V2Problem() const
{
    if (d->current == Impl::Current::None || !d->hasV2 || (d->v2Parsed && !d->v2.hasUnparsed()))
        return {};
    const QString detail = d->v2.problem().isEmpty() ? QStringLiteral("it cannot be taken apart") : d->v2.problem();
    return QStringLiteral("its ID3v2 tag could not be read: ") + detail;
}

qint64 TagComponent::LoadedTagBytes() const
{
    // The buffer the tag was read into (its frames are views of it, and it may hold the rest
    // of a small file read whole), and as much again for frames decoded or made anew.
    return d->v2Original.capacity() + d->v2Original.size() + d->v1Original.size();
}

TagFailure TagComponent::Failure() const
{
    return d->failure;
}

template <>
QString Failure<TagFailureKind>::text() const
{
    switch (kind) {
    case Kind::None:
        return QString();
    case Kind::System:
        return ErrnoText(code);
    case Kind::Folder:
        return QStringLiteral("a folder, not a file");
    case Kind::NotRegular:
        return QStringLiteral("not a regular file");
    case Kind::NotMpeg:
        return QStringLiteral("not an MP3 file (no MPEG audio found)");
    case Kind::ReadOnly:
        return QStringLiteral("the file is read-only");
    case Kind::BadV1Number:
        return QStringLiteral("the ID3v1 track or genre is not a number from 0 to 255");
    case Kind::Refused:
        return detail;
    case Kind::Unprepared:
        return QStringLiteral("its tags could not be prepared for writing");
    }
    return QString();
}

bool TagComponent::HasOtherFrames() const
{
    if (d->current == Impl::Current::None || !d->hasV2)
        return false;
    if (!d->v2Parsed || d->v2.hasOtherBytes())
        return true;
    // The fields' frame ids of each version, made once: every read asks this. Of the
    // comment frames only the plain one is a field's.
    const auto fieldsOf = [](int major) {
        QList<QByteArray> ids = yearFrames(major);
        for (const TagFieldInfo &f : TagFields()) {
            if (f.field != TagField::Year && f.field != TagField::Comment)
                ids << frameIdFor(f.frame, major);
        }
        return ids;
    };
    static const QList<QByteArray> ids22 = fieldsOf(2), ids23 = fieldsOf(3), ids24 = fieldsOf(4);
    const int major = d->v2.major();
    const QList<QByteArray> &ids = major == 2 ? ids22 : major == 4 ? ids24 : ids23;
    return std::any_of(d->v2.frames().begin(), d->v2.frames().end(), [&ids](const Id3v2Frame &f) {
        return !ids.contains(f.id) && !Id3v2Tag::isPlainComment(f);
    });
}

quint32 TagComponent::LoadedMode() const
{
    return d->current == Impl::Current::None ? 0 : d->mode;
}

bool TagComponent::HasID3v1() const
{
    return d->current != Impl::Current::None && d->hasV1;
}

bool TagComponent::HasID3v2() const
{
    return d->current != Impl::Current::None && d->hasV2;
}

int TagComponent::V2Version() const
{
    return HasID3v2() ? d->v2.major() : 0;
}

QString TagComponent::Title() const
{
    const auto *t = d->v1ForRead();
    return t ? t->title() : QString();
}

QString TagComponent::Artist() const
{
    const auto *t = d->v1ForRead();
    return t ? t->artist() : QString();
}

QString TagComponent::Album() const
{
    const auto *t = d->v1ForRead();
    return t ? t->album() : QString();
}

QString TagComponent::Year() const
{
    const auto *t = d->v1ForRead();
    return t ? t->year() : QString();
}

QString TagComponent::Comment() const
{
    const auto *t = d->v1ForRead();
    return t ? t->comment() : QString();
}

uint8_t TagComponent::Track() const
{
    const auto *t = d->v1ForRead();
    return t ? t->track() : 0;
}

uint8_t TagComponent::Genre() const
{
    const auto *t = d->v1ForRead();
    return t ? t->genre() : 255;
}

bool TagComponent::SetTitle(const QString &value)
{
    if (d->v1Writable())
        d->v1.setTitle(value);
    return d->v1Writable();
}

bool TagComponent::SetArtist(const QString &value)
{
    if (d->v1Writable())
        d->v1.setArtist(value);
    return d->v1Writable();
}

bool TagComponent::SetAlbum(const QString &value)
{
    if (d->v1Writable())
        d->v1.setAlbum(value);
    return d->v1Writable();
}

bool TagComponent::SetYear(const QString &value)
{
    if (d->v1Writable())
        d->v1.setYear(TrimBlanks(value));
    return d->v1Writable();
}

bool TagComponent::SetComment(const QString &value)
{
    if (d->v1Writable())
        d->v1.setComment(TrimBlanks(value));
    return d->v1Writable();
}

bool TagComponent::SetTrack(uint8_t value)
{
    if (d->v1Writable())
        d->v1.setTrack(value);
    return d->v1Writable();
}

bool TagComponent::SetGenre(uint8_t value)
{
    if (d->v1Writable())
        d->v1.setGenre(value);
    return d->v1Writable();
}

QString TagComponent::GenreList() const
{
    QStringList names;
    for (const auto &name : TagLib::ID3v1::genreList())
        names << fromTag(name);
    return names.join(QLatin1Char('|'));
}

} // namespace orv
