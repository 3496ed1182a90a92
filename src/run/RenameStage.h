#pragma once

#include "platform/Progress.h"
#include "rename/RenamePlan.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace orv {

class UndoJournalWriter;
struct UndoJournal;

// Renames after the tags are written. Every folder to make and every step is recorded in
// the journal, and the lines made durable, before anything moves; each step is one
// rename(2) that never takes a name that exists (RENAME_NOREPLACE), or one exchange of
// two names (RENAME_EXCHANGE), so a kill leaves every file whole under one name, and
// undo finds it by its identity (device and inode) under the names the journal lists.
struct RenameOutcome {
    int renamed = 0;  // files under their new name
    int recorded = 0; // journal lines of renames and folders
    QList<QPair<QString, QString>> failures; // file and reason
};
RenameOutcome RunRenames(const RenamePlan &plan, UndoJournalWriter *journal);

// Moves the files of the journal's renames back, last first, each only where the file
// the run moved is found under its new name and its old name is free; then points the
// journal's tag entries at the name each file has now, so its tags are put back where it
// is. appendTo, when given, receives an "unmoved" line per file moved back. False when a
// file could not be moved back (a line per file in messages).
bool UndoRenames(UndoJournal &journal, QStringList &messages, UndoJournalWriter *appendTo, int *movedBack = nullptr);

// Removes the folders the journal's run made, deepest first, where they are empty.
void RemoveRunFolders(const UndoJournal &journal, QStringList &messages);

} // namespace orv
