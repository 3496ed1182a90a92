// Arbitrary bytes as an MP3 file: reading its tags must end and never crash.
#include "tags/TagAccess.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/fuzz.mp3");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    orv::TagRecord record;
    orv::ClearTagRecord(record);
    orv::ReadTagRecord(path, record);
    return 0;
}
