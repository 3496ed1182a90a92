#pragma once

#include <QString>

namespace orv {

// The entry a host application reads to list this program among its plug-ins: numbered
// sections "0", "1", ... of an INI file, each with "name", "desc" and "insl".
// The host's own numbering rule: the sections are scanned upward from "0" until one whose
// name is empty (or exactly "ORVANTIS"), and the entry goes into the section after that
// one. A second start scans to the same place, so it writes the same section again.
// Returns the section written, or -1 when the store could not be written (ignored by
// start-up, which never stops for it).
int WritePluginEntry(const QString &settingsPath, const QString &programFolder);

// Where the entry lives unless a caller says otherwise: the user's configuration
// folder, application "Kelvora Plugins".
QString DefaultPluginSettingsPath();

// The program file the host launches: the program's folder, "/", then "orvantis".
QString PluginProgramPath(const QString &programFolder);

} // namespace orv
