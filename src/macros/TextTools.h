#pragma once

// Text tools: modifiers beyond "$pro", "$upp", "$low" and "$trm", written in a template
// like them and acting on the whole result.
//
//   $rep{old}{new}   replace every "old" by "new" (plain text)
//   $rex{re}{new}    replace every match of a regular expression; \1 ... in "new" are its groups
//   $und             underscores to blanks
//   $col             runs of blanks to one blank
//   $fix             repair text decoded with the wrong code page (UTF-8 or Windows-1251
//                    read as Windows-1252); any other text is left exactly as it is
//   $tit             title case (see TitleCase)
// Inside {...}, "\{" and "\}" stand for the braces. The tools that change characters act
// first, in the order written ($fix, $und, $rep, $rex, $col by kind and then as written),
// then "$pro", "$upp", "$low", then "$tit", and "$trm" last.

#include <QString>

#include <vector>

namespace orv {

struct TextTool {
    enum Kind { Repair, Underscores, Replace, RegexReplace, Collapse, Title };
    Kind kind;
    QString from, to;
};

// Finds and removes every text tool of the text; false when it holds none.
bool TakeTextTools(QString &text, std::vector<TextTool> &tools);
// The tools that change characters, then (after the caller's case modifiers) the rest.
QString ApplyCharacterTools(QString text, const std::vector<TextTool> &tools);
QString ApplyCaseTools(QString text, const std::vector<TextTool> &tools);
// Whether a text is made of tools and blanks alone (then they act on the field's value).
bool OnlyTextToolsAndModifiers(const QString &text);

// Title case: every word's first letter capital, the rest as they are when the word is
// all capitals (AC-DC, USA) or mixes cases (iPod, McCartney), lower otherwise; short
// words (a, an, the, and, of, ...) small except first, last, and first after "(", "[" or
// " - "; roman numerals (ii, iv, xii) capital; after "-" and "/" inside a word a capital
// again. A text in capitals alone is first put in lower case.
QString TitleCase(const QString &text);
// Text made of Windows-1252 characters that are really the bytes of UTF-8 or of
// Windows-1251 text, decoded again; anything else comes back unchanged.
QString RepairMisdecoded(const QString &text);

} // namespace orv
