#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace orv {

// The undo journals kept in one folder (the CLI's and the window's runs share it), so a
// run can be undone after the program that made it has ended.
struct JournalInfo {
    QString path;
    QDateTime when;  // when the run started (local time)
    QString source;  // the folder or playlist of the run; else the folder its files share
    int written = 0; // files the run wrote (or stopped in) that are not undone yet
    int stopped = 0; // of those, files the run stopped in (it was killed or cut off)
    int renamed = 0; // files the run renamed (or was about to) that have not their old names back
};

// $XDG_STATE_HOME/orvantis, or ~/.local/state/orvantis.
QString DefaultJournalFolder();

// A new, unused journal name in folder (made private to the user, 0700, when missing or
// when it is the user's own); empty with error when the folder cannot be made or belongs
// to another user.
QString NewJournalPath(const QString &folder, QString &error);

// Notes beside a journal what the run worked on (a folder or a playlist), for the list.
// Made like the journal: a new 0600 file, never through a link or over a file; false (with
// the reason in error, when given) otherwise.
bool WriteJournalSource(const QString &journalPath, const QString &source, QString *error = nullptr);

// Removes a journal that holds nothing to undo, with its note.
void RemoveJournal(const QString &journalPath);

// The journals in folder that still hold a written file not undone, newest first.
// Journals that cannot be read are left out.
QList<JournalInfo> ListJournals(const QString &folder);

// "2026-12-17 05:01  /music/Album  (12 files)": one line of a journal list ("; the run was
// stopped" inside the brackets when it was).
QString JournalLine(const JournalInfo &info);

} // namespace orv
