#include "filelist/FileList.h"

#include "filelist/NaturalOrder.h"
#include "filelist/Wildcard.h"
#include "platform/Codec.h"
#include "platform/PathCodec.h"
#include "platform/PathFile.h"

#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <utility>
#include <vector>

namespace orv {

namespace {

const QChar kSep = QLatin1Char('/');

// Far beyond any real playlist (32767 entries of a full-length path are 128 MiB): a
// larger file is not read into memory.
constexpr qint64 MaxPlaylistBytes = qint64(256) << 20;

QString withSeparator(const QString &folder)
{
    return folder.endsWith(kSep) ? folder : folder + kSep;
}

bool isHiddenName(const QString &name)
{
    return name.startsWith(QLatin1Char('.'));
}

// A path the file system cannot take as given: empty, or holding a NUL that the C
// calls would silently cut the path at.
bool malformed(const QString &path)
{
    return path.isEmpty() || path.contains(QChar(0));
}

bool hasWildcard(const QString &text)
{
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
}

// Regular files and folders are what a directory listing of "normal entries and folders"
// finds; devices, pipes and sockets play the part of system entries and are left out.
bool isListedType(mode_t mode)
{
    return S_ISREG(mode) || S_ISDIR(mode);
}

// From this many neighbouring entries of one folder on, the folder is read once rather
// than each file asked for: one reading of a folder of thousands of files costs a few
// per cent of asking for each of them, and the wizard checks the whole list on every page.
constexpr qsizetype ReadFolderFrom = 64;

using FolderStamp = FileCheckMemo::FolderStamp;

FolderStamp stampOf(const struct stat &st)
{
    FolderStamp stamp;
    stamp.dev = st.st_dev;
    stamp.ino = st.st_ino;
    stamp.mtimeSec = st.st_mtim.tv_sec;
    stamp.mtimeNsec = st.st_mtim.tv_nsec;
    stamp.ctimeSec = st.st_ctim.tv_sec;
    stamp.ctimeNsec = st.st_ctim.tv_nsec;
    return stamp;
}

// File systems on which a folder's times move on every change of its entries, on this
// machine's clock, kept to the second or finer: ext2/3/4, XFS, Btrfs, tmpfs, F2FS.
// Network and user-space file systems may show cached times, keep another machine's
// clock or not move them at all; FAT keeps two-second times; an overlay shows one
// layer's folder or another's. Their folders are read on every check.
bool keepsFolderTimes(int folderFd)
{
    struct statfs fs {};
    if (::fstatfs(folderFd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:     // ext2, ext3, ext4
    case 0x58465342UL: // XFS
    case 0x9123683EUL: // Btrfs
    case 0x01021994UL: // tmpfs
    case 0xF2F52010UL: // F2FS
        return true;
    default:
        return false;
    }
}

// A folder last changed this long before it was read is safe to vouch for by its times:
// a later change gets a later change time even where times are kept to the second and
// the kernel's clock for them lags the real one by a tick.
constexpr qint64 SettledNsec = 2'000'000'000;

bool settledBefore(const struct stat &st, const timespec &readAt)
{
    const qint64 changed = qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    const qint64 read = qint64(readAt.tv_sec) * 1'000'000'000 + readAt.tv_nsec;
    return changed < read - SettledNsec;
}

// Whether a later check may go by the stamp of this open folder (st, taken at readAt).
bool stampUsable(int folderFd, const struct stat &st, const timespec &readAt)
{
    return keepsFolderTimes(folderFd) && settledBefore(st, readAt);
}

// What a walk saw of a folder it read, for a later check of the files it listed there.
struct FolderSeen {
    FolderStamp stamp;
    bool usable = false;
    bool onlyPlainFiles = true; // no file was kept through a link or an unknown entry type
};

// One directory read once: the names of its regular files and of its sub-folders
// (symbolic links followed), hidden ones included, in the order the file system gives.
// Names are decoded with DecodePath, so each one gives its exact bytes back.
struct Listing {
    std::vector<QString> files;
    std::vector<QString> folders;
};

using FolderId = std::pair<dev_t, ino_t>;

// Which file names a listing keeps (the rest are not looked at further).
using NameFilter = bool (*)(const QString &name, const void *context);

bool anyName(const QString &, const void *)
{
    return true;
}

// Whether folder/name, with every link resolved, lies inside root (a real path ending in "/").
bool leadsInside(const QByteArray &folder, const char *name, const QByteArray &root)
{
    QByteArray path = folder;
    if (!path.endsWith('/'))
        path += '/';
    path += name;
    char *real = ::realpath(path.constData(), nullptr);
    if (!real)
        return false;
    QByteArray resolved(real);
    std::free(real);
    resolved += '/';
    return resolved.startsWith(root);
}

// False when the folder cannot be read, or when visited is given and already holds it:
// a folder reached a second time (through a symbolic link or a bind mount) is not read
// again, so its files are listed once and a link loop ends.
// A file is kept only when the filter takes its name and it can be examined: in a folder
// that can be listed but not entered, nothing later could open it, so the list, the
// existence checks and the run all leave such files out alike. Whether the folder can be
// entered is one question for all its files (a file's own bits do not matter to stat):
// the first regular file kept is examined, and when that is refused, none is kept.
// root, when given, is the real path of a walk's chosen folder ending in "/": an entry that
// is a symbolic link is kept only when what it leads to lies inside it, so a link to "/"
// or into another user's folder does not take the walk out of the folder it was given.
bool readListing(const QString &folder, Listing &out, std::set<FolderId> *visited = nullptr,
                 NameFilter keep = anyName, const void *context = nullptr, const QByteArray *root = nullptr,
                 FolderSeen *seen = nullptr)
{
    const QByteArray encoded = EncodePath(folder);
    timespec readAt {};
    ::clock_gettime(CLOCK_REALTIME, &readAt);
    DIR *dir = ::opendir(encoded.constData());
    if (!dir)
        return false;
    struct stat self {};
    if (::fstat(::dirfd(dir), &self) != 0) {
        ::closedir(dir);
        return false;
    }
    if (seen) {
        seen->stamp = stampOf(self);
        seen->usable = stampUsable(::dirfd(dir), self, readAt);
    }
    if (visited && !visited->insert({self.st_dev, self.st_ino}).second) {
        ::closedir(dir);
        return false;
    }
    enum class Entered { Unknown, Yes, No } entered = Entered::Unknown;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) { // a listing that breaks off counts as unreadable
                ::closedir(dir);
                return false;
            }
            break;
        }
        const char *raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0')))
            continue;
        const unsigned char type = entry->d_type;
        if (type != DT_REG && type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN)
            continue; // devices, pipes and sockets
        QString name = DecodePath(QByteArrayView(raw));
        if (type == DT_DIR) {
            out.folders.push_back(std::move(name));
            continue;
        }
        if (type == DT_REG) {
            if (!keep(name, context))
                continue;
            if (entered == Entered::Unknown) {
                struct stat target {};
                if (::fstatat(::dirfd(dir), raw, &target, 0) == 0)
                    entered = Entered::Yes;
                else if (errno == EACCES)
                    entered = Entered::No;
                else
                    continue; // gone since the listing: the next file tells
            }
            if (entered == Entered::Yes)
                out.files.push_back(std::move(name));
            continue;
        }
        // A link, or a name whose entry type does not say enough: ask what it leads to.
        struct stat target {};
        if (::fstatat(::dirfd(dir), raw, &target, 0) != 0)
            continue;
        if (root && (S_ISREG(target.st_mode) || S_ISDIR(target.st_mode)) && !leadsInside(encoded, raw, *root))
            continue;
        if (S_ISREG(target.st_mode)) {
            if (keep(name, context)) {
                out.files.push_back(std::move(name));
                if (seen)
                    seen->onlyPlainFiles = false;
            }
        } else if (S_ISDIR(target.st_mode)) {
            out.folders.push_back(std::move(name));
        }
    }
    ::closedir(dir);
    return true;
}

