/*
 * Converts a ScriptRecord to and from the fixed script-file layout and reads and writes such
 * files. forEachField names the fields once in file order. Writer appends each field's bytes and
 * Reader consumes them from a running offset, so encoding and decoding follow the same layout.
 * WriteScriptFile stamps the version before encoding. ReadScriptFile takes a file only when a
 * whole record decodes with this program's stamp; otherwise the caller's record keeps its values.
 */
#include "script/ScriptRecord.h"

#include "platform/Codec.h"
#include "platform/PathFile.h"

#include <QFile>

namespace orv {

namespace {

// The fields of a script file in file order. Each codec walks this one list, so the
// layout is written down once.
template <typename Record, typename Visitor>
void forEachField(Record &r, Visitor &&v)
{
    // The layout adds up to FileSize: 2 bytes of version, 10 texts of 256 bytes and 15 flags of 2
    // bytes give 2 + 2560 + 30 = 2592.
    v.text(r.Version, 2);
    v.flag(r.IncludeID3v1);
    v.flag(r.IncludeID3v2);
    v.flag(r.EditID3v1);
    v.flag(r.EditID3v2);
    v.flag(r.RemoveID3v1);
    v.flag(r.RemoveID3v2);
    v.flag(r.CopyToID3v1);
    v.flag(r.CopyToID3v2);
    v.text(r.ID3v1Track, ScriptRecord::TextWidth);
    v.text(r.ID3v1Title, ScriptRecord::TextWidth);
    v.text(r.ID3v1Artist, ScriptRecord::TextWidth);
    v.text(r.ID3v1Album, ScriptRecord::TextWidth);
    v.text(r.ID3v1Year, ScriptRecord::TextWidth);
    v.flag(r.ID3v1Genre);
    v.text(r.ID3v2Track, ScriptRecord::TextWidth);
    v.text(r.ID3v2Title, ScriptRecord::TextWidth);
    v.text(r.ID3v2Artist, ScriptRecord::TextWidth);
    v.text(r.ID3v2Album, ScriptRecord::TextWidth);
    v.text(r.ID3v2Year, ScriptRecord::TextWidth);
    v.flag(r.ID3v2Genre);
    v.flag(r.TestProcess);
    v.flag(r.ProceedWithoutTest);
    v.flag(r.ClearReadOnly);
    v.flag(r.ResetReadOnly);
    v.flag(r.ResetArchive);
}

struct Writer {
    QByteArray bytes;
    void text(const QString &value, int width)
    {
        // The text is cut after conversion, so the width counts bytes. For example, "Rock" becomes
        // 4 bytes followed by 252 spaces.
        QByteArray b = ToWindows1252(value).left(width);
        b.append(QByteArray(width - b.size(), ' '));
        bytes.append(b);
    }
    void flag(int16_t value)
    {
        // Stored low byte first: -1 becomes FF FF and 1 becomes 01 00.
        const auto u = static_cast<uint16_t>(value);
        bytes.append(static_cast<char>(u & 0xFF));
        bytes.append(static_cast<char>(u >> 8));
    }
};

struct Reader {
    // Holds only a reference, so the bytes must outlive the Reader.
    const QByteArray &bytes;
    qsizetype at = 0;
    bool fits(int width) const { return at + width <= bytes.size(); }
    void text(QString &value, int width)
    {
        // A field that does not fit keeps its value, but the offset still advances, so every later
        // field also fails to fit.
        if (fits(width))
            value = FromWindows1252(bytes.mid(at, width));
        at += width;
    }
    void flag(int16_t &value)
    {
        if (fits(2)) {
            const auto lo = static_cast<uint8_t>(bytes.at(at));
            const auto hi = static_cast<uint8_t>(bytes.at(at + 1));
            // The two bytes are joined unsigned and then read as signed, so FF FF gives back -1.
            value = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
        }
        at += 2;
    }
};

} // namespace

QString ScriptVersionStamp()
{
    return QStringLiteral("10");
}

QByteArray EncodeScriptRecord(const ScriptRecord &record)
{
    Writer w;
    w.bytes.reserve(ScriptRecord::FileSize);
    forEachField(record, w);
    return w.bytes;
}

void DecodeScriptRecord(const QByteArray &bytes, ScriptRecord &record)
{
    Reader r{bytes};
    forEachField(record, r);
}

bool WriteScriptFile(const QString &path, ScriptRecord &record)
{
    // The stamp goes into the caller's record before any check, so it is set even when the write
    // then fails.
    record.Version = ScriptVersionStamp();
    if (path.isEmpty() || IsFolder(path))
        return false;
    const QByteArray bytes = EncodeScriptRecord(record);
    QFile file;
    if (!OpenFile(file, path, QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (file.write(bytes) != bytes.size() || !file.flush())
        return false;
    file.close();
    return file.error() == QFileDevice::NoError;
}

bool ReadScriptFile(const QString &path, ScriptRecord &record)
{
    if (path.isEmpty() || !IsRegularFile(path))
        return false;
    QFile file;
    if (!OpenFile(file, path, QIODevice::ReadOnly))
        return false;
    // Reads at most one record. Extra bytes in a longer file are ignored, and a shorter file is
    // refused.
    const QByteArray bytes = file.read(ScriptRecord::FileSize);
    if (bytes.size() != ScriptRecord::FileSize)
        return false; // not a whole record: nothing in it is used
    // Decodes into a copy, so a wrong stamp leaves the caller's record as it was.
    ScriptRecord read = record;
    DecodeScriptRecord(bytes, read);
    if (read.Version != ScriptVersionStamp())
        return false;
    record = read;
    return true;
}

} // namespace orv
