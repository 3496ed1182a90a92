#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace orv {

class UndoJournalWriter;
struct UndoJournal;

// A loaded playlist written anew after renames: each entry that names a renamed file
// names its new path instead, written the way the entry was (relative to the playlist's
// folder or absolute, in the playlist's encoding); every other byte stays as it is.
//
// The new bytes, from the playlist's bytes and the renames (old path, as the playlist's
// entries give it, to new path). False with the reason when a new name cannot be written
// in a Windows-1252 playlist. changed: some entry names a renamed file.
bool RewrittenPlaylist(const QString &playlist, const QByteArray &bytes, const QHash<QString, QString> &newPathOf,
                       QByteArray &out, QString &error);

// Replaces the playlist's bytes, its old bytes recorded in the journal first (durably),
// through a new file renamed over it, so a kill leaves the old playlist or the new one.
bool ReplacePlaylist(const QString &playlist, const QByteArray &oldBytes, const QByteArray &newBytes,
                     UndoJournalWriter *journal, QString &error);

// Gives each playlist the journal's run rewrote its old bytes back, where it still holds
// the run's; one line in messages for each one left alone. False when one was.
bool UndoPlaylists(const UndoJournal &journal, QStringList &messages);

} // namespace orv
