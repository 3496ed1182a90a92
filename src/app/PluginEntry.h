#pragma once

#include <QString>

namespace orv {

// The entry a host application reads to list this program among its plug-ins: numbered
// sections "0", "1", ... of an INI file, each with "name", "desc" and "insl".
// Reuses the section already named "Orvantis" (any case); otherwise takes the first
// section without a name, so starting the program again changes nothing.
// Returns the section written, or -1 when the store could not be written (ignored by
// start-up, which never stops for it).
int WritePluginEntry(const QString &settingsPath, const QString &programFolder);

// Where the entry lives unless a caller says otherwise: the user's configuration
// folder, application "Kelvora Plugins".
QString DefaultPluginSettingsPath();

// The program file the host launches: the program's folder, "/", then "orvantis".
QString PluginProgramPath(const QString &programFolder);

} // namespace orv
