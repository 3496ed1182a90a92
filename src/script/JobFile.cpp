/*
 * Reads and writes job files: JSON objects that carry a "format" marker and a whole-number
 * "version" beside the settings. ReadJobFile checks the path and size, then hands the bytes to
 * DecodeJobFile, which drops an optional byte-order mark, requires UTF-8, parses, and checks the
 * envelope in that order, stopping at the first failure with ok false and a message. On success
 * the whole object, envelope included, is returned. WriteJobFile writes what EncodeJobFile builds
 * by adding the envelope to the settings.
 */
#include "script/JobFile.h"

#include "platform/PathFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>

namespace orv {

const QLatin1StringView JobFile::Format("orvantis-job");
const QLatin1StringView JobFile::Suffix("ovj");

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");

} // namespace

bool LooksLikeJobFile(const QByteArray &head)
{
    // Skips the UTF-8 byte-order mark and then blanks, so a head of the mark, two spaces and "{"
    // passes. An empty or all-blank head gives false.
    qsizetype at = head.startsWith(Utf8Bom) ? Utf8Bom.size() : 0;
    while (at < head.size() && (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n'))
        ++at;
    return at < head.size() && head[at] == '{';
}

bool IsJobFileName(const QString &path)
{
    return path.endsWith(QLatin1Char('.') + JobFile::Suffix, Qt::CaseInsensitive);
}

JobFileRead DecodeJobFile(const QByteArray &bytes)
{
    JobFileRead result;
    QByteArray text = bytes.startsWith(Utf8Bom) ? bytes.mid(Utf8Bom.size()) : bytes;
    // The parser would take some byte sequences that are not UTF-8; a job file is UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(utf8(text));
    // Only the decoder's error flag is used; the decoded text is thrown away and the parser reads
    // the original bytes.
    if (utf8.hasError()) {
        result.error = QStringLiteral("not UTF-8 text");
        return result;
    }
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parse);
    if (parse.error != QJsonParseError::NoError) {
        // The parser's offset counts from 0 in the bytes after any byte-order mark, so a fault at
        // the first byte reads "at byte 1".
        result.error = QStringLiteral("not valid JSON (%1 at byte %2)").arg(parse.errorString()).arg(parse.offset + 1);
        return result;
    }
    if (!document.isObject()) {
        result.error = QStringLiteral("not a job file (the JSON is not an object)");
        return result;
    }
    const QJsonObject job = document.object();
    // A missing or non-string "format" reads as an empty string and fails here like a wrong one.
    if (job.value(QStringLiteral("format")).toString() != JobFile::Format) {
        result.error = QStringLiteral("not a job file (\"format\" is not \"%1\")").arg(JobFile::Format);
        return result;
    }
    const QJsonValue version = job.value(QStringLiteral("version"));
    const double number = version.toDouble(-1);
    // A string "2" is not a double, a missing version reads as -1, and 2.5 fails the whole-number
    // test because qint64(2.5) is 2.
    if (!version.isDouble() || number < 1 || number != double(qint64(number))) {
        result.error = QStringLiteral("\"version\" must be a whole number from 1 on");
        return result;
    }
    // With Version 2, files of version 1 or 2 are accepted and version 3 gets this message.
    if (number > JobFile::Version) {
        result.error = QStringLiteral("written by a newer version of the program (job file version %1; this one "
                                      "reads version %2 and older)")
                           .arg(qint64(number))
                           .arg(JobFile::Version);
        return result;
    }
    result.ok = true;
    result.job = job;
    return result;
}

JobFileRead ReadJobFile(const QString &path)
{
    JobFileRead result;
    QByteArray bytes;
    if (path.isEmpty() || !IsRegularFile(path)) {
        result.error = QStringLiteral("no such file");
        return result;
    }
    // A failed read and a file over MaxSize (1 MiB) get the same message.
    if (!ReadWholeFile(path, bytes, JobFile::MaxSize)) {
        result.error = QStringLiteral("the file cannot be read, or is larger than any job file");
        return result;
    }
    return DecodeJobFile(bytes);
}

QByteArray EncodeJobFile(const QJsonObject &settings, int version)
{
    // The envelope keys overwrite any "format" or "version" already in the settings. The version
    // is written as given, without a check against JobFile::Version.
    QJsonObject job = settings;
    job.insert(QStringLiteral("format"), QString(JobFile::Format));
    job.insert(QStringLiteral("version"), version);
    return QJsonDocument(job).toJson(QJsonDocument::Indented);
}

bool WriteJobFile(const QString &path, const QJsonObject &settings, QString *error, int version)
{
    // An empty path or a folder is refused before any open, with its own message; error may be
    // null throughout.
    if (path.isEmpty() || IsFolder(path)) {
        if (error)
            *error = QStringLiteral("a folder has that name");
        return false;
    }
    const QByteArray bytes = EncodeJobFile(settings, version);
    QFile file;
    if (!OpenFile(file, path, QIODevice::WriteOnly | QIODevice::Truncate, error))
        return false;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Closing can still fail while writing out buffered data, so the file's error is checked after
    // close.
    file.close();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace orv
