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
    int written = 0; // files the run wrote that are not undone yet
};

// $XDG_STATE_HOME/orvantis, or ~/.local/state/orvantis.
QString DefaultJournalFolder();

// A new, unused journal name in folder (created when missing); empty with error when the
// folder cannot be made.
QString NewJournalPath(const QString &folder, QString &error);

// Notes beside a journal what the run worked on (a folder or a playlist), for the list.
bool WriteJournalSource(const QString &journalPath, const QString &source);

// Removes a journal that holds nothing to undo, with its note.
void RemoveJournal(const QString &journalPath);

// The journals in folder that still hold a written file not undone, newest first.
// Journals that cannot be read are left out.
QList<JournalInfo> ListJournals(const QString &folder);

// "2026-12-17 05:01  /music/Album  (12 files)": one line of a journal list.
QString JournalLine(const JournalInfo &info);

} // namespace orv
