#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace orv {

// Per-folder and per-file values of the file being processed (kept until recomputed).
struct MacroValues {
    QStringList FolderParts;     // exactly 9 after SplitFolderParts, innermost folder first
    int16_t FolderFileCount = 0; // "*.mp3" files in the file's folder on disk
    QString FileBaseName;
    int32_t FileSize = 0;
    QString FileArtist, FileAlbum, FileLabel;
    QString FolderArtist, FolderAlbum, FolderLabel;
};

} // namespace orv
