#pragma once

#include <QStringList>

namespace orv {

// The macro codes as the user sees them: description and code at the same position
// (1-based in the job's terms; 0-based here, so catalogue position p is at(p - 1)).
struct MacroCatalogue {
    QStringList Descriptions;
    QStringList Codes;
};

// Appends the 34 entries in catalogue order.
void BuildMacroCatalogue(MacroCatalogue &catalogue);

// True exactly for the catalogue positions (1-based) that may go into Track and Year.
bool IsNumericMacro(int position);

} // namespace orv