// The file names a walk keeps: visible ones that match one of the patterns.
struct PatternFilter {
    std::vector<Wildcard> wildcards;
    explicit PatternFilter(const PatternList &patterns)
    {
        for (const QString &pattern : patterns)
            wildcards.emplace_back(pattern);
    }
    static bool keeps(const QString &name, const void *context)
    {
        if (isHiddenName(name))
            return false;
        const auto *self = static_cast<const PatternFilter *>(context);
        return std::any_of(self->wildcards.begin(), self->wildcards.end(),
                           [&](const Wildcard &w) { return w.matches(name); });
    }
};

void appendMatches(const QString &folderWithSep, const std::vector<QString> &names,
                   const QString &pattern, QStringList &target)
{
    const Wildcard wildcard(pattern);
    std::vector<QString> matching;
    for (const QString &name : names) {
        if (!isHiddenName(name) && wildcard.matches(name))
            matching.push_back(name);
    }
    SortNatural(matching);
    for (const QString &name : matching) {
        // Sized exactly: "a + b" would leave room to grow in every one of thousands of paths.
        QString path;
        path.reserve(folderWithSep.size() + name.size());
        path.append(folderWithSep).append(name);
        target.append(std::move(path));
    }
}

void walk(const QString &folder, const PatternList &patterns, const PatternFilter &filter,
          QStringList &target, bool recurse, std::set<FolderId> &visited, const QByteArray &root,
          std::vector<FileCheckMemo::Run> *runs)
{
    const QString f = withSeparator(folder);
    Listing listing;
    FolderSeen seen;
    if (!readListing(f, listing, &visited, PatternFilter::keeps, &filter, &root, runs ? &seen : nullptr))
        return; // unreadable or walked already: skipped with everything below it
    const qsizetype begin = target.size();
    for (const QString &pattern : patterns)
        appendMatches(f, listing.files, pattern, target);
    // The files just listed were there when the folder was read: a check of the list can
    // go by the folder's times from the start, as after a reading of its own.
    if (runs && target.size() - begin >= ReadFolderFrom) {
        FileCheckMemo::Run run;
        run.begin = begin;
        run.end = target.size();
        run.stamp = seen.stamp;
        run.trusted = seen.usable && seen.onlyPlainFiles && f.startsWith(kSep)
            && std::none_of(target.cbegin() + begin, target.cend(),
                            [&](const QString &path) { return hasWildcard(path.mid(f.size())); });
        runs->push_back(run);
    }
    if (!recurse)
        return;
    SortNatural(listing.folders);
    for (const QString &name : listing.folders)
        walk(f + name, patterns, filter, target, recurse, visited, root, runs);
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("device");
    return QStringLiteral("special file");
}

