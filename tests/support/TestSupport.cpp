/*
 * Holds the shared test helpers: temporary folders, file snapshots, scripted prompts and runs of
 * the built CLI. TempDir creates its folder through QTemporaryDir but removes it itself, by exact
 * bytes. runCli and runCliUnprivileged both start the process, then leave the waiting and the
 * collecting of output to finishCli.
 */
#include "TestSupport.h"

#include "platform/PathCodec.h"
#include "platform/PathFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::test {

FileSnapshot SnapshotOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // A path that cannot be stat'ed gives the empty snapshot. The mode keeps the permission,
    // setuid, setgid and sticky bits, and the time is in whole nanoseconds.
    return {readAll(path), unsigned(st.st_mode & 07777), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

QString fixturesDir()
{
    return QStringLiteral(ORVANTIS_FIXTURES);
}

QString cliPath()
{
    return QStringLiteral(ORVANTIS_CLI);
}

TempDir::TempDir()
    : m_dir(QDir::tempPath() + QStringLiteral("/orvantis-test-XXXXXX"))
{
    if (!m_dir.isValid())
        ADD_FAILURE() << "cannot create a temporary folder";
}

namespace {

// Removes a tree by exact names, opening each folder first (a test may have closed it).
void removeTree(const QByteArray &path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return;
    // Because of lstat, a symbolic link is unlinked, not followed.
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.constData());
        return;
    }
    ::chmod(path.constData(), 0700);
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(path.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(dir);
    }
    // The names are collected and the folder is closed before recursing, so no folder stays open
    // while its children are removed.
    for (const QByteArray &name : names)
        removeTree(path + '/' + name);
    ::rmdir(path.constData());
}

} // namespace

TempDir::~TempDir()
{
    if (m_dir.isValid())
        removeTree(EncodePath(m_dir.path()));
}

QString TempDir::file(const QString &relative) const
{
    const QString p = m_dir.filePath(relative);
    QDir().mkpath(QFileInfo(p).absolutePath());
    return p;
}

QString TempDir::copyFixture(const QString &name, const QString &as) const
{
    const QString target = file(as.isEmpty() ? name : as);
    // QFile::copy does not overwrite an existing file, and the copy keeps the fixture's
    // permissions. That is why the target is removed first and given the owner's write bit
    // afterwards.
    QFile::remove(target);
    if (!QFile::copy(fixturesDir() + QLatin1Char('/') + name, target))
        ADD_FAILURE() << "cannot copy fixture " << name.toStdString();
    QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
    return target;
}

QString TempDir::write(const QString &relative, const QByteArray &bytes) const
{
    const QString p = file(relative);
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << p.toStdString();
    return p;
}

QByteArray readAll(const QString &path)
{
    QFile f;
    if (!OpenFile(f, path, QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

MessageAnswer FakePrompts::message(const QString &text, MessageIcon icon, MessageButtons buttons)
{
    shown.append({text, icon, buttons});
    if (!answers.isEmpty())
        return answers.takeFirst();
    // With no planned answer left, a lone Ok button gets Ok and anything else gets Yes.
    return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Yes;
}

QStringList FakePrompts::texts() const
{
    QStringList t;
    for (const auto &s : shown)
        t << s.text;
    return t;
}

CliResult runCli(const QStringList &args, const QByteArray &stdinData, const QString &workingDir)
{
    QProcess p;
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    p.start(cliPath(), args);
    CliResult r;
    // A CLI that did not start gives exit code -1 and empty output.
    if (!p.waitForStarted(10000))
        return r;
    if (!stdinData.isEmpty())
        p.write(stdinData);
    // Closing stdin lets a CLI that reads it see its end instead of waiting.
    p.closeWriteChannel();
    return finishCli(p);
}

CliResult finishCli(QProcess &p)
{
    CliResult r;
    // After two minutes the process is killed and reaped, and the result keeps -1 with no output.
    // A crash also reads as -1.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace orv::test
