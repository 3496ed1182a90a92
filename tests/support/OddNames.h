#pragma once

#include "TestSupport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace orv::test {

// Names that a path must carry as bytes: Latin-1 (not UTF-8) in a folder and a file name,
// a newline, a leading dash, and a file name of 255 bytes (the longest one a name can
// have), beside hyphenated "Artist - Album" names. Each file is a copy of a tagged fixture.
struct OddNamesTree {
    QString root;             // plain UTF-8 path of the tree
    QList<QByteArray> files;  // exact path of each file
    QStringList paths() const; // the same as the program holds them (DecodePath)
    // Every file's bytes, in the order of files.
    QList<QByteArray> contents() const;
};
// Builds the tree in a folder "odd" of dir.
OddNamesTree MakeOddNamesTree(const TempDir &dir);

// Writes bytes to the file of an exact path (its folders made as needed).
void WriteExact(const QByteArray &path, const QByteArray &bytes);

// While it lives, the process's file-system checks are those of the unprivileged user
// "nobody" (effective ids; root's come back after). Permission bits do not stop root, so a
// test of what a user cannot reach runs under it. A process that is not root is already
// stopped by them: then it does nothing.
class Unprivileged {
public:
    Unprivileged();
    ~Unprivileged();
    Unprivileged(const Unprivileged &) = delete;
    Unprivileged &operator=(const Unprivileged &) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_switched = false;
    bool m_ok = true;
};

// Makes "nobody" the owner of everything below root (root included) when the process is
// root, so that the unprivileged user reaches and writes what a test prepared.
void GiveToNobody(const QString &root);

// orvantis-cli run as "nobody" when the process is root (as runCli otherwise). exitCode is
// CliNotStarted when it could not be started (a build folder nobody may enter).
constexpr int CliNotStarted = -2;
CliResult runCliUnprivileged(const QStringList &args);

} // namespace orv::test
