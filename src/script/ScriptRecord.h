#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace orv {

// Every wizard setting, as a script file (*.ovs) stores it: 2592 bytes, fields in this
// order, texts of 256 characters in Windows-1252, flags and positions 16-bit little-endian.
struct ScriptRecord {
    static constexpr int FileSize = 2592;
    static constexpr int TextWidth = 256;

    QString Version;          // 2 characters; "10" for this program
    int16_t IncludeID3v1 = 0; // flags: -1 true, 0 false; any non-zero reads as true
    int16_t IncludeID3v2 = 0;
    int16_t EditID3v1 = 0;
    int16_t EditID3v2 = 0;
    int16_t RemoveID3v1 = 0;
    int16_t RemoveID3v2 = 0;
    int16_t CopyToID3v1 = 0;
    int16_t CopyToID3v2 = 0;
    QString ID3v1Track; // texts as stored: exactly 256 characters after a write or read
    QString ID3v1Title;
    QString ID3v1Artist;
    QString ID3v1Album;
    QString ID3v1Year;
    int16_t ID3v1Genre = 0; // 0-based genre-list positions
    QString ID3v2Track;
    QString ID3v2Title;
    QString ID3v2Artist;
    QString ID3v2Album;
    QString ID3v2Year;
    int16_t ID3v2Genre = 0;
    int16_t TestProcess = 0;
    int16_t ProceedWithoutTest = 0;
    int16_t ClearReadOnly = 0;
    int16_t ResetReadOnly = 0;
    int16_t ResetArchive = 0;
};

// "10": major and minor version, one digit each.
QString ScriptVersionStamp();

// The 2592 bytes of a record (texts cut or blank-padded to 256, Windows-1252 with "?"
// for a character it cannot hold) and back. Decoding reads as many fields as the bytes
// hold; fields past the end keep their values.
QByteArray EncodeScriptRecord(const ScriptRecord &record);
void DecodeScriptRecord(const QByteArray &bytes, ScriptRecord &record);

// Stamps the version into record and writes the file. False on any failure.
bool WriteScriptFile(const QString &path, ScriptRecord &record);
// Reads the file into record. False when the path does not exist or is not a readable
// file, or when the version stamp is not this program's.
bool ReadScriptFile(const QString &path, ScriptRecord &record);

} // namespace orv
