#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace orv {

struct MacroEnvironment;

// The macro codes as the user sees them: description and code at the same position
// (1-based in the job's terms; 0-based here, so catalogue position p is at(p - 1)).
struct MacroCatalogue {
    QStringList Descriptions;
    QStringList Codes;
};

// Appends the offered entries in catalogue order: the original 34, the numbering codes,
// then the current values of the later fields.
void BuildMacroCatalogue(MacroCatalogue &catalogue);

// True exactly for the catalogue positions (1-based) that may go into Track and Year.
bool IsNumericMacro(int position);

enum class MacroKind {
    Clear,    // "%fclear": the whole field becomes empty
    Value,    // replaced by a value of the file being tagged
    Modifier, // "$pro", "$low", "$upp", "$trm": act on the whole result
};

// One row of the code table. Every code the program knows is a row of MacroTable(); the
// catalogue, the expansion and the help page are all derived from it.
struct MacroInfo {
    QString code;
    QString description;    // as the macro lists show it; empty for codes typed by hand
    int cataloguePosition;  // 1..50; 0 for "%folp4".."%folp9", which are typed by hand
    int expansionOrder;     // 1..45 for Value codes (the order of replacement); 0 otherwise
    MacroKind kind;
    bool numeric;           // accepted by the Track and Year insert buttons
    QString explanation;    // one line: what the code stands for
    // The value for the current file (Value codes only, null otherwise).
    QString (*value)(const MacroEnvironment &env);
    bool readsClock = false; // "%date", "%time", "%year": need MacroEnvironment::now
};

// Every code: the catalogue entries in catalogue order, then the hand-typed ones.
const std::vector<MacroInfo> &MacroTable();
// The Value codes in the order the expansion replaces them.
const std::vector<const MacroInfo *> &ExpansionCodes();
// The row of a code (exact, case-sensitive), or null.
const MacroInfo *FindMacro(const QString &code);

} // namespace orv
