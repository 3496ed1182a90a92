#pragma once

// Name patterns: fields read from the last parts of a file's path.
//
//   %{artist}/%{year} - %{album}/%{track} %{title}
//
// Grammar (a pattern is matched against the last parts of the path, "/" between parts,
// the file name without its extension last):
//   %{name}        a field of the tag record by its short name ("title", "track", ...) or,
//                  for any other name, a free capture that templates can use as %{name};
//                  the shortest text that lets the rest match, blanks around it trimmed,
//                  never empty. "track", "disc" and "year" take digits only (a year four).
//   %{*}           text to skip
//   %[ ... %]      an optional part
//   %( a %| b %)   alternatives, the first that lets the rest match
//   %%             a "%"; "%" before any other character stands for that character
//   a blank        any run of blanks or underscores
//   /              the border between two parts of the path
//   anything else  itself, case and all ("(", "[", "." are plain text)
// A pattern that starts with "re:" is a regular expression instead (Perl syntax), searched
// in the whole path without the extension; its named groups "(?<title>...)" are the
// fields and captures.

#include "macros/MacroEnvironment.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>

namespace orv {

class NamePattern {
public:
    // A compiled pattern; isValid() false and error() says why when the text is not one.
    explicit NamePattern(const QString &text = QString());

    bool isValid() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    const QString &text() const { return m_text; }
    // The fields and captures it names, in order, each once ("*" left out).
    const QStringList &names() const { return m_names; }

    // The captures for this path, or false when it does not match. Field names come
    // back as the field table spells them ("title"), free captures as written.
    bool match(QStringView path, NameCaptures &captures) const;

private:
    QString m_text;
    QString m_error;
    QStringList m_names;
    QRegularExpression m_regex;
    QStringList m_groupNames; // group "g<i>" captures m_groupNames[i]
    bool m_wholePath = false; // the regular-expression form
    int m_minParts = 1, m_maxParts = 1;
};

// The first pattern of the list that matches the path: its index (-1 when none does),
// with its captures.
int MatchFirst(const QList<NamePattern> &patterns, QStringView path, NameCaptures &captures);

// The value of a capture, or a null text.
QString CaptureValue(const NameCaptures &captures, QStringView name);

} // namespace orv
