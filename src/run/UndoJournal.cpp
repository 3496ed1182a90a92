#include "run/UndoJournal.h"

#include "platform/FileAttributes.h"
#include "platform/PathCodec.h"
#include "platform/PathFile.h"
#include "tags/TagAccess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>

#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace orv {

namespace {

constexpr qint64 NsPerSecond = 1000000000;
// A journal of the longest list with the longest texts stays far below this.
constexpr qint64 MaxJournalBytes = qint64(1) << 30;

const char *const TextKeys[] = {"v1Artist", "v1title", "v1Album", "v1Year", "v1Track", "v2artist",
                                "v2title", "v2album", "v2genre", "v2year", "v2track"};
const char *const FlagKeys[] = {"v1tov2copy", "v2tov1copy", "V1MODIFY", "V2MODIFY", "V1TAGEXIST",
                                "V2TAGEXIST"};

FixedText *textField(TagRecord &r, int i)
{
    FixedText *fields[] = {&r.v1Artist, &r.v1title, &r.v1Album, &r.v1Year, &r.v1Track, &r.v2artist,
                           &r.v2title, &r.v2album, &r.v2genre, &r.v2year, &r.v2track};
    return fields[i];
}
const FixedText &textField(const TagRecord &r, int i)
{
    return *textField(const_cast<TagRecord &>(r), i);
}
bool *flagField(TagRecord &r, int i)
{
    bool *fields[] = {&r.v1tov2copy, &r.v2tov1copy, &r.V1MODIFY, &r.V2MODIFY, &r.V1TAGEXIST,
                      &r.V2TAGEXIST};
    return fields[i];
}

QJsonObject recordToJson(const TagRecord &r)
{
    QJsonObject o;
    for (int i = 0; i < 6; ++i)
        o.insert(QLatin1String(FlagKeys[i]), *flagField(const_cast<TagRecord &>(r), i));
    o.insert(QLatin1String("v1Genre"), int(r.v1Genre));
    for (int i = 0; i < 11; ++i)
        o.insert(QLatin1String(TextKeys[i]), textField(r, i).text());
    return o;
}

void putStamp(QJsonObject &o, const FileStamp &stamp)
{
    o.insert(QLatin1String("size"), stamp.size);
    const qint64 s = stamp.mtimeNs / NsPerSecond;
    o.insert(QLatin1String("mtime_s"), s);
    o.insert(QLatin1String("mtime_ns"), stamp.mtimeNs - s * NsPerSecond);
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
    return true;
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
    for (int i = 0; i < 11; ++i) {
        const QJsonValue v = o.value(QLatin1String(TextKeys[i]));
        if (!v.isString())
            return false;
        *textField(r, i) = v.toString();
    }
    return true;
}

QString lineError(qint64 line, const QString &what)
{
    return QStringLiteral("corrupt undo journal: line %1: %2").arg(line).arg(what);
}

} // namespace

FileStamp StampOf(const QString &path)
{
    FileStamp stamp;
    struct stat st {};
    if (!StatPath(path, st))
        return stamp;
    stamp.size = st.st_size;
    stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * NsPerSecond + st.st_mtim.tv_nsec;
    return stamp;
}

// ---- writer ----

bool UndoJournalWriter::create(const QString &path)
{
    m_file.setFileName(path);
    // Unbuffered: each line goes to the file at once, and a failed line leaves nothing
    // behind in a buffer that a later flush could still write.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        m_error = QStringLiteral("cannot create the undo journal %1: %2").arg(path, m_file.errorString());
        return false;
    }
    QJsonObject header;
    header.insert(QLatin1String("format"), QLatin1String(JournalFormatName));
    header.insert(QLatin1String("version"), JournalVersion);
    return writeLine(QJsonDocument(header).toJson(QJsonDocument::Compact));
}

bool UndoJournalWriter::openForAppend(const QString &path)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        m_error = QStringLiteral("cannot append to the undo journal %1: %2").arg(path, m_file.errorString());
        return false;
    }
    return true;
}