QString tooManyFilesMessage(qsizetype count)
{
    return QStringLiteral("This folder holds %1 MP3 files, more than the %2 that one job can take.    ")
        .arg(count)
        .arg(MaxListEntries);
}

QString tooManyEntriesMessage(qsizetype count)
{
    return QStringLiteral("This playlist holds %1 items, more than the %2 that one job can take.    ")
        .arg(count)
        .arg(MaxListEntries);
}

} // namespace

void ClearList(QStringList &list)
{
    list.clear();
}

bool FileExists(const QString &path)
{
    if (malformed(path))
        return false;
    QString name = FileNameOf(path);
    QString folder = FolderOf(path);
    if (hasWildcard(name)) {
        if (hasWildcard(folder))
            return false; // wildcards only work in the last part of a path
        Listing listing;
        const PatternFilter filter(PatternList{name});
        if (!readListing(folder.isEmpty() ? QStringLiteral("./") : folder, listing, nullptr,
                         PatternFilter::keeps, &filter))
            return false;
        const Wildcard wildcard(name);
        const auto visibleMatch = [&](const QString &n) { return !isHiddenName(n) && wildcard.matches(n); };
        return std::any_of(listing.files.begin(), listing.files.end(), visibleMatch)
            || std::any_of(listing.folders.begin(), listing.folders.end(), visibleMatch);
    }
    // "dir/" names the folder itself.
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(kSep))
        trimmed.chop(1);
    if (trimmed != QString(kSep) && isHiddenName(FileNameOf(trimmed)))
        return false;
    struct stat st {};
    if (::stat(EncodePath(trimmed).constData(), &st) != 0)
        return false;
    return isListedType(st.st_mode);
}

