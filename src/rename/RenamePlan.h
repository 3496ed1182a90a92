#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace orv {

// One file's new name as the template gave it.
struct RenameTarget {
    int position = 0;  // 0-based list position
    QString from;      // the file's path as listed
    QString root;      // the folder the new name is relative to
    QString relative;  // the new path below root; empty when there is none (see note)
    QString note;      // why the file gets no new name (its tags could not be read, ...)
    QString to() const { return relative.isEmpty() ? QString() : root + QLatin1Char('/') + relative; }
};

// One step of the renames, in the order they are done.
struct RenameStep {
    enum Kind { Move, Swap } kind = Move; // Swap: from and to change places in one step
    int position = 0;
    QString origin; // where the file moved was at the start
    QString from;
    QString to;
    QString root; // the folder of the new names: no symbolic link is followed below it
    int otherPosition = -1; // Swap: the file at to
    QString otherOrigin;
};

// The renames of a job, checked before anything moves.
struct RenamePlan {
    QList<RenameTarget> targets;
    // Collisions and refusals, each naming its files: any stops the renames.
    QStringList problems;
    // The folders to make, parents first.
    QStringList newFolders;
    // The steps: chains in an order that frees each name before it is taken, two files
    // that take each other's names in one swap, longer circles through a temporary name.
    QList<RenameStep> steps;
    int moving = 0; // files whose name changes
    bool ok() const { return problems.isEmpty(); }
};

// Checks the targets against each other and the file system, and orders the steps.
// Problems: two files to one name (or to names that differ only in case, one name on
// FAT, NTFS and SMB shares), a name that exists and is no file of the job, a file listed
// twice with two new names, a folder of the new path that is a file or a symbolic link,
// a new path outside its root. tempTag makes the temporary names unique to this run.
RenamePlan PlanRenames(const QList<RenameTarget> &targets, const QString &tempTag);

} // namespace orv
