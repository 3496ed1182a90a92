#pragma once

#include <QString>

namespace orv {

// File attributes as one value, the way the tagging job thinks of them:
// 1 = read-only, 32 = archive. On POSIX only read-only has a meaning: a file whose
// owner write bit is clear. Archive has none, so "archive alone" (32) is writable.
namespace Attr {
constexpr int None = 0;
constexpr int ReadOnly = 1;
constexpr int Archive = 32;
}

// The attribute value of a path, or -1 when it cannot be read (missing file).
int FileAttributes(const QString &path);

// Sets the attributes to exactly the value: 1 clears every write bit, 0 and 32 give the
// owner write permission back. False on any failure.
bool SetFileAttributes(const QString &path, int value);

} // namespace orv
