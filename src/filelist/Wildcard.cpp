/*
 * Matches file names against wildcard patterns, ignoring case. The constructor case-folds the
 * pattern once and reduces a "*literal" pattern to its literal, which matches() then tests as a
 * case-insensitive suffix. Other patterns are walked against the case-folded name, backing up to
 * the last "*" on a mismatch.
 */
#include "filelist/Wildcard.h"

namespace orv {

namespace {

// One character of a name: a surrogate pair counts as one.
qsizetype charLength(const QString &s, qsizetype i)
{
    // A "?" or a backtracking star takes a whole surrogate pair, so a character outside the BMP
    // counts as one character.
    return (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) ? 2 : 1;
}

} // namespace

Wildcard::Wildcard(const QString &pattern)
    : m_folded(pattern.toCaseFolded())
{
    const QString rest = pattern.mid(1);
    // For "*.mp3" the literal is ".mp3". A lone "*" leaves an empty literal, and every name ends
    // with that.
    if (pattern.startsWith(QLatin1Char('*')) && !rest.contains(QLatin1Char('*'))
        && !rest.contains(QLatin1Char('?'))) {
        m_suffixOnly = true;
        m_suffix = rest;
    }
}

bool Wildcard::matches(const QString &name) const
{
    if (m_suffixOnly)
        return name.endsWith(m_suffix, Qt::CaseInsensitive);
    const QString n = name.toCaseFolded();
    const QString &p = m_folded;
    // Greedy match with one backtrack point: the last "*" seen.
    qsizetype ni = 0, pi = 0;
    qsizetype starP = -1, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p.at(pi) == QLatin1Char('?')) {
            ni += charLength(n, ni);
            ++pi;
        } else if (pi < p.size() && p.at(pi) == QLatin1Char('*')) {
            starP = pi++;
            starN = ni;
        } else if (pi < p.size() && p.at(pi) == n.at(ni)) {
            ++ni;
            ++pi;
        } else if (starP >= 0) {
            // On a mismatch after a "*", the star takes one more character and matching retries
            // from there. For "a*c" on "abbc" the star grows to "b", then to "bb", and then "c"
            // matches.
            pi = starP + 1;
            starN += charLength(n, starN);
            ni = starN;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "abc*" matches "abc".
    while (pi < p.size() && p.at(pi) == QLatin1Char('*'))
        ++pi;
    return pi == p.size();
}

} // namespace orv
