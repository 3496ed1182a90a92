// Arbitrary bytes as a playlist file: the reader must end, never crash, and only
// append entries that came from its lines.
#include "filelist/FileList.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/list.m3u");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    QStringList target;
    const bool any = orv::ReadPlaylist(path, QStringList{QStringLiteral("*.mp3")}, target);
    if (any != !target.isEmpty())
        std::abort();
    return 0;
}
