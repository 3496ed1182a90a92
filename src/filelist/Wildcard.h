#pragma once

#include <QString>

namespace orv {

// A file-name pattern in wildcard notation: "*" any run of characters, "?" one character,
// everything else itself. Matching ignores case, as the folder listing of the job does.
class Wildcard {
public:
    explicit Wildcard(const QString &pattern);
    bool matches(const QString &name) const;

private:
    QString m_folded;      // the pattern, case-folded
    QString m_suffix;      // for "*literal" patterns: the literal (the common "*.mp3" case)
    bool m_suffixOnly = false;
};

} // namespace orv