bool UndoJournalWriter::writeLine(const QByteArray &line)
{
    // After one failure the journal takes nothing more: a later line would follow a gap.
    if (!m_file.isOpen() || failed())
        return false;
    const qint64 start = m_file.size();
    const QByteArray bytes = line + '\n';
    qint64 done = m_file.write(bytes);
    if (done >= 0 && done < bytes.size()) {
        // A short write gives no reason; writing the rest either finishes the line or
        // fails with the reason (a full disk, say) for the message.
        const qint64 more = m_file.write(bytes.constData() + done, bytes.size() - done);
        if (more > 0)
            done += more;
    }
    if (done != bytes.size() || !m_file.flush()) {
        m_error = QStringLiteral("cannot write the undo journal %1: %2").arg(m_file.fileName(), m_file.errorString());
        // Cut a half-written line off again, so the journal stays readable up to here.
        m_file.resize(start);
        return false;
    }
    return true;
}

bool UndoJournalWriter::beforeWrite(int position, const QString &path, const TagRecord &oldRecord)
{
    QJsonObject o;
    o.insert(QLatin1String("type"), QLatin1String("before"));
    o.insert(QLatin1String("position"), position);
    InsertJsonPath(o, QStringLiteral("path"), path);
    putStamp(o, StampOf(path));
    o.insert(QLatin1String("old"), recordToJson(oldRecord));
    return writeLine(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void UndoJournalWriter::afterWrite(int position, const QString &path, bool written)
{
    QJsonObject o;
    o.insert(QLatin1String("type"), QLatin1String("after"));
    o.insert(QLatin1String("position"), position);
    o.insert(QLatin1String("written"), written);
    putStamp(o, StampOf(path));
    writeLine(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

bool UndoJournalWriter::undone(int position, const FileStamp &stamp)
{
    QJsonObject o;
    o.insert(QLatin1String("type"), QLatin1String("undone"));
    o.insert(QLatin1String("position"), position);
    putStamp(o, stamp);
    return writeLine(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// ---- reader ----

bool ParseUndoJournal(const QByteArray &bytes, UndoJournal &journal, QString &error)
{
    journal = UndoJournal();
    if (bytes.isEmpty()) {
        error = QStringLiteral("the undo journal is empty");
        return false;
    }
    if (!bytes.endsWith('\n')) {
        error = QStringLiteral("the undo journal is truncated (its last line is incomplete)");
        return false;
    }
    // Lines are taken one at a time: a damaged journal fails at its first bad line
    // without the whole file being cut up first.
    qsizetype at = 0;
    const auto nextLine = [&] {
        const qsizetype end = bytes.indexOf('\n', at);
        const QByteArray line = bytes.mid(at, end - at);
        at = end + 1;
        return line;
    };

    QJsonParseError pe{};
    const QJsonDocument head = QJsonDocument::fromJson(nextLine(), &pe);
    if (pe.error != QJsonParseError::NoError || !head.isObject()
        || head.object().value(QLatin1String("format")).toString() != QLatin1String(JournalFormatName)) {
        error = QStringLiteral("not an undo journal (the first line does not name the format)");
        return false;
    }
    const QJsonValue version = head.object().value(QLatin1String("version"));
    if (!version.isDouble() || version.toDouble() != JournalVersion) {
        error = QStringLiteral("undo journal version %1 is not supported (this program reads version %2)")
                    .arg(version.isDouble() ? QString::number(version.toDouble())
                                            : QStringLiteral("(none)"))
                    .arg(JournalVersion);
        return false;
    }

    QHash<int, int> entryOfPosition; // list position -> index in entries
    for (qint64 lineNo = 2; at < bytes.size(); ++lineNo) {
        const QJsonDocument doc = QJsonDocument::fromJson(nextLine(), &pe);
        if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
            error = lineError(lineNo, QStringLiteral("not a JSON object"));
            return false;
        }
        const QJsonObject o = doc.object();
        const QString type = o.value(QLatin1String("type")).toString();
        qint64 position = 0;
        if (!getInt(o, "position", 0, 32766, position)) {
            error = lineError(lineNo, QStringLiteral("missing or bad position"));
            return false;
        }
        FileStamp stamp;
        if (!getStamp(o, stamp)) {
            error = lineError(lineNo, QStringLiteral("missing or bad size or modification time"));
            return false;
        }
        if (type == QLatin1String("before")) {
            JournalEntry e;
            e.position = int(position);
            e.path = JsonPath(o, QStringLiteral("path"));
            e.before = stamp;
            if (e.path.isEmpty() || entryOfPosition.contains(e.position)
                || !recordFromJson(o.value(QLatin1String("old")), e.old)) {
                error = lineError(lineNo, QStringLiteral("bad entry"));
                return false;
            }
            entryOfPosition.insert(e.position, int(journal.entries.size()));
            journal.stamps.append({int(journal.entries.size()), stamp});
            journal.lastStamp.insert(e.path, stamp);
            journal.unfinished.insert(e.path, int(journal.entries.size()));
            journal.entries.append(e);
        } else if (type == QLatin1String("after") || type == QLatin1String("undone")) {
            const auto it = entryOfPosition.constFind(int(position));
            if (it == entryOfPosition.constEnd()) {
                error = lineError(lineNo, QStringLiteral("refers to a file the journal does not hold"));
                return false;
            }
            JournalEntry &e = journal.entries[*it];
            if (type == QLatin1String("after")) {
                const QJsonValue written = o.value(QLatin1String("written"));
                if (e.finished || !written.isBool()) {
                    error = lineError(lineNo, QStringLiteral("bad entry"));
                    return false;
                }
                e.finished = true;
                e.written = written.toBool();
                e.after = stamp;
                journal.unfinished.remove(e.path);
            } else {
                e.undone = true;
            }
            journal.stamps.append({*it, stamp});
            journal.lastStamp.insert(e.path, stamp);
        } else {
            error = lineError(lineNo, QStringLiteral("unknown entry type"));
            return false;
        }
    }
    return true;
}

bool ReadUndoJournal(const QString &path, UndoJournal &journal, QString &error)
{
    QFile file;
    if (!IsRegularFile(path) || !OpenFile(file, path, QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the undo journal %1").arg(path);
        return false;
    }
    if (file.size() > MaxJournalBytes) {
        error = QStringLiteral("the undo journal %1 is too large to be one").arg(path);
        return false;
    }
    return ParseUndoJournal(file.readAll(), journal, error);
}

// ---- undo ----

namespace {

// One key per file on disk: a link and its target are the same file.
QString fileKey(const QString &path)
{
    const QString real = CanonicalPath(path);
    return real.isEmpty() ? path : real;
}

} // namespace

bool UndoFromJournal(const UndoJournal &journal, Progress &progress, QStringList &messages,
                     UndoJournalWriter *appendTo)
{
    const int count = static_cast<int>(journal.entries.size());
    progress.setBusy(true);
    progress.setCaption(QStringLiteral("Rolling Back Last Operation..."));
    progress.setRange(0, count == 0 ? 10.0 : double(count));
    progress.show();

    QList<QString> keys;
    keys.reserve(count);
    for (const JournalEntry &e : journal.entries)
        keys << fileKey(e.path);
    // The state the journal last recorded for each file.
    QHash<QString, FileStamp> expected;
    for (const auto &[index, stamp] : journal.stamps)
        expected.insert(keys.at(index), stamp);

    bool failed = false;
    QSet<QString> leftAlone;
    for (int i = count - 1; i >= 0; --i) {
        const JournalEntry &e = journal.entries.at(i);
        const QString &key = keys.at(i);
        progress.setValue(i + 1);
        const FileStamp now = StampOf(e.path);
        if (!e.finished) {
            // The run stopped inside this file: still as it was, or changed by the write.
            if (now == e.before)
                continue;
            if (e.undone && now != expected.value(key)) {
                messages << QStringLiteral("left alone (changed since the last undo): %1").arg(DisplayPath(e.path));
                leftAlone.insert(key);
                failed = true;
                continue;
            }
            messages << QStringLiteral("restoring (the run stopped while writing it): %1").arg(DisplayPath(e.path));
        } else if (!e.written && e.after == e.before) {
            continue; // the failed write did not change the file
        } else if (leftAlone.contains(key)) {
            failed = true;
            continue;
        } else if (now != expected.value(key)) {
            messages << QStringLiteral("left alone (changed since the run): %1").arg(DisplayPath(e.path));
            leftAlone.insert(key);
            failed = true;
            continue;
        }
        bool ok = SetFileAttributes(e.path, Attr::None);
        ok = WriteTagRecord(e.path, e.old) && ok;
        const FileStamp restored = StampOf(e.path);
        expected.insert(key, restored);
        if (!ok) {
            messages << QStringLiteral("could not restore the tags of %1").arg(DisplayPath(e.path));
            failed = true;
        }
        if (appendTo)
            appendTo->undone(e.position, restored);
    }
    progress.hide();
    progress.setBusy(false);
    return !failed;
}

} // namespace orv
