#include "run/JournalSeal.h"

#include "platform/PathCodec.h"
#include "run/JournalIndex.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

constexpr qsizetype KeyBytes = 32;
const QByteArray CheckKey = QByteArrayLiteral(",\"mac\":\"");
constexpr qsizetype CheckDigits = 64;

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString keyPath()
{
    return DefaultJournalFolder() + QStringLiteral("/journal.key");
}

// Reads the key; empty when it is missing (missing set) or not fit to be one.
QByteArray readKey(const QByteArray &path, QString *error, bool *missing = nullptr)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (missing)
        *missing = fd < 0 && errno == ENOENT;
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("cannot read the journal key %1: %2").arg(DecodePath(path), errnoText());
        return {};
    }
    struct stat st {};
    QByteArray key(KeyBytes, '\0');
    const bool fit = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 077) == 0 && st.st_size == KeyBytes && ::read(fd, key.data(), KeyBytes) == KeyBytes;
    ::close(fd);
    if (!fit) {
        if (error)
            *error = QStringLiteral("the journal key %1 is not a private 32-byte file of this user").arg(DecodePath(path));
        return {};
    }
    return key;
}

} // namespace

bool EnsurePrivateFolder(const QString &folder, QString &error)
{
    const QByteArray native = EncodePath(folder);
    const QString parent = QFileInfo(folder).absolutePath();
    // The folders above are the user's (the state folder itself among them): made when
    // missing, never changed.
    if (!QDir().mkpath(parent)) {
        error = QStringLiteral("cannot create the folder %1").arg(parent);
        return false;
    }
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        error = QStringLiteral("cannot create the folder %1: %2").arg(folder, errnoText());
        return false;
    }
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = QStringLiteral("%1 is not a folder").arg(folder);
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        error = QStringLiteral("the folder %1 belongs to another user (uid %2); undo journals are kept only in a "
                               "folder of your own")
                    .arg(folder)
                    .arg(st.st_uid);
        return false;
    }
    // Journals hold the tags they replaced (comments, pictures, private frames): nobody else
    // reads them. A folder of ours made open by an older version is closed now.
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), st.st_mode & 0700) != 0) {
        error = QStringLiteral("cannot make the folder %1 private: %2").arg(folder, errnoText());
        return false;
    }
    return true;
}

QByteArray UserJournalKey(bool create, QString *error)
{
    const QByteArray path = EncodePath(keyPath());
    QString why;
    bool missing = false;
    QByteArray key = readKey(path, &why, &missing);
    if (!key.isEmpty() || !create || !missing) {
        if (error && key.isEmpty())
            *error = why;
        return key;
    }
    if (!EnsurePrivateFolder(DefaultJournalFolder(), why)) {
        if (error)
            *error = why;
        return {};
    }
    // Written whole under a temporary name, then linked into place: two programs starting
    // at once agree on one key, and nobody ever reads half of one.
    QByteArray temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("cannot create the journal key %1: %2").arg(DecodePath(path), errnoText());
        return {};
    }
    key.resize(KeyBytes);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(key.data()),
                                         reinterpret_cast<quint32 *>(key.data() + KeyBytes));
    const bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, key.constData(), KeyBytes) == KeyBytes
        && ::fsync(fd) == 0;
    ::close(fd);
    const bool linked = written && ::link(temp.constData(), path.constData()) == 0;
    const int linkError = errno;
    ::unlink(temp.constData());
    if (!linked && !(written && linkError == EEXIST)) {
        if (error)
            *error = QStringLiteral("cannot create the journal key %1: %2")
                         .arg(DecodePath(path), QString::fromLocal8Bit(std::strerror(linkError)));
        return {};
    }
    // Ours, or the one another program made a moment earlier.
    key = readKey(path, error);
    return key;
}

QByteArray KeyName(const QByteArray &key)
{
    return QCryptographicHash::hash(key, QCryptographicHash::Sha256).left(8).toHex();
}

QByteArray LineCheck(const QByteArray &key, const QByteArray &journalId, const QByteArray &line)
{
    // BLAKE2b: a line can hold a whole replaced tag (pictures included), and Qt's BLAKE2b
    // hashes such a line four times as fast as its SHA-256.
    QMessageAuthenticationCode mac(QCryptographicHash::Blake2b_256, key);
    mac.addData(journalId);
    mac.addData("\n", 1);
    mac.addData(line);
    return mac.result().toHex();
}

struct LineSealer::State {
    explicit State(const QByteArray &key) : mac(QCryptographicHash::Blake2b_256, key) {}
    QMessageAuthenticationCode mac;
};

LineSealer::LineSealer(const QByteArray &key, const QByteArray &journalId)
    : d(key.isEmpty() ? nullptr : new State(key))
{
    if (d) {
        d->mac.addData(journalId);
        d->mac.addData("\n", 1);
    }
}

LineSealer::~LineSealer()
{
    delete d;
}

void LineSealer::add(QByteArrayView piece)
{
    if (d)
        d->mac.addData(piece.data(), piece.size());
}

QByteArray LineSealer::ending()
{
    if (!d)
        return QByteArrayLiteral("}");
    return CheckKey + d->mac.result().toHex() + "\"}";
}

QByteArray SealLine(const QByteArray &key, const QByteArray &journalId, const QByteArray &line)
{
    QByteArray sealed = line;
    SealLineInPlace(key, journalId, sealed);
    return sealed;
}

void SealLineInPlace(const QByteArray &key, const QByteArray &journalId, QByteArray &line)
{
    // The line is a JSON object: the check goes in as its last member.
    const QByteArray check = LineCheck(key, journalId, line);
    line.chop(1);
    line += CheckKey;
    line += check;
    line += "\"}";
}

QByteArray UnsealLine(const QByteArray &key, const QByteArray &journalId, const QByteArray &line, bool &found,
                      bool &ok)
{
    const qsizetype at = line.lastIndexOf(CheckKey);
    found = at > 0 && line.size() == at + CheckKey.size() + CheckDigits + 2 && line.endsWith("\"}");
    if (!found) {
        ok = false;
        return line;
    }
    const QByteArray plain = line.left(at) + '}';
    const QByteArray check = line.mid(at + CheckKey.size(), CheckDigits);
    ok = !key.isEmpty() && check == LineCheck(key, journalId, plain);
    return plain;
}

} // namespace orv