QString ExtensionOf(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot);
}

QString FileNameOf(const QString &path)
{
    const qsizetype sep = path.lastIndexOf(kSep);
    return sep < 0 ? path : path.mid(sep + 1);
}

QString FolderOf(const QString &path)
{
    const qsizetype sep = path.lastIndexOf(kSep);
    return sep < 0 ? QString() : path.left(sep + 1);
}

void ScanFolder(const QString &folder, const QString &pattern, QStringList &target)
{
    const QString f = withSeparator(folder);
    Listing listing;
    const PatternFilter filter(PatternList{pattern});
    if (!readListing(f, listing, nullptr, PatternFilter::keeps, &filter))
        return;
    appendMatches(f, listing.files, pattern, target);
}

int CountFolderMatches(const QString &folder, const QString &pattern)
{
    DIR *dir = ::opendir(EncodePath(withSeparator(folder)).constData());
    if (!dir)
        return 0;
    const Wildcard wildcard(pattern);
    int count = 0;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) // a listing that breaks off lists nothing, as in readListing
                count = 0;
            break;
        }
        const char *raw = entry->d_name;
        if (raw[0] == '.') // hidden, and "." and ".."
            continue;
        bool isFile = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat target {};
            isFile = ::fstatat(::dirfd(dir), raw, &target, 0) == 0 && S_ISREG(target.st_mode);
        }
        if (isFile && wildcard.matches(DecodePath(QByteArrayView(raw))))
            ++count;
    }
    ::closedir(dir);
    return count;
}

void ScanFolderTree(const QString &folder, const PatternList &patterns, QStringList &target,
                    bool recurse, FileCheckMemo *memo)
{
    if (memo) {
        memo->list.clear();
        memo->runs.clear();
    }
    if (malformed(folder))
        return;
    // The chosen folder may itself be reached through links; what it resolves to is the
    // boundary of the walk.
    char *real = ::realpath(EncodePath(folder).constData(), nullptr);
    if (!real)
        return;
    QByteArray root(real);
    std::free(real);
    if (!root.endsWith('/'))
        root += '/';
    std::set<FolderId> visited;
    const PatternFilter filter(patterns);
    std::vector<FileCheckMemo::Run> runs;
    walk(folder, patterns, filter, target, recurse, visited, root, memo ? &runs : nullptr);
    if (memo) {
        memo->list = target;
        memo->runs = std::move(runs);
    }
}

bool ReadPlaylist(const QString &playlistPath, const PatternList &patterns, QStringList &target)
{
    if (malformed(playlistPath))
        return false;
    QByteArray bytes;
    if (!ReadWholeFile(playlistPath, bytes, MaxPlaylistBytes))
        return false;
    // The mark goes in any case: a marked file with a stray non-UTF-8 byte is read as
    // Windows-1252, and the mark must not end up in front of its first entry.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const bool utf8 = !HasRawBytes(DecodePath(bytes));

    QStringList needles;
    for (const QString &pattern : patterns)
        needles << QString(pattern).remove(QLatin1Char('*'));

    const QString folder = FolderOf(playlistPath);
    bool appended = false;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    while (start < size) {
        // A line ends at CR, CR LF or a lone LF; the last line needs no end. Both are
        // the same single bytes in UTF-8 and in Windows-1252, so lines are cut as bytes.
        qsizetype end = start;
        while (end < size && bytes.at(end) != '\r' && bytes.at(end) != '\n')
            ++end;
        const QByteArray lineBytes = bytes.mid(start, end - start);
        start = end;
        if (start < size && bytes.at(start) == '\r') {
            ++start;
            if (start < size && bytes.at(start) == '\n')
                ++start;
        } else if (start < size) {
            ++start; // a lone LF
        }

        if (lineBytes.isEmpty() || lineBytes.startsWith('#'))
            continue;
        // The line's text decides whether it is an entry; the entry names the file whose
        // name has the line's exact bytes. In a Windows-1252 playlist a line that names no
        // such file names the file of the line's text instead (the names were converted
        // to UTF-8 when the files were copied, the playlist was not).
        const QString text = utf8 ? QString::fromUtf8(lineBytes) : FromWindows1252(lineBytes);
        const QString lower = text.toLower();
        const auto matches = std::count_if(needles.begin(), needles.end(),
                                           [&](const QString &needle) { return lower.contains(needle); });
        if (matches == 0)
            continue;
        const auto located = [&](const QString &line) {
            return line.startsWith(kSep) ? line : folder + line;
        };
        QString entry = located(utf8 ? text : DecodePath(lineBytes));
        if (!utf8 && HasRawBytes(entry) && !FileExists(entry))
            entry = located(text);
        for (qsizetype n = 0; n < matches; ++n)
            target.append(entry);
        appended = true;
    }
    return appended;
}

