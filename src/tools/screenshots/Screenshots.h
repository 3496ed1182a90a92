#pragma once

#include <QString>

namespace orv {

// Walks the wizard through every page with sample content and saves one PNG per page
// into outDir. sampleFolder holds MP3 files to load. With runFiles > 0 it then does a whole
// job on that many copies of a sample file, photographs the screen while the runs are
// going, and prints how long each step took and the longest time the window went
// without a paint. Returns the process exit code.
int TakeScreenshots(const QString &outDir, const QString &sampleFolder = QString(), int runFiles = 0);

} // namespace orv
