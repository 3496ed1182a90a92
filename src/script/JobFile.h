#pragma once

// A job file (*.ovj): the job's settings as UTF-8 JSON, so that every character of a
// template survives, with a version number so that a later program can add settings
// and an older one refuses what it cannot read rather than guessing. This unit owns the
// envelope ("format", "version") and the file; run/JobOptions converts the settings.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace orv {

struct JobFile {
    // The newest version this program reads. It writes the oldest that holds the job:
    // 1, or 2 for a job with name patterns, which a reader of version 1 would run without
    // them (writing "%{title}" as text) instead of refusing.
    static constexpr int Version = 2;
    static constexpr qint64 MaxSize = 1 << 20; // far above any job; a bigger file is no job
    static const QLatin1StringView Format;    // the "format" value: "orvantis-job"
    static const QLatin1StringView Suffix;    // "ovj"
};

// Whether bytes read from the start of a file are a job file rather than a script
// record (*.ovs, a fixed binary record): a job file starts with "{", after an optional
// byte-order mark and blanks.
bool LooksLikeJobFile(const QByteArray &head);
// Whether a path names a job file by its extension (".ovj", any case): what a save writes.
bool IsJobFileName(const QString &path);

// The file's whole JSON object, or a message saying what is wrong with it (named after
// the file): not a regular file, unreadable, not UTF-8, not JSON, not a job file, or a
// version newer than this program reads.
struct JobFileRead {
    bool ok = false;
    QJsonObject job;
    QString error;
};
JobFileRead ReadJobFile(const QString &path);
JobFileRead DecodeJobFile(const QByteArray &bytes);

// The settings with "format" and "version" added, as indented UTF-8 JSON.
QByteArray EncodeJobFile(const QJsonObject &settings, int version = 1);
// Writes that to path. False on any failure, with the system's reason in error.
bool WriteJobFile(const QString &path, const QJsonObject &settings, QString *error = nullptr, int version = 1);

} // namespace orv
