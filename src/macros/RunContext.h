#pragma once

#include <QString>
#include <cstdint>

namespace orv {

// What the run sets for the file being processed; macros and the report read it.
struct RunContext {
    QString CurrentFile;        // the full path, exactly as in the file list
    int16_t ListPosition = 0;   // 1-based position in the file list
    int16_t FolderPosition = 0; // 1-based position in the run of entries sharing its folder
    int16_t ListCount = 0;      // the list count when the run started
    int16_t FolderCount = 0;    // length of that run of entries ("%foltotal")
};

} // namespace orv
