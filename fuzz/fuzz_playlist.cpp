// Arbitrary bytes as a playlist file: the reader must end, never crash, and only
// append entries that came from its lines.
#include "FuzzInput.h"
#include "filelist/FileList.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = orv::fuzz::writeInput(QStringLiteral("list.m3u"), orv::fuzz::bytesOf(data, size));
    if (path.isEmpty())
        return 0;
    QStringList target;
    const bool any = orv::ReadPlaylist(path, QStringList{QStringLiteral("*.mp3")}, target);
    if (any != !target.isEmpty())
        std::abort();
    return 0;
}
