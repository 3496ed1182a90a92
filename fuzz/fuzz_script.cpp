// Arbitrary bytes as a script file: decoding must never crash, and what decodes
// must encode back to a record of the fixed size.
#include "FuzzInput.h"
#include "script/ScriptRecord.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = orv::fuzz::bytesOf(data, size);
    orv::ScriptRecord record;
    orv::DecodeScriptRecord(bytes, record);
    if (orv::EncodeScriptRecord(record).size() != orv::ScriptRecord::FileSize)
        std::abort();

    const QString path = orv::fuzz::writeInput(QStringLiteral("job.ovs"), bytes);
    if (path.isEmpty())
        return 0;
    orv::ScriptRecord fromFile;
    orv::ReadScriptFile(path, fromFile);
    return 0;
}
