#include "run/UndoJournal.h"

#include "platform/FileAttributes.h"
#include "platform/JsonText.h"
#include "platform/PathCodec.h"
#include "platform/PathFile.h"
#include "run/JournalSeal.h"
#include "tags/TagAccess.h"
#include "tags/TagFields.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QSet>

#include <cmath>
#include <limits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

constexpr qint64 NsPerSecond = 1000000000;
// A journal of the longest list with the longest texts stays far below this.
constexpr qint64 MaxJournalBytes = qint64(1) << 30;

// The record's texts as the journal keys them: its own names as keys, ID3v1's then
// ID3v2's. A journal written before the later fields lacks their keys (required false).
template <typename Visit>
void forEachText(Visit &&visit)
{
    for (const TagFieldInfo &f : TagFields())
        if (f.v1Text)
            visit(f.v1Key, f.v1Text, f.inScript);
    for (const TagFieldInfo &f : TagFields())
        visit(f.v2Key, f.v2Text, f.inScript);
}
const char *const FlagKeys[] = {"v1tov2copy", "v2tov1copy", "V1MODIFY", "V2MODIFY", "V1TAGEXIST",
                                "V2TAGEXIST"};

bool *flagField(TagRecord &r, int i)
{
    bool *fields[] = {&r.v1tov2copy, &r.v2tov1copy, &r.V1MODIFY, &r.V2MODIFY, &r.V1TAGEXIST,
                      &r.V2TAGEXIST};
    return fields[i];
}

bool getInt(const QJsonObject &o, const char *key, qint64 low, qint64 high, qint64 &out);
bool getIntRef(const QJsonObject &o, const char *key, qint64 low, qint64 high, qint64 &out)
{
    return getInt(o, key, low, high, out);
}

FileStamp stampOf(const FileIdentity &id)
{
    FileStamp stamp;
    stamp.size = id.size;
    stamp.mtimeNs = id.mtimeNs;
    stamp.ino = id.ino;
    return stamp;
}

// The per-file lines are written by hand, as the text QJsonDocument would give for the same
// values (a QJsonObject copies itself at every insert, which cost more than the file's write
// plan). The reader takes both alike.
void putKey(QString &line, const char *key)
{
    if (line.size() > 1)
        line += QLatin1Char(',');
    line += QLatin1Char('"') + QLatin1String(key) + QLatin1String("\":");
}

void putInt(QString &line, const char *key, qint64 value)
{
    putKey(line, key);
    line += QString::number(value);
}

void putBool(QString &line, const char *key, bool value)
{
    putKey(line, key);
    line += value ? QLatin1String("true") : QLatin1String("false");
}

void putText(QString &line, const char *key, const QString &value)
{
    putKey(line, key);
    AppendJsonString(line, value);
}

// The hash of a line's digests; left out for SHA-256, so a line says what an older
// version's line would.
void putDigestKind(QString &line, DigestKind kind)
{
    if (kind != DigestKind::Sha256)
        putText(line, "hash", QString::fromLatin1(DigestKindName(kind)));
}

void putStampText(QString &line, const FileStamp &stamp)
{
    putInt(line, "size", stamp.size);
    // Rounded down, so a time before 1970 keeps its nanoseconds within 0..999999999.
    qint64 s = stamp.mtimeNs / NsPerSecond;
    if (stamp.mtimeNs % NsPerSecond < 0)
        --s;
    putInt(line, "mtime_s", s);
    putInt(line, "mtime_ns", stamp.mtimeNs - s * NsPerSecond);
    putText(line, "ino", QString::number(stamp.ino));
}

