#pragma once

#include "platform/Progress.h"
#include "platform/Prompts.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace orv {

// The job's files, in job order: full paths, appended at the end only, duplicates allowed.
// Positions in the job are 1-based; this list is 0-based, so position p is at(p - 1).
using FileList = QStringList;
// File-name patterns in wildcard notation ("*.mp3").
using PatternList = QStringList;

// The patterns the program starts with: "*.mp3".
inline PatternList StartupPatternList()
{
    return {QStringLiteral("*.mp3")};
}

// The list limit: every walk of the list counts with 16-bit signed integers.
constexpr int MaxListEntries = 32767;

void ClearList(QStringList &list);

// Paths are QStrings from DecodePath (platform/PathCodec.h); every call below hands them
// to the file system as their exact bytes.

// True for an existing file or folder that is not hidden (name starting with ".").
// Symbolic links count as what they point to; devices, pipes and sockets do not count.
// A path with wildcards ("*", "?") in its last name is true when any visible file or
// folder matches (case-insensitive). Never throws; failures (empty path, a NUL in it,
// wildcards in a folder name) are false.
bool FileExists(const QString &path);

// Path helpers. The separator is "/".
QString ExtensionOf(const QString &path); // from the last "." to the end, dot included; "" if none
QString FileNameOf(const QString &path);  // after the last "/"; the whole path if none
QString FolderOf(const QString &path);    // up to and including the last "/"; "" if none

// Appends the files of one folder that match one pattern (case-insensitive; hidden
// files and folders are left out), in the folder's reading order (natural name order).
void ScanFolder(const QString &folder, const QString &pattern, QStringList &target);

// How many files ScanFolder would append for this folder and pattern, without building,
// sorting or joining the listing: the same rules (hidden names left out, case-insensitive
// match, regular files and links to them). 0 for a folder that cannot be read.
int CountFolderMatches(const QString &folder, const QString &pattern);

struct FileCheckMemo;

// Appends the matching files of a folder and (recurse) of every folder below it:
// a folder's own files first, then each sub-folder's whole tree, in natural name order
// (see NaturalOrder.h). Hidden files are left out, hidden folders are walked. A folder
// that cannot be read is skipped silently with everything below it, and so is a file that
// cannot be examined (in a folder that can be listed but not entered): FileExists would
// be false for it, so the list, AllFilesExist and the run agree. Symbolic links are
// followed when they lead to a file or folder inside the chosen folder (resolved), and left
// out otherwise, so the walk never leaves it; a folder already walked (by any path) is not
// walked again, so link loops end. With a memo, what the walk saw of each folder is kept
// for the first check of the list (see AllFilesExist); the memo speaks of target as it
// is when the walk ends.
void ScanFolderTree(const QString &folder, const PatternList &patterns, QStringList &target,
                    bool recurse, FileCheckMemo *memo = nullptr);

// Appends the playlist's entries to target; true when at least one entry was appended.
// Lines end at CR, CR LF or a lone LF; the text is UTF-8 when valid (BOM skipped), else
// Windows-1252. An entry is a line that is not empty, does not start with "#" and whose
// lower-cased text contains a pattern without its "*"s (once per matching pattern); it is
// kept exactly as written, behind the playlist's folder unless it starts with "/". The
// entry's path has the line's exact bytes, so a Windows-1252 line names the file whose
// name has those bytes; when there is none, it names the file of the line's text (in
// UTF-8), as after a copy that converted the names but not the playlist.
// False without reading for anything but a regular file.
bool ReadPlaylist(const QString &playlistPath, const PatternList &patterns, QStringList &target);

// Keeps only the entries that exist (order kept); true when none was dropped.
bool CheckConsistency(QStringList &list, Progress &progress);

// What one check of a list saw of its long runs of entries in one folder, so that the
// next check of the same list reads again only the folders changed since. A folder's
// change time moves whenever an entry is created, removed or renamed in it (and when its
// own permissions change); a folder is taken as unchanged only when its device, inode,
// modification and change times are all as they were just before it was read, on a local
// file system known to keep those times, and when that reading came two seconds or more
// after its last change (so a change in the same clock tick or second cannot hide).
// Kept by whoever checks one list again and again (the wizard, on each page).
struct FileCheckMemo {
    struct FolderStamp {
        quint64 dev = 0, ino = 0;
        qint64 mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
        bool operator==(const FolderStamp &) const = default;
    };
    struct Run {
        qsizetype begin = 0, end = 0;
        FolderStamp stamp;
        bool trusted = false; // every entry found as a plain file, the stamp usable
    };
    QStringList list; // the list checked, shared: a list changed since no longer matches
    std::vector<Run> runs;
};

// True when every entry exists (true for an empty list); the list is not changed. With a
// memo, a long run of one folder's entries that all existed at the last check of this
// same list is taken as still there when its folder is unchanged since (one look at the
// folder); anything else is checked in full and the memo brought up to date.
bool AllFilesExist(const QStringList &list, Progress &progress, FileCheckMemo *memo = nullptr);

// The folder button after the folder was chosen: empties the list, walks the tree and
// says "Loaded N items..." or "No MP3 files found...". A tree of more matching files than
// the list can take is refused with a message naming the limit, and the list is left
// as it was. True when the list was filled (the caller enables Next). Sets the busy
// pointer (Progress::setBusy) around the walk and its message.
bool LoadFolder(const QString &folder, const PatternList &patterns, FileList &list, Prompts &prompts,
                Progress &progress, FileCheckMemo *memo = nullptr);

// The playlist loader: extension check, read, consistency check, messages.
// True when the list now holds the playlist (the caller enables Next). A playlist of more
// entries than the list can take is refused with a message naming the limit, the list
// left as it was.
bool LoadPlaylist(const QString &path, bool announce, const PatternList &patterns, FileList &list,
                  Prompts &prompts, Progress &progress);

// The texts the loaders show.
QString LoadedMessage(int count); // "Loaded N items for processing.    "

} // namespace orv
