#pragma once

#include "tags/TagRecord.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace orv::stress {

// The MPEG part of an MP3 file's bytes: after an ID3v2 tag (header, body, footer) and
// before a trailing 128-byte ID3v1 tag. A tag write must leave it byte for byte.
QByteArray AudioOf(const QByteArray &mp3);

// A fixture with its audio repeated: the same tags around `repeats` copies of the
// fixture's audio frames (each copy is a valid run of MPEG frames).
QByteArray GrownFixture(const QString &fixture, int repeats);

// The tag fields a reader sees, as one comparable text ("unreadable" when the read fails).
QString TagsOf(const QString &path);

// Every file below a folder (relative path -> bytes); symbolic links are not followed.
QMap<QString, QByteArray> Snapshot(const QString &folder);

// The relative paths of files whose bytes differ between two snapshots, or that exist in
// only one of them.
QStringList Differences(const QMap<QString, QByteArray> &a, const QMap<QString, QByteArray> &b);

// The standard job as CLI options: title from the file name, artist and album from the
// folder name, track = position in folder, year, genre, both tag versions.
QStringList StandardJob();

} // namespace orv::stress
