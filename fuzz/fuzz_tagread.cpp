// Arbitrary bytes as an MP3 file: reading its tags must end and never crash.
#include "FuzzInput.h"
#include "tags/TagAccess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = orv::fuzz::writeInput(QStringLiteral("fuzz.mp3"), orv::fuzz::bytesOf(data, size));
    if (path.isEmpty())
        return 0;
    orv::TagRecord record;
    orv::ClearTagRecord(record);
    orv::ReadTagRecord(path, record);
    return 0;
}
