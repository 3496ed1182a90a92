#pragma once

#include <QString>

namespace orv {

// Walks the wizard through every page with sample content and saves one PNG per page
// into outDir. sampleFolder holds MP3 files to load. Returns the process exit code.
int TakeScreenshots(const QString &outDir, const QString &sampleFolder = QString());

} // namespace orv
