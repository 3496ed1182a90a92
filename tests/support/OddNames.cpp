/*
 * Builds test trees whose file names must be handled as raw bytes, and runs code under the
 * unprivileged ids when the process is root. MakeOddNamesTree writes one fixture's bytes under
 * each exact path through WriteExact; paths and contents read them back through DecodePath.
 * Unprivileged switches only the effective ids and restores them when it is destroyed, while
 * runCliUnprivileged switches the child's real ids before exec, and GiveToNobody lets either one
 * reach what root prepared.
 */
#include "OddNames.h"

#include "platform/PathCodec.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::test {

namespace {

constexpr uid_t NobodyId = 65534;

void makeFolders(const QByteArray &path)
{
    // The search starts at 1 so the leading slash of an absolute path makes no empty name:
    // "/a/b/c.mp3" makes "/a" and "/a/b", never the file's own name. Errors, such as a folder that
    // already exists, are ignored.
    for (qsizetype at = path.indexOf('/', 1); at > 0; at = path.indexOf('/', at + 1))
        ::mkdir(path.left(at).constData(), 0755);
}

} // namespace

void WriteExact(const QByteArray &path, const QByteArray &bytes)
{
    makeFolders(path);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toHex().constData();
    if (fd >= 0)
        ::close(fd);
}

OddNamesTree MakeOddNamesTree(const TempDir &dir)
{
    OddNamesTree tree;
    tree.root = dir.path() + QStringLiteral("/odd");
    const QByteArray root = EncodePath(tree.root);
    // 251 bytes plus ".mp3" make the 255-byte name.
    const QByteArray longName = QByteArray(251, 'n') + ".mp3";
    const QByteArray names[] = {
        "/Caf\xE9 - Alb\xFAm [L\xE1" "bel]/01 - caf\xE9.mp3",
        "/Run-DMC - Raising Hell [Profile]/02 - Re-Entry.mp3",
        "/misc/line\nbreak.mp3",
        "/misc/-leading dash.mp3",
        "/misc/" + longName,
    };
    const QByteArray fixture = readAll(fixturesDir() + QStringLiteral("/both.mp3"));
    for (const QByteArray &name : names) {
        tree.files << root + name;
        WriteExact(root + name, fixture);
    }
    return tree;
}

QStringList OddNamesTree::paths() const
{
    QStringList out;
    for (const QByteArray &f : files)
        out << DecodePath(f);
    return out;
}

QList<QByteArray> OddNamesTree::contents() const
{
    QList<QByteArray> out;
    for (const QByteArray &f : files)
        out << readAll(DecodePath(f));
    return out;
}

Unprivileged::Unprivileged()
{
    if (::geteuid() != 0)
        return;
    // The group goes first: once the effective user is no longer root, setegid would be refused.
    m_ok = ::setegid(NobodyId) == 0 && ::seteuid(NobodyId) == 0;
    // This is set even when the switch fails, so the destructor still tries to give root's ids
    // back.
    m_switched = true;
    if (!m_ok)
        ADD_FAILURE() << "cannot take the ids of nobody";
}

Unprivileged::~Unprivileged()
{
    if (!m_switched)
        return;
    // This is the reverse order: the process must be root again before the group can be changed
    // back.
    if (::seteuid(0) != 0 || ::setegid(0) != 0)
        ADD_FAILURE() << "cannot take back the ids of root";
    // A change of ids makes the process undumpable, which keeps the leak checker from
    // looking at its own threads at exit.
    ::prctl(PR_SET_DUMPABLE, 1);
}

void GiveToNobody(const QString &root)
{
    if (::geteuid() != 0)
        return;
    const auto give = [](const char *path, const struct stat *, int, struct FTW *) {
        // lchown changes the entry itself, not a link's target. A nonzero value stops the walk and
        // becomes nftw's result.
        return ::lchown(path, NobodyId, NobodyId) == 0 ? 0 : 1;
    };
    if (::nftw(EncodePath(root).constData(), give, 16, FTW_PHYS) != 0)
        ADD_FAILURE() << "cannot give " << root.toStdString() << " to nobody";
}

CliResult runCliUnprivileged(const QStringList &args)
{
    QProcess p;
    // The other user keeps journals (and their key) in a state folder of their own.
    QTemporaryDir state;
    if (::geteuid() == 0) {
        GiveToNobody(state.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
        p.setProcessEnvironment(env);
        p.setChildProcessModifier([] {
            // This runs in the child between fork and exec. The groups and group id must go while
            // the child is still root, and a failure exits with 126 rather than running the CLI as
            // root.
            if (::setgroups(0, nullptr) != 0 || ::setgid(NobodyId) != 0 || ::setuid(NobodyId) != 0)
                ::_exit(126);
        });
    }
    p.start(cliPath(), args);
    CliResult r;
    if (!p.waitForStarted(10000)) {
        r.exitCode = CliNotStarted;
        return r;
    }
    return finishCli(p);
}

} // namespace orv::test
