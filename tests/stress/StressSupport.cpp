/*
 * Helpers for the stress tests that compare MP3 files before and after a job. AudioOf finds the
 * span between a leading ID3v2 tag and a trailing 128-byte ID3v1 tag, and GrownFixture builds
 * larger test files by repeating that span. TagsOf flattens what the tag reader returns into one
 * text. Snapshot maps a folder's files by relative path, and Differences compares two such maps.
 */
#include "StressSupport.h"

#include "TestSupport.h"
#include "tags/TagAccess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace orv::stress {

QByteArray AudioOf(const QByteArray &mp3)
{
    qsizetype begin = 0;
    if (mp3.size() >= 10 && mp3.startsWith("ID3")) {
        const auto b = [&](int i) { return qsizetype(uchar(mp3.at(i)) & 0x7F); };
        // The ID3v2 size is syncsafe: only the low 7 bits of bytes 6 to 9 count. For example,
        // bytes 00 00 02 01 give 2<<7|1 = 257, so the audio begins at 267.
        begin = 10 + (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9));
        // Flag bit 0x10 in byte 5 means a 10-byte footer follows the tag body.
        if (uchar(mp3.at(5)) & 0x10)
            begin += 10; // footer
    }
    qsizetype end = mp3.size();
    // An ID3v1 tag is only cut off if it lies wholly after the ID3v2 tag.
    if (end - 128 >= begin && mp3.mid(end - 128, 3) == "TAG")
        end -= 128;
    // The result is empty when the tags cover every byte.
    return begin >= end ? QByteArray() : mp3.mid(begin, end - begin);
}

QByteArray GrownFixture(const QString &fixture, int repeats)
{
    const QByteArray bytes = test::readAll(test::fixturesDir() + QLatin1Char('/') + fixture);
    const QByteArray audio = AudioOf(bytes);
    // The audio is spliced in where it first appears, so the tag bytes on both sides stay as they
    // were.
    const qsizetype at = bytes.indexOf(audio);
    return bytes.left(at) + audio.repeated(repeats) + bytes.mid(at + audio.size());
}

QString TagsOf(const QString &path)
{
    TagRecord r;
    ClearTagRecord(r);
    if (!ReadTagRecord(path, r))
        return QStringLiteral("unreadable");
    QStringList parts;
    // The presence flag comes first, so a missing tag never compares equal to a tag with empty
    // fields.
    parts << QStringLiteral("v1=%1").arg(r.V1TAGEXIST);
    if (r.V1TAGEXIST)
        parts << r.v1title.trimmed() << r.v1Artist.trimmed() << r.v1Album.trimmed() << r.v1Year.trimmed()
              << r.v1Track.trimmed() << QString::number(r.v1Genre);
    parts << QStringLiteral("v2=%1").arg(r.V2TAGEXIST);
    if (r.V2TAGEXIST)
        parts << r.v2title.trimmed() << r.v2artist.trimmed() << r.v2album.trimmed() << r.v2year.trimmed()
              << r.v2track.trimmed() << r.v2genre.trimmed();
    return parts.join(QLatin1Char('|'));
}

QMap<QString, QByteArray> Snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).isSymLink())
            continue;
        // Keys are relative to the root, so snapshots of the same tree compare by name.
        files.insert(root.relativeFilePath(path), test::readAll(path));
    }
    return files;
}

QStringList Differences(const QMap<QString, QByteArray> &a, const QMap<QString, QByteArray> &b)
{
    QStringList out;
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        if (!b.contains(it.key()) || b.value(it.key()) != it.value())
            out << it.key();
    // A key missing from b is already reported by the first loop, so this loop adds only keys
    // found in b alone.
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        if (!a.contains(it.key()))
            out << it.key();
    return out;
}

QStringList StandardJob()
{
    return {QStringLiteral("--v1"), QStringLiteral("edit"), QStringLiteral("--v2"), QStringLiteral("edit"),
            QStringLiteral("--v1-title"), QStringLiteral("%filname"), QStringLiteral("--v2-title"),
            QStringLiteral("%filname"), QStringLiteral("--v1-artist"), QStringLiteral("%folsart"),
            QStringLiteral("--v2-artist"), QStringLiteral("%folsart"), QStringLiteral("--v1-album"),
            QStringLiteral("%folsalb"), QStringLiteral("--v2-album"), QStringLiteral("%folsalb"),
            QStringLiteral("--v1-track"), QStringLiteral("%posfol"), QStringLiteral("--v2-track"),
            QStringLiteral("%posfol"), QStringLiteral("--v1-year"), QStringLiteral("2026"),
            QStringLiteral("--v2-year"), QStringLiteral("2026"), QStringLiteral("--v1-genre"),
            QStringLiteral("Rock"), QStringLiteral("--v2-genre"), QStringLiteral("Rock")};
}

} // namespace orv::stress