bool CheckConsistency(QStringList &list, Progress &progress)
{
    progress.setBusy(true);
    progress.repaintMain();
    progress.setCaption(QStringLiteral("Checking Consistency..."));
    progress.setRange(0, static_cast<double>(list.size()));
    progress.show();
    QStringList kept;
    kept.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        progress.setValue(static_cast<double>(i + 1));
        if (FileExists(list.at(i)))
            kept.append(list.at(i));
    }
    const bool result = kept.size() == list.size();
    ClearList(list);
    list.append(kept);
    progress.hide();
    progress.setBusy(false);
    return result;
}

namespace {


bool inFolder(const QString &path, const QString &folder)
{
    return path.size() > folder.size() && path.startsWith(folder) && path.indexOf(kSep, folder.size()) < 0;
}

// The names of the plain files of a folder whose files can be examined (a folder that
// can be listed but not entered shows names whose files cannot be opened); false where
// the folder cannot be read so. Gives the folder's stamp as it was before the reading,
// and whether a later check may go by it.
bool readPlainFileNames(const QString &folder, QSet<QString> &names, FolderStamp &stamp, bool &usable)
{
    usable = false;
    timespec readAt {};
    ::clock_gettime(CLOCK_REALTIME, &readAt);
    const int fd = ::open(EncodePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        stamp = stampOf(st);
        usable = stampUsable(fd, st, readAt);
    }
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool entered = false;
    bool ok = true;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            ok = errno == 0;
            break;
        }
        if (entry->d_type != DT_REG)
            continue;
        if (!entered) {
            struct stat target {};
            if (::fstatat(::dirfd(dir), entry->d_name, &target, 0) != 0) {
                ok = false;
                break;
            }
            entered = true;
        }
        names.insert(DecodePath(QByteArrayView(entry->d_name)));
    }
    ::closedir(dir);
    return ok;
}

bool folderUnchanged(const QString &folder, const FolderStamp &stamp)
{
    struct stat st {};
    return ::stat(EncodePath(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) && stampOf(st) == stamp;
}

} // namespace

bool AllFilesExist(const QStringList &list, Progress &progress, FileCheckMemo *memo)
{
    progress.setBusy(true);
    // The memo speaks of the very list it checked: shared with it and changed by neither.
    const bool sameList = memo && memo->list.size() == list.size() && memo->list.constData() == list.constData();
    std::vector<FileCheckMemo::Run> runs;
    size_t known = 0; // the memo's next run
    bool result = true; // no early exit: every entry is looked at
    qsizetype i = 0;
    while (i < list.size()) {
        const QString folder = FolderOf(list.at(i));
        qsizetype end = i + 1;
        if (folder.startsWith(kSep)) {
            while (end < list.size() && inFolder(list.at(end), folder))
                ++end;
        }
        const bool longRun = end - i >= ReadFolderFrom;
        if (longRun && sameList) {
            while (known < memo->runs.size() && memo->runs[known].begin < i)
                ++known;
            if (known < memo->runs.size()) {
                const FileCheckMemo::Run &run = memo->runs[known];
                if (run.begin == i && run.end == end && run.trusted && folderUnchanged(folder, run.stamp)) {
                    runs.push_back(run);
                    i = end;
                    continue;
                }
            }
        }
        QSet<QString> names;
        if (longRun)
            names.reserve(end - i);
        FileCheckMemo::Run run;
        run.begin = i;
        run.end = end;
        bool usable = false;
        const bool read = longRun && readPlainFileNames(folder, names, run.stamp, usable);
        bool allPlain = read;
        for (; i < end; ++i) {
            const QString &entry = list.at(i);
            // A name the reading shows as a plain file exists; anything else (gone, a
            // folder, a link, hidden, a wildcard) is asked for as FileExists decides it.
            // The name is looked up in place, without a copy.
            const QString name = read ? QString::fromRawData(entry.constData() + folder.size(), entry.size() - folder.size())
                                      : QString();
            const bool plain = read && !isHiddenName(name) && !hasWildcard(name) && !malformed(entry)
                && names.contains(name);
            if (!plain) {
                allPlain = false;
                if (!FileExists(entry))
                    result = false;
            }
        }
        // A link, a folder or a wildcard among them can change without the folder
        // changing: such a run is checked in full every time.
        run.trusted = allPlain && usable;
        if (memo && longRun)
            runs.push_back(run);
    }
    if (memo) {
        memo->list = list;
        memo->runs = std::move(runs);
    }
    progress.setBusy(false);
    return result;
}

