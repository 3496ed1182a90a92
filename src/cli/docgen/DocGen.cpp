// Writes the files made from the programs' help text: the two man pages and the bash
// completion of orvantis-cli.
//   orvantis-docgen OUTDIR
#include "help/HelpText.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cstdio>

namespace {

bool write(const QString &path, const QString &text)
{
    // QSaveFile writes to a temporary file and replaces path only at commit, so a failed write
    // leaves any earlier file at path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        std::fprintf(stderr, "orvantis-docgen: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvantis-docgen OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath also succeeds when the folder already exists, so a rerun into the same OUTDIR works.
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "orvantis-docgen: cannot create %s\n", argv[1]);
        return 1;
    }
    using namespace orv::cli;
    // The && chain stops at the first failure: the files after it are not written, and the exit
    // status is 1.
    const bool ok = write(out.filePath(QStringLiteral("orvantis-cli.1")), CliManPage())
        && write(out.filePath(QStringLiteral("orvantis.1")), WindowManPage())
        && write(out.filePath(QStringLiteral("orvantis-cli.bash")), BashCompletion());
    return ok ? 0 : 1;
}