// Base64 of bytes appended to out, as toBase64 gives it, without a copy of its own: a
// saved tag may hold pictures of any size.
void appendBase64(QByteArray &out, const QByteArray &bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype at = out.size();
    out.resize(at + (n + 2) / 3 * 4);
    char *o = out.data() + at;
    qsizetype i = 0;
    for (; i + 2 < n; i += 3) {
        const quint32 v = (quint32(in[i]) << 16) | (quint32(in[i + 1]) << 8) | in[i + 2];
        *o++ = alphabet[v >> 18];
        *o++ = alphabet[(v >> 12) & 63];
        *o++ = alphabet[(v >> 6) & 63];
        *o++ = alphabet[v & 63];
    }
    if (i < n) {
        const quint32 v = (quint32(in[i]) << 16) | (i + 1 < n ? quint32(in[i + 1]) << 8 : 0);
        *o++ = alphabet[v >> 18];
        *o++ = alphabet[(v >> 12) & 63];
        *o++ = i + 1 < n ? alphabet[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
}


void putRecordText(QString &line, const char *key, const TagRecord &r)
{
    putKey(line, key);
    QString o = QStringLiteral("{");
    for (int i = 0; i < 6; ++i)
        putBool(o, FlagKeys[i], *flagField(const_cast<TagRecord &>(r), i));
    putInt(o, "v1Genre", r.v1Genre);
    forEachText([&](const char *key, FixedText TagRecord::*text, bool) { putText(o, key, (r.*text).text()); });
    line += o + QLatin1Char('}');
}

bool endFromJson(const QJsonValue &value, FileEnd &end)
{
    if (!value.isObject())
        return false;
    const QJsonObject o = value.toObject();
    const QJsonValue change = o.value(QLatin1String("change"));
    const QJsonValue bytes = o.value(QLatin1String("bytes"));
    qint64 old = 0;
    if (!change.isBool() || !bytes.isString() || !getIntRef(o, "old", 0, qint64(1) << 40, old))
        return false;
    const auto decoded = QByteArray::fromBase64Encoding(bytes.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    end.change = change.toBool();
    end.old = old;
    end.bytes = *decoded;
    return true;
}

bool getUnsigned(const QJsonObject &o, const char *key, quint64 &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    bool ok = false;
    out = v.isString() ? v.toString().toULongLong(&ok) : 0;
    if (!ok && v.isDouble() && v.toDouble() >= 0 && v.toDouble() < 9007199254740992.0) {
        out = static_cast<quint64>(v.toDouble());
        ok = out == v.toDouble();
    }
    return ok;
}

// An integral JSON number within [low, high].
bool getInt(const QJsonObject &o, const char *key, qint64 low, qint64 high, qint64 &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < double(low) || d > double(high))
        return false;
    out = static_cast<qint64>(d);
    return true;
}

bool getStamp(const QJsonObject &o, FileStamp &stamp)
{
    qint64 s = 0, ns = 0;
    // Integers beyond 2^53 would lose digits in a JSON number.
    constexpr qint64 Exact = qint64(1) << 53;
    constexpr qint64 MaxSeconds = std::numeric_limits<qint64>::max() / NsPerSecond - 1;
    if (!getInt(o, "size", -1, Exact, stamp.size) || !getInt(o, "mtime_s", -MaxSeconds, MaxSeconds, s)
        || !getInt(o, "mtime_ns", 0, NsPerSecond - 1, ns))
        return false;
    stamp.mtimeNs = s * NsPerSecond + ns;
    stamp.ino = 0;
    return !o.contains(QLatin1String("ino")) || getUnsigned(o, "ino", stamp.ino);
}

bool recordFromJson(const QJsonValue &value, TagRecord &r)
{
    if (!value.isObject())
        return false;
    const QJsonObject o = value.toObject();
    ClearTagRecord(r);
    for (int i = 0; i < 6; ++i) {
        const QJsonValue v = o.value(QLatin1String(FlagKeys[i]));
        if (!v.isBool())
            return false;
        *flagField(r, i) = v.toBool();
    }
    qint64 genre = 0;
    if (!getInt(o, "v1Genre", 0, 255, genre))
        return false;
    r.v1Genre = static_cast<int16_t>(genre);
    bool whole = true;
    forEachText([&](const char *key, FixedText TagRecord::*text, bool required) {
        const QJsonValue v = o.value(QLatin1String(key));
        whole = whole && (v.isString() || (!required && v.isUndefined()));
        if (v.isString())
            r.*text = v.toString();
    });
    return whole;
}

QString lineError(qint64 line, const QString &what)
{
    return QStringLiteral("line %1: %2").arg(line).arg(what);
}

// The hash a line's digests were made with: SHA-256 where the line does not say (the
// journals of earlier versions).
bool digestKindFromJson(const QJsonObject &o, DigestKind &kind)
{
    const QJsonValue v = o.value(QLatin1String("hash"));
    kind = DigestKind::Sha256;
    return v.isUndefined() || (v.isString() && DigestKindFromName(v.toString().toLatin1(), kind));
}

// Reads the undo part of a version-2 "before" line.
bool undoFromJson(const QJsonObject &o, const FileStamp &stamp, UndoWrite &undo)
{
    qint64 headAt = 0, newSize = 0, mode = 0, uid = 0, gid = 0;
    quint64 dev = 0;
    if (!getInt(o, "head_at", 0, qint64(1) << 40, headAt) || !getInt(o, "new_size", 0, qint64(1) << 53, newSize)
        || !getInt(o, "mode", 0, 07777, mode) || !getInt(o, "uid", 0, 0xFFFFFFFFLL, uid)
        || !getInt(o, "gid", 0, 0xFFFFFFFFLL, gid) || !getUnsigned(o, "dev", dev)
        || !endFromJson(o.value(QLatin1String("head")), undo.head) || !endFromJson(o.value(QLatin1String("tail")), undo.tail))
        return false;
    const QJsonValue ends = o.value(QLatin1String("new_ends"));
    if (!ends.isString())
        return false;
    undo.headAt = headAt;
    undo.newSize = newSize;
    undo.newEnds = QByteArray::fromHex(ends.toString().toLatin1());
    // Journals written before the ends had a hash each do without them.
    const QJsonValue newHead = o.value(QLatin1String("new_head"));
    const QJsonValue newTail = o.value(QLatin1String("new_tail"));
    if ((!newHead.isUndefined() && !newHead.isString()) || (!newTail.isUndefined() && !newTail.isString()))
        return false;
    undo.newHead = QByteArray::fromHex(newHead.toString().toLatin1());
    undo.newTail = QByteArray::fromHex(newTail.toString().toLatin1());
    if (!digestKindFromJson(o, undo.digestKind))
        return false;
    undo.before.dev = dev;
    undo.before.ino = stamp.ino;
    undo.before.size = stamp.size;
    undo.before.mtimeNs = stamp.mtimeNs;
    undo.before.mode = quint32(mode);
    undo.before.uid = quint32(uid);
    undo.before.gid = quint32(gid);
    return stamp.valid();
}

} // namespace

FileStamp StampOf(const QString &path)
{
    return stampOf(IdentityOf(EncodePath(path)));
}

// ---- writer ----

bool UndoJournalWriter::create(const QString &path)
{
    m_path = path;
    const QByteArray native = EncodePath(path);
    // Only a new file of our own: never through a link someone planted at the name, never
    // over a file that is there (it could be anyone's, and its lines would mix with ours).
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) {
        m_error = S_ISLNK(st.st_mode)
            ? QStringLiteral("cannot create the undo journal %1: it is a symbolic link, and a journal is never "
                             "written through one")
                  .arg(path)
            : QStringLiteral("cannot create the undo journal %1: the file exists, and a journal is never written "
                             "over one; give a new name")
                  .arg(path);
        return false;
    }
    // Without the key (a state folder that cannot be written) the run still keeps its
    // journal, without checks: undo then asks to be told to trust it.
    QString why;
    m_key = UserJournalKey(true, &why);
    if (m_key.isEmpty())
        m_warning = QStringLiteral("the undo journal %1 has no checks of its lines (%2)").arg(path, why);
    // Private: a journal holds every tag byte it replaced (comments, pictures, private frames).
    int fd;
    do
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    // Unbuffered: each line goes to the file at once, and a failed line leaves nothing
    // behind in a buffer that a later flush could still write.
    if (fd < 0 || !m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        m_error = QStringLiteral("cannot create the undo journal %1: %2").arg(path, ErrnoText(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    // The journal's own name for its checks: a line moved in from another journal does not match.
    QByteArray id(16, '\0');
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(id.data()),
                                         reinterpret_cast<quint32 *>(id.data() + id.size()));
    m_id = id.toHex();
    QByteArray header = QByteArrayLiteral("{\"format\":\"") + JournalFormatName + "\",\"version\":"
        + QByteArray::number(JournalVersion);
    if (!m_key.isEmpty())
        header += ",\"id\":\"" + m_id + "\",\"key\":\"" + KeyName(m_key) + '"';
    header += '}';
    if (!writeLine(header) || failed())
        return false;
    // The journal reaches the disk with its first records, before any file is changed: a
    // run that changes nothing spends no flush on it.
    m_folderToSync = EncodePath(QFileInfo(path).absolutePath());
    return true;
}

bool UndoJournalWriter::openForAppend(const QString &path)
{
    m_path = path;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        m_error = QStringLiteral("cannot append to the undo journal %1: %2").arg(path, m_file.errorString());
        return false;
    }
    QFile reader(path);
    if (reader.open(QIODevice::ReadOnly)) {
        // Lines added to a journal checked with this user's key are checked with it too.
        const QJsonObject head = QJsonDocument::fromJson(reader.readLine(64 * 1024)).object();
        const QByteArray key = UserJournalKey(false);
        if (!key.isEmpty() && head.value(QLatin1String("key")).toString().toLatin1() == KeyName(key)) {
            m_key = key;
            m_id = head.value(QLatin1String("id")).toString().toLatin1();
        }
    }
    // A journal cut by a power cut ends in a line that was never finished (text, or the zeros
    // a file system leaves): no change had begun on its word, as every line reaches the disk
    // before the change it announces. It is cut away, so the lines added now follow the last
    // whole line and the next reading finds the journal whole (closing the stub with a line
    // break would leave a damaged line in the middle, and every later undo would stop there).
    const qint64 size = m_file.size();
    if (size > 0 && reader.isOpen() && reader.seek(size - 1) && reader.read(1) != "\n") {
        qint64 lastBreak = -1;
        const qint64 window = 64 * 1024;
        for (qint64 end = size; end > 0 && lastBreak < 0;) {
            const qint64 from = std::max<qint64>(0, end - window);
            if (!reader.seek(from))
                break;
            const QByteArray piece = reader.read(end - from);
            const qsizetype at = piece.lastIndexOf('\n');
            if (at >= 0)
                lastBreak = from + at;
            end = from;
        }
        // The header line is never cut away: a journal without one is refused before this.
        if (lastBreak < 0 || !m_file.resize(lastBreak + 1) || ::fsync(m_file.handle()) != 0) {
            m_error = QStringLiteral("cannot cut the unfinished last line of the undo journal %1").arg(path);
            m_file.close();
            return false;
        }
    }
    return !failed();
}

bool UndoJournalWriter::writeLinePieces(const QList<LinePiece> &pieces)
{
    const QMutexLocker locked(&m_lock);
    if (!m_file.isOpen() || failed())
        return false;
    const qint64 start = m_file.size();
    LineSealer sealer(m_key, m_id);
    bool ok = true;
    const auto put = [&](QByteArrayView bytes) {
        qint64 done = 0;
        while (ok && done < bytes.size()) {
            const qint64 n = m_file.write(bytes.data() + done, bytes.size() - done);
            ok = n > 0;
            done += std::max<qint64>(n, 0);
        }
        if (ok && m_log)
            m_log->wrote(EncodePath(m_path), -1, bytes.toByteArray());
    };
    QByteArray chunk;
    for (qsizetype i = 0; i < pieces.size() && ok; ++i) {
        const LinePiece &piece = pieces.at(i);
        if (piece.base64Of) {
            // Whole groups of three bytes a chunk, so the pieces join into one encoding.
            constexpr qsizetype Chunk = 3 * 21845;
            const QByteArray &in = *piece.base64Of;
            for (qsizetype at = 0; at < in.size() && ok; at += Chunk) {
                chunk.resize(0);
                appendBase64(chunk, in.mid(at, Chunk));
                sealer.add(chunk);
                put(chunk);
            }
            continue;
        }
        // The line's last "}" gives way to its check.
        const bool last = i + 1 == pieces.size();
        sealer.add(piece.text);
        put(last ? QByteArrayView(piece.text).chopped(1) : QByteArrayView(piece.text));
    }
    if (ok)
        put(sealer.ending() + '\n');
    if (!ok || !m_file.flush()) {
        m_error = QStringLiteral("cannot write the undo journal %1: %2").arg(m_path, m_file.errorString());
        m_file.resize(start);
        return false;
    }
    return true;
}

bool UndoJournalWriter::writeLine(QByteArray line)
{
    const QMutexLocker locked(&m_lock);
    // After one failure the journal takes nothing more: a later line would follow a gap.
    if (!m_file.isOpen() || failed())
        return false;
    const qint64 start = m_file.size();
    if (!m_key.isEmpty() && !line.isEmpty())
        SealLineInPlace(m_key, m_id, line);
    line += '\n';
    const QByteArray &bytes = line;
    qint64 done = m_file.write(bytes);
    if (done >= 0 && done < bytes.size()) {
        // A short write gives no reason; writing the rest either finishes the line or
        // fails with the reason (a full disk, say) for the message.
        const qint64 more = m_file.write(bytes.constData() + done, bytes.size() - done);
        if (more > 0)
            done += more;
    }
    if (done != bytes.size() || !m_file.flush()) {
        m_error = QStringLiteral("cannot write the undo journal %1: %2").arg(m_path, m_file.errorString());
        // Cut a half-written line off again, so the journal stays readable up to here.
        m_file.resize(start);
        return false;
    }
    if (m_log)
        m_log->wrote(EncodePath(m_path), -1, bytes);
    return true;
}

bool UndoJournalWriter::flushBefore()
{
    const QMutexLocker locked(&m_lock);
    return flushLocked();
}

bool UndoJournalWriter::flushLocked()
{
    // The lines written whole before a failed one still count: they are flushed too.
    if (!m_file.isOpen())
        return false;
    if (::fdatasync(m_file.handle()) != 0) {
        if (!failed())
            m_error = QStringLiteral("cannot write the undo journal %1 to disk: %2").arg(m_path, ErrnoText(errno));
        return false;
    }
    if (m_log)
        m_log->synced(EncodePath(m_path));
    // The journal's name in its folder must survive a power cut as well as its lines.
    if (!m_folderToSync.isEmpty()) {
        const int dir = ::open(m_folderToSync.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            (void)::fsync(dir);
            ::close(dir);
        }
        m_folderToSync.clear();
    }
    return true;
}

bool UndoJournalWriter::beforeWrite(int position, const QString &path, const TagRecord &oldRecord, const UndoWrite &undo)
{
    const FileIdentity &was = undo.before;
    QString line = QStringLiteral("{");
    putText(line, "type", QStringLiteral("before"));
    putInt(line, "position", position);
    line += QLatin1Char(',');
    AppendJsonPath(line, "path", path);
    line.chop(1); // the path's own comma
    putStampText(line, stampOf(was));
    putText(line, "dev", QString::number(was.dev));
    putInt(line, "mode", was.mode);
    putInt(line, "uid", was.uid);
    putInt(line, "gid", was.gid);
    putRecordText(line, "old", oldRecord);
    putInt(line, "head_at", undo.headAt);
    // The saved bytes go to the file as they are encoded, a piece at a time: a line of a
    // large tag (pictures) is never held whole.
    QList<LinePiece> pieces;
    pieces.append({line.toUtf8(), nullptr});
    for (const auto &[key, end] : {std::pair{"head", &undo.head}, std::pair{"tail", &undo.tail}}) {
        QByteArray open = QByteArrayLiteral(",\"") + key + "\":{\"change\":" + (end->change ? "true" : "false")
            + ",\"old\":" + QByteArray::number(end->old) + ",\"bytes\":\"";
        pieces.append({open, nullptr});
        pieces.append({QByteArray(), &end->bytes});
        pieces.append({QByteArrayLiteral("\"}"), nullptr});
    }
    line = QStringLiteral("{");
    putInt(line, "new_size", undo.newSize < 0 ? was.size : undo.newSize);
    putText(line, "new_ends", QString::fromLatin1(undo.newEnds.toHex()));
    putDigestKind(line, undo.digestKind);
    // A path that is a link when the run writes through it: undo may look through it again,
    // and through no link planted at a path that was a file.
    struct stat st {};
    if (::lstat(EncodePath(path).constData(), &st) == 0 && S_ISLNK(st.st_mode))
        putBool(line, "link", true);
    if (!undo.newHead.isEmpty())
        putText(line, "new_head", QString::fromLatin1(undo.newHead.toHex()));
    if (!undo.newTail.isEmpty())
        putText(line, "new_tail", QString::fromLatin1(undo.newTail.toHex()));
    line += QLatin1Char('}');
    pieces.append({',' + QStringView(line).sliced(1).toUtf8(), nullptr}); // past the "{" that started it
    ++m_recorded;
    return writeLinePieces(pieces);
}

bool UndoJournalWriter::recordLine(const QString &line, bool flush)
{
    if (!writeLine(line.toUtf8()))
        return false;
    const QMutexLocker locked(&m_lock);
    return !flush || flushLocked();
}

void UndoJournalWriter::afterWrite(int position, const QString &path, bool written)
{
    afterWrite(position, path, written, IdentityOf(EncodePath(path)));
}

void UndoJournalWriter::afterWrite(int position, const QString &, bool written, const FileIdentity &now)
{
    QString line = QStringLiteral("{");
    putText(line, "type", QStringLiteral("after"));
    putInt(line, "position", position);
    putBool(line, "written", written);
    putStampText(line, stampOf(now));
    line += QLatin1Char('}');
    writeLine(line.toUtf8());
}

bool UndoJournalWriter::recordStaged(int position, const StagedCopy &copy, bool forRestore)
{
    QString line = QStringLiteral("{");
    putText(line, "type", QStringLiteral("staged"));
    putInt(line, "position", position);
    putText(line, "for", forRestore ? QStringLiteral("undo") : QStringLiteral("run"));
    putStampText(line, stampOf(copy.copy));
    putText(line, "dev", QString::number(copy.copy.dev));
    putInt(line, "uid", copy.copy.uid);
    putText(line, "staged_raw", QString::fromLatin1(copy.path.toBase64()));
    putText(line, "target_raw", QString::fromLatin1(copy.target.toBase64()));
    putText(line, "digest", QString::fromLatin1(copy.digest.toHex()));
    putDigestKind(line, copy.digestKind);
    putText(line, "target_dev", QString::number(copy.targetWas.dev));
    putText(line, "target_ino", QString::number(copy.targetWas.ino));
    putInt(line, "target_size", copy.targetWas.size);
    line += QLatin1Char('}');
    if (!writeLine(line.toUtf8()))
        return false;
    const QMutexLocker locked(&m_lock);
    return flushLocked();
}

bool UndoJournalWriter::undoing(int position, const FileStamp &stamp)
{
    QString line = QStringLiteral("{");
    putText(line, "type", QStringLiteral("undoing"));
    putInt(line, "position", position);
    putStampText(line, stamp);
    line += QLatin1Char('}');
    if (!writeLine(line.toUtf8()))
        return false;
    const QMutexLocker locked(&m_lock);
    return flushLocked();
}

bool UndoJournalWriter::undone(int position, const FileStamp &stamp)
{
    QString line = QStringLiteral("{");
    putText(line, "type", QStringLiteral("undone"));
    putInt(line, "position", position);
    putStampText(line, stamp);
    line += QLatin1Char('}');
    return writeLine(line.toUtf8());
}

// ---- reader ----

bool ParseUndoJournal(const QByteArray &bytes, UndoJournal &journal, QString &error)
{
    journal = UndoJournal();
    if (bytes.isEmpty()) {
        error = QStringLiteral("the undo journal is empty");
        return false;
    }
    // Lines are taken one at a time: a damaged journal stops at its first bad line
    // without the whole file being cut up first.
    qsizetype at = 0;
    const auto nextLine = [&](bool &whole) {
        qsizetype end = bytes.indexOf('\n', at);
        whole = end >= 0;
        if (!whole)
            end = bytes.size();
        const QByteArray line = bytes.mid(at, end - at);
        at = end + 1;
        return line;
    };

    bool whole = false;
    QJsonParseError pe{};
    const QJsonDocument head = QJsonDocument::fromJson(nextLine(whole), &pe);
    if (!whole || pe.error != QJsonParseError::NoError || !head.isObject()
        || head.object().value(QLatin1String("format")).toString() != QLatin1String(JournalFormatName)) {
        error = QStringLiteral("not an undo journal (the first line does not name the format)");
        return false;
    }
    const QJsonValue version = head.object().value(QLatin1String("version"));
    // Checked lines: only where the journal names the key this user holds. A journal of an
    // older version has no checks; one checked with another user's key cannot be checked here.
    QByteArray key, journalId;
    const QJsonValue keyName = head.object().value(QLatin1String("key"));
    if (keyName.isString()) {
        journal.seal = UndoJournal::Seal::OtherKey;
        key = UserJournalKey(false);
        if (!key.isEmpty() && keyName.toString().toLatin1() == KeyName(key)) {
            journalId = head.object().value(QLatin1String("id")).toString().toLatin1();
            bool found = false, ok = false;
            UnsealLine(key, journalId, bytes.left(at - 1), found, ok);
            if (!found || !ok) {
                error = QStringLiteral("the undo journal's first line was changed after the run (its check does "
                                       "not match)");
                return false;
            }
            journal.seal = UndoJournal::Seal::Checked;
        }
    }
    if (!version.isDouble() || version.toDouble() != JournalVersion) {
        error = QStringLiteral("undo journal version %1 is not supported (this program reads version %2)")
                    .arg(version.isDouble() ? QString::number(version.toDouble())
                                            : QStringLiteral("(none)"))
                    .arg(JournalVersion);
        return false;
    }
    journal.version = int(version.toDouble());

    QHash<int, int> entryOfPosition; // list position -> index in entries
    for (qint64 lineNo = 2; at < bytes.size(); ++lineNo) {
        const QByteArray line = nextLine(whole);
        const auto damaged = [&](const QString &what) {
            journal.damaged = lineError(lineNo, what);
            return true; // every entry before this line stands
        };
        if (!whole)
            return damaged(QStringLiteral("incomplete (the run or the disk stopped while it was written)"));
        QString refused;
        if (journal.seal == UndoJournal::Seal::Checked) {
            bool found = false, ok = false;
            UnsealLine(key, journalId, line, found, ok);
            if (!ok)
                refused = found ? QStringLiteral("its journal line %1 was changed after the run").arg(lineNo)
                                : QStringLiteral("its journal line %1 has no check").arg(lineNo);
        }
        const QJsonDocument doc = QJsonDocument::fromJson(line, &pe);
        if (pe.error != QJsonParseError::NoError || !doc.isObject())
            return damaged(QStringLiteral("not a JSON object"));
        const QJsonObject o = doc.object();
        const QString type = o.value(QLatin1String("type")).toString();
        qint64 position = 0;
        if (!getInt(o, "position", 0, 32766, position))
            return damaged(QStringLiteral("missing or bad position"));
        FileStamp stamp;
        if (!getStamp(o, stamp))
            return damaged(QStringLiteral("missing or bad size or modification time"));
        if (type == QLatin1String("before")) {
            JournalEntry e;
            e.position = int(position);
            e.path = JsonPath(o, QStringLiteral("path"));
            e.before = stamp;
            if (e.path.isEmpty() || entryOfPosition.contains(e.position)
                || !recordFromJson(o.value(QLatin1String("old")), e.old))
                return damaged(QStringLiteral("bad entry"));
            if (!undoFromJson(o, stamp, e.undo))
                return damaged(QStringLiteral("bad saved bytes"));
            e.refused = refused;
            e.wasLink = o.value(QLatin1String("link")).toBool();
            entryOfPosition.insert(e.position, int(journal.entries.size()));
            journal.stamps.append({int(journal.entries.size()), stamp});
            journal.lastStamp.insert(e.path, stamp);
            journal.unfinished.insert(e.path, int(journal.entries.size()));
            journal.entries.append(e);
        } else if (type == QLatin1String("undoing")) {
            const auto it = entryOfPosition.constFind(int(position));
            if (it == entryOfPosition.constEnd())
                return damaged(QStringLiteral("refers to a file the journal does not hold"));
            journal.entries[*it].undoing = true;
        } else if (type == QLatin1String("staged")) {
            const auto it = entryOfPosition.constFind(int(position));
            if (it == entryOfPosition.constEnd())
                return damaged(QStringLiteral("refers to a file the journal does not hold"));
            JournalEntry::Staged staged;
            StagedCopy &c = staged.copy;
            const QString purpose = o.value(QLatin1String("for")).toString();
            qint64 uid = 0, targetSize = 0;
            const auto raw = [&](const char *key, QByteArray &out) {
                const auto decoded = QByteArray::fromBase64Encoding(o.value(QLatin1String(key)).toString().toLatin1(),
                                                                    QByteArray::AbortOnBase64DecodingErrors);
                if (decoded)
                    out = *decoded;
                return decoded && !out.isEmpty();
            };
            c.digest = QByteArray::fromHex(o.value(QLatin1String("digest")).toString().toLatin1());
            if ((purpose != QLatin1String("run") && purpose != QLatin1String("undo")) || !getUnsigned(o, "dev", c.copy.dev)
                || !getInt(o, "uid", 0, 0xFFFFFFFFLL, uid) || !raw("staged_raw", c.path) || !raw("target_raw", c.target)
                || c.digest.size() != 32 || !digestKindFromJson(o, c.digestKind)
                || !getUnsigned(o, "target_dev", c.targetWas.dev)
                || !getUnsigned(o, "target_ino", c.targetWas.ino)
                || !getInt(o, "target_size", 0, qint64(1) << 53, targetSize))
                return damaged(QStringLiteral("bad staged copy"));
            c.copy.ino = stamp.ino;
            c.copy.size = stamp.size;
            c.copy.mtimeNs = stamp.mtimeNs;
            c.copy.uid = quint32(uid);
            c.targetWas.size = targetSize;
            staged.forRestore = purpose == QLatin1String("undo");
            journal.entries[*it].staged << staged;
        } else if (type == QLatin1String("after") || type == QLatin1String("undone")) {
            const auto it = entryOfPosition.constFind(int(position));
            if (it == entryOfPosition.constEnd())
                return damaged(QStringLiteral("refers to a file the journal does not hold"));
            JournalEntry &e = journal.entries[*it];
            if (!refused.isEmpty() && e.refused.isEmpty())
                e.refused = refused;
            if (type == QLatin1String("after")) {
                const QJsonValue written = o.value(QLatin1String("written"));
                if (e.finished || !written.isBool())
                    return damaged(QStringLiteral("bad entry"));
                e.finished = true;
                e.written = written.toBool();
                e.after = stamp;
                journal.unfinished.remove(e.path);
            } else {
                e.undone = true;
            }
            journal.stamps.append({*it, stamp});
            journal.lastStamp.insert(e.path, stamp);
        } else if (type == QLatin1String("move") || type == QLatin1String("folder")) {
            JournalMove m;
            m.folder = type == QLatin1String("folder");
            m.position = int(position);
            m.to = JsonPath(o, QStringLiteral("to"));
            m.refused = refused;
            if (!m.folder) {
                qint64 other = -1;
                m.from = JsonPath(o, QStringLiteral("from"));
                m.origin = JsonPath(o, QStringLiteral("origin"));
                m.swap = o.value(QLatin1String("swap")).toBool();
                m.ino = stamp.ino;
                if (m.from.isEmpty() || m.origin.isEmpty() || !getUnsigned(o, "dev", m.dev)
                    || (m.swap && (!getUnsigned(o, "other_ino", m.otherIno)
                                   || !getInt(o, "other_position", 0, 32766, other))))
                    return damaged(QStringLiteral("bad rename"));
                m.otherPosition = int(other);
                m.otherOrigin = JsonPath(o, QStringLiteral("other_origin"));
            }
            if (m.to.isEmpty())
                return damaged(QStringLiteral("bad rename"));
            journal.moves.append(m);
        } else if (type == QLatin1String("playlist")) {
            JournalPlaylist p;
            p.path = JsonPath(o, QStringLiteral("to"));
            const auto old = QByteArray::fromBase64Encoding(o.value(QLatin1String("old_raw")).toString().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
            p.newDigest = o.value(QLatin1String("new_digest")).toString().toLatin1();
            if (p.path.isEmpty() || !old || p.newDigest.size() != 64)
                return damaged(QStringLiteral("bad playlist"));
            p.oldBytes = *old;
            p.oldStamp = stamp;
            p.refused = refused;
            journal.playlists.append(p);
        } else if (type == QLatin1String("unmoved")) {
            qint64 step = 0;
            if (!getInt(o, "step", 0, qint64(journal.moves.size()) - 1, step))
                return damaged(QStringLiteral("refers to a rename the journal does not hold"));
            journal.moves[step].undone = true;
        } else {
            return damaged(QStringLiteral("unknown entry type"));
        }
    }
    return true;
}

bool ReadUndoJournal(const QString &path, UndoJournal &journal, QString &error, bool trust)
{
    QFile file;
    struct stat st {};
    if (!IsRegularFile(path) || !OpenFile(file, path, QIODevice::ReadOnly) || ::fstat(file.handle(), &st) != 0) {
        error = QStringLiteral("cannot read the undo journal %1").arg(path);
        return false;
    }
    if (file.size() > MaxJournalBytes) {
        error = QStringLiteral("the undo journal %1 is too large to be one").arg(path);
        return false;
    }
    if (!ParseUndoJournal(file.readAll(), journal, error))
        return false;
    if (trust)
        return true;
    // Undo writes what the journal says into files, with their modes and owners: only a
    // journal this user made, with its lines unchanged, is taken on its word.
    if (st.st_uid != ::geteuid()) {
        error = QStringLiteral("the undo journal %1 belongs to another user (uid %2), so it is not trusted")
                    .arg(path)
                    .arg(st.st_uid);
        return false;
    }
    if (journal.seal == UndoJournal::Seal::None) {
        error = QStringLiteral("the undo journal %1 has no checks of its lines (an older version made it), so it "
                               "is not trusted")
                    .arg(path);
        return false;
    }
    if (journal.seal == UndoJournal::Seal::OtherKey) {
        error = QStringLiteral("the undo journal %1 was checked with a key this user does not hold, so it is not "
                               "trusted")
                    .arg(path);
        return false;
    }
    return true;
}

// ---- undo ----

namespace {

// One key per file on disk: a link and its target are the same file.
QString fileKey(const QString &path)
{
    const QString real = CanonicalPath(path);
    return real.isEmpty() ? path : real;
}

// The folders a journal's files live in (and the folders their links lead to).
QList<QByteArray> foldersOf(const UndoJournal &journal)
{
    QList<QByteArray> folders;
    QSet<QByteArray> seen;
    const auto add = [&](const QByteArray &path) {
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray folder = slash > 0 ? path.left(slash) : QByteArray(slash == 0 ? "/" : ".");
        if (!seen.contains(folder)) {
            seen.insert(folder);
            folders << folder;
        }
    };
    for (const JournalEntry &e : journal.entries) {
        if (!e.refused.isEmpty())
            continue;
        const QByteArray native = EncodePath(e.path);
        add(native);
        if (char *real = ::realpath(native.constData(), nullptr)) {
            add(QByteArray(real));
            std::free(real);
        }
    }
    return folders;
}

} // namespace

bool UndoFromJournal(const UndoJournal &journal, Progress &progress, QStringList &messages,
                     UndoJournalWriter *appendTo, WriteLog *log, int *filesWritten, int *restoredCount)
{
    const int count = static_cast<int>(journal.entries.size());
    int stoppedButWrote = 0; // files a stopped run had changed without saying so
    progress.setBusy(true);
    progress.setCaption(QStringLiteral("Rolling Back Last Operation..."));
    progress.setRange(0, count == 0 ? 10.0 : double(count));
    progress.show();

    bool failed = false;
    if (!journal.damaged.isEmpty()) {
        messages << QStringLiteral("the undo journal is damaged from %1; the files recorded before it are undone")
                        .arg(journal.damaged);
        failed = true;
    }
    // The checks before the first file look at every entry: the progress is kept drawn
    // through them (a long journal takes a good part of a second).
    const auto keepDrawn = [&progress](int i) {
        if (i % 1024 == 1023)
            progress.stillWorking();
    };
    QList<QString> keys;
    keys.reserve(count);
    for (const JournalEntry &e : journal.entries) {
        keys << fileKey(e.path);
        keepDrawn(static_cast<int>(keys.size()));
    }
    QSet<QString> leftAlone;
    // An interrupted copy of ours is finished from the staged copy the journal recorded,
    // and from no other file, before any file is looked at; then our temporary files go.
    for (int i = 0; i < count; ++i) {
        keepDrawn(i);
        const JournalEntry &e = journal.entries.at(i);
        QString notThis;
        for (qsizetype r = e.staged.size() - 1; r >= 0; --r) {
            const JournalEntry::Staged &s = e.staged.at(r);
            QString why;
            const StagedOutcome outcome = FinishStagedCopy(s.copy, e.undo, s.forRestore, why);
            if (outcome == StagedOutcome::Gone)
                continue;
            if (outcome == StagedOutcome::NotThis) {
                notThis = why;
                continue;
            }
            notThis.clear();
            if (outcome == StagedOutcome::Finished) {
                messages << QStringLiteral("finished an interrupted write from its staged copy: %1")
                                .arg(DecodePath(s.copy.target));
            } else {
                messages << QStringLiteral("left alone (%1; its staged copy is kept: %2): %3")
                                .arg(why, DecodePath(s.copy.path), DisplayPath(e.path));
                leftAlone.insert(keys.at(i));
                failed = true;
            }
            break;
        }
        if (!notThis.isEmpty())
            messages << QStringLiteral("left alone (%1): %2").arg(notThis, DecodePath(e.staged.last().copy.path));
    }
    for (const QByteArray &folder : foldersOf(journal)) {
        progress.stillWorking();
        QList<QByteArray> staged;
        CleanLeftovers(folder, &messages, &staged);
        for (const QByteArray &n : staged)
            messages << QStringLiteral("left alone (a staged copy this journal does not record): %1")
                            .arg(DecodePath(folder + '/' + n));
    }
    // The state the journal last recorded for each file.
    QHash<QString, FileStamp> expected;
    progress.stillWorking();
    for (const auto &[index, stamp] : journal.stamps) {
        expected.insert(keys.at(index), stamp);
        keepDrawn(static_cast<int>(expected.size()));
    }

    const auto leave = [&](const JournalEntry &e, const QString &key, const QString &why) {
        messages << QStringLiteral("left alone (%1): %2").arg(why, DisplayPath(e.path));
        leftAlone.insert(key);
        failed = true;
    };
    int restoredFiles = 0;
    for (int i = count - 1; i >= 0; --i) {
        const JournalEntry &e = journal.entries.at(i);
        const QString &key = keys.at(i);
        // Counted up, though the entries go last first. A stop asked for ends the undo
        // between two files: each one done is marked in the journal, and the next undo
        // goes on with the rest.
        progress.setValue(count - i);
        if (progress.cancelled()) {
            messages << QStringLiteral("stopped after %1 of %2 entries; undo again to put back the rest")
                            .arg(count - 1 - i)
                            .arg(count);
            failed = true;
            break;
        }
        if (leftAlone.contains(key))
            continue;
        if (!e.refused.isEmpty()) {
            leave(e, key, e.refused);
            continue;
        }
        // A link at the path is looked through once, and only its target is written from
        // here on: the identity checks below then bind every write to the file the run
        // wrote, whatever is planted at the name later.
        QByteArray native = EncodePath(e.path);
        struct stat link {};
        if (::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
            if (!e.wasLink) {
                leave(e, key, QStringLiteral("a symbolic link is at its path now, where the run wrote a file"));
                continue;
            }
            char *real = ::realpath(native.constData(), nullptr);
            if (!real) {
                leave(e, key, QStringLiteral("a symbolic link that leads nowhere is at its path now"));
                continue;
            }
            native = QByteArray(real);
            std::free(real);
        }
        const FileIdentity nowId = IdentityOf(native);
        const FileStamp now = stampOf(nowId);
        if (nowId.valid() && e.undo.before.dev != 0 && nowId.dev != e.undo.before.dev) {
            leave(e, key, QStringLiteral("another file is at its path now, on another device"));
            continue;
        }

        if (e.undone) {
            // Restored already; the file must still be as that undo left it.
            if (now != expected.value(key))
                leave(e, key, QStringLiteral("changed since the last undo"));
            continue;
        }
        UndoWrite undo = e.undo;
        // Never more than the file had: no set-user-ID or set-group-ID bit it does not have
        // now. From a journal whose lines were not checked, nothing but what a run changes
        // (the owner's write bit, for read-only) is taken, and the owner stays as it is.
        constexpr quint32 Special = S_ISUID | S_ISGID;
        undo.before.mode = (undo.before.mode & ~Special) | (undo.before.mode & nowId.mode & Special);
        if (journal.seal != UndoJournal::Seal::Checked) {
            undo.before.mode = (nowId.mode & ~quint32(S_IWUSR)) | (undo.before.mode & S_IWUSR);
            undo.before.uid = nowId.uid;
            undo.before.gid = nowId.gid;
        }
        bool restore = false;
        if (e.finished && e.written) {
            const FileStamp last = expected.value(key);
            // The file we left: the same inode holding the bytes we wrote, or a new inode of
            // the file's owner holding them (an undo of a later run puts a file back through
            // a new one); not a file someone else put at the name.
            const bool holdsOurs = !undo.changes() || HoldsPlannedWrite(native, undo);
            const bool sameFile = (last.ino == 0 || now.ino == last.ino)
                ? holdsOurs
                : nowId.uid == e.undo.before.uid && undo.changes() && holdsOurs;
            if (now == last && sameFile) {
                restore = true;
            } else if (now == last) {
                leave(e, key, QStringLiteral("another file is at its path now"));
                continue;
            } else if (undo.changes() && HoldsSavedBytes(native, undo)) {
                // An undo stopped after putting the bytes back: its mode and time remain.
                undo.head.change = undo.tail.change = false;
                restore = true;
            } else if (e.undoing && (last.ino == 0 || nowId.ino == last.ino) && HoldsPlannedWrite(native, undo)) {
                // An undo began here and a power cut lost what it wrote, not the time.
                restore = true;
            } else if (undo.head.change && undo.tail.change && HoldsPartWrite(native, undo)
                       && (e.undoing || undo.head.change != undo.tail.change)) {
                // An undo in place that stopped (or lost to a power cut) between its ends:
                // one end is back, the other is still ours. (Both ours with another time
                // is a file someone else wrote, unless an undo began on it.)
                restore = true;
                messages << QStringLiteral("restoring (an undo of it stopped part way): %1").arg(DisplayPath(e.path));
            } else {
                leave(e, key, QStringLiteral("changed since the run"));
                continue;
            }
        } else {
            // The run stopped inside this file, or its write failed: what does it hold?
            if (undo.changes() && HoldsPlannedWrite(native, undo)) {
                restore = true;
                stoppedButWrote += e.finished ? 0 : 1;
                if (!e.finished)
                    messages << QStringLiteral("restoring (the run stopped while writing it): %1").arg(DisplayPath(e.path));
            } else if (!undo.changes() || HoldsSavedBytes(native, undo)) {
                // The old bytes: only the mode may need to be given back, and the time where
                // the write was stopped after it reserved room for a longer tag (which sets
                // it) in this very file.
                undo.head.change = undo.tail.change = false;
                const bool timeMoved = nowId.dev == undo.before.dev && nowId.ino == undo.before.ino
                    && nowId.mtimeNs != undo.before.mtimeNs;
                restore = nowId.valid() && (nowId.mode != undo.before.mode || timeMoved);
                if (!restore) {
                    // A run stopped before it changed this file: marked done all the same,
                    // so the journal list (and undo --last) moves on to the runs before it.
                    if (appendTo && !e.finished && nowId.valid())
                        appendTo->undone(e.position, now);
                    continue;
                }
            } else if (!e.finished && HoldsPartWrite(native, undo)) {
                restore = true;
                ++stoppedButWrote;
                messages << QStringLiteral("restoring (the run stopped between the two ends of its write): %1")
                                .arg(DisplayPath(e.path));
            } else if (e.finished) {
                // The run's write failed, so the run did not change the file: whatever
                // it holds now is someone else's, and there is nothing to undo.
                messages << QStringLiteral("not changed by the run (its write had failed), left as it is: %1")
                                .arg(DisplayPath(e.path));
                continue;
            } else {
                leave(e, key, QStringLiteral("changed by another program since the run"));
                continue;
            }
        }
        ReplaceError reason;
        const auto recordStaged = [&](const StagedCopy &copy) {
            return !appendTo || appendTo->recordStaged(e.position, copy, true);
        };
        // What a power cut leaves of the restore is then known as undo's own. A journal
        // that takes no more lines (a full disk) does not stop the undo: without the line
        // only a power cut in this file's restore would leave it to be checked by hand.
        if (appendTo && undo.changes())
            (void)appendTo->undoing(e.position, now);
        const bool ok = RestoreWrite(native, undo, &nowId, reason, {}, recordStaged, log);
        const FileStamp restored = StampOf(e.path);
        expected.insert(key, restored);
        if (!ok) {
            messages << QStringLiteral("could not restore %1: %2").arg(DisplayPath(e.path), reason.text());
            failed = true;
            leftAlone.insert(key);
            continue;
        }
        ++restoredFiles;
        if (appendTo)
            appendTo->undone(e.position, restored);
    }
    if (restoredCount)
        *restoredCount = restoredFiles;
    if (filesWritten) {
        *filesWritten = stoppedButWrote;
        for (const JournalEntry &e : journal.entries)
            *filesWritten += e.written ? 1 : 0;
    }
    progress.hide();
    progress.setBusy(false);
    return !failed;
}

} // namespace orv