bool LoadFolder(const QString &folder, const PatternList &patterns, FileList &list, Prompts &prompts,
                Progress &progress, FileCheckMemo *memo)
{
    progress.setBusy(true);
    QStringList found;
    ScanFolderTree(folder, patterns, found, true, memo);
    bool filled = false;
    if (found.size() > MaxListEntries) {
        // Never drop files silently: the whole folder is refused and the list kept.
        prompts.message(tooManyFilesMessage(found.size()), MessageIcon::Critical, MessageButtons::Ok);
    } else {
        ClearList(list);
        list = std::move(found);
        if (!list.isEmpty()) {
            filled = true;
            prompts.message(LoadedMessage(static_cast<int>(list.size())), MessageIcon::Information,
                            MessageButtons::Ok);
        } else {
            prompts.message(QStringLiteral("No MP3 files found in this folder.    "), MessageIcon::Critical,
                            MessageButtons::Ok);
        }
    }
    progress.setBusy(false);
    return filled;
}

bool LoadPlaylist(const QString &path, bool announce, const PatternList &patterns, FileList &list,
                  Prompts &prompts, Progress &progress)
{
    if (path.isEmpty())
        return false;
    const QString extension = ExtensionOf(path).toLower();
    if (extension != QLatin1String(".m3u") && extension != QLatin1String(".m3u8")) {
        prompts.message(QStringLiteral("This is not an M3U file.    "), MessageIcon::Critical, MessageButtons::Ok);
        return false;
    }
    // A pipe would never end (or never start), a device is no playlist, a folder has no
    // lines: said as such, and the list is left as it was.
    struct stat st {};
    if (StatPath(path, st) && !S_ISREG(st.st_mode)) {
        prompts.message(QStringLiteral("This is not a playlist file (it is a %1).    ").arg(kindOf(st.st_mode)),
                        MessageIcon::Critical, MessageButtons::Ok);
        return false;
    }
    QStringList entries;
    const bool read = ReadPlaylist(path, patterns, entries);
    if (read && entries.size() > MaxListEntries) {
        prompts.message(tooManyEntriesMessage(entries.size()), MessageIcon::Critical, MessageButtons::Ok);
        return false;
    }
    ClearList(list);
    list.append(entries);
    if (!read) {
        prompts.message(QStringLiteral("Could not open the file or file is empty.    "), MessageIcon::Critical,
                        MessageButtons::Ok);
        return false;
    }
    if (!CheckConsistency(list, progress)) {
        prompts.message(QStringLiteral("Not all items in this playlist are pointed to correctly.\r\n"
                                       "This M3U file requires fixing or re-editing."),
                        MessageIcon::Critical, MessageButtons::Ok);
        ClearList(list);
        return false;
    }
    if (announce)
        prompts.message(LoadedMessage(static_cast<int>(list.size())), MessageIcon::Information, MessageButtons::Ok);
    return true;
}

QString LoadedMessage(int count)
{
    return QStringLiteral("Loaded %1 items for processing.    ").arg(count);
}

} // namespace orv
