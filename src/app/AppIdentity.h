#pragma once

#include <QString>

namespace orv {

// The program's name and version as every caption and message shows them.
inline constexpr int VersionMajor = 1;
inline constexpr int VersionMinor = 0;
inline constexpr int VersionRevision = 99;

inline QString AppTitle() { return QStringLiteral("[Kelvora] Orvantis"); }

// "[Kelvora] Orvantis v1.0"
inline QString WindowCaption()
{
    return AppTitle() + QStringLiteral(" v%1.%2").arg(VersionMajor).arg(VersionMinor);
}

// Window sizes are kept in twips like the original layout; 15 twips make one pixel.
constexpr int Twips(int twips) { return (twips + 7) / 15; }

// File name of the help document in the program's folder.
inline QString HelpFileName() { return QStringLiteral("KVORTA10.htm"); }

} // namespace orv
