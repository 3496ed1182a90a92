// Arbitrary bytes as a script file: decoding must never crash, and what decodes
// must encode back to a record of the fixed size.
#include "script/ScriptRecord.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    orv::ScriptRecord record;
    orv::DecodeScriptRecord(bytes, record);
    if (orv::EncodeScriptRecord(record).size() != orv::ScriptRecord::FileSize)
        std::abort();

    const QString path = dir.path() + QStringLiteral("/job.ovs");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(bytes);
    }
    orv::ScriptRecord fromFile;
    orv::ReadScriptFile(path, fromFile);
    return 0;
}
