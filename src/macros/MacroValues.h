#pragma once

#include "macros/RunContext.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace orv {

// Per-folder and per-file values of the file being processed (kept until recomputed).
struct MacroValues {
    QStringList FolderParts;  // exactly 9 after SplitFolderParts, innermost folder first
    int FolderFileCount = 0;  // "*.mp3" files in the file's folder on disk
    QString FileBaseName;
    qint64 FileSize = 0;      // 64-bit: a 32-bit size turns negative past 2 GiB
    QString FileArtist, FileAlbum, FileLabel;
    QString FolderArtist, FolderAlbum, FolderLabel;
};

// Per-folder values: call when the folder of context.CurrentFile differs from the
// previous file's (and for the first file), in this order.
void SplitFolderParts(const RunContext &context, MacroValues &values);
void CountFolderFiles(const RunContext &context, MacroValues &values);

// Per-file values: call for every file, in this order.
void UpdateFileBaseName(const RunContext &context, MacroValues &values);
void UpdateFileSize(const RunContext &context, MacroValues &values); // no regular file: kept
void SplitNames(MacroValues &values); // needs FileBaseName and FolderParts

// Both per-folder steps, and the three per-file steps, in their order.
void UpdateFolderValues(const RunContext &context, MacroValues &values);
void UpdateFileValues(const RunContext &context, MacroValues &values);

// "Artist - Album [Label]" cut into its parts (album keeps the blank after "-" unless
// a label follows).
struct NameParts {
    QString artist, album, label;
};
NameParts SplitName(const QString &source);

// How many entries from first on (0-based) share its folder, by exact comparison: the
// run that FolderPosition counts through.
int FolderRunLength(const QStringList &list, qsizetype first);

// The first run of ASCII digits in name, as written ("07" stays "07"); "" when none.
QString FirstNumber(const QString &name);
// The disc number a folder name gives: the word "CD", "Disc" or "Disk" (any case), then
// optional blanks, "_", "-" or ".", then digits that end the word ("CD 2", "Disc02",
// "Album [Disk 3]"). The number without leading zeros; "" when the name holds none.
QString DiscNumber(const QString &folderName);

// Decimal number, "0"-filled to the length of the reference's decimal text.
QString PadNumber(qint64 number, qint64 reference);
// "0 Bytes", "N Bytes" up to 16384, "N Kb" up to 16 MiB, "N Mb" above; grouped by QLocale().
QString FormatSize(qint64 size);

} // namespace orv
