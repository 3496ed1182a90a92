#pragma once

#include <QString>
#include <vector>

namespace orv {

// The order people read a folder in: names split into runs of digits and runs of other
// characters, compared run by run; two digit runs by numeric value (then the shorter run
// first), other runs by their lower-cased text; ties by the exact name.
// So "track2" comes before "track10", and "a" before "B". Negative, zero or positive.
int CompareNatural(const QString &a, const QString &b);

// Sorts names in that order.
void SortNatural(std::vector<QString> &names);

} // namespace orv
