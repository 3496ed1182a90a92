#include "filelist/NaturalOrder.h"

#include <QStringView>
#include <algorithm>

namespace orv {

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

qsizetype runEnd(QStringView s, qsizetype i)
{
    const bool digits = isDigit(s.at(i));
    while (i < s.size() && isDigit(s.at(i)) == digits)
        ++i;
    return i;
}

int sign(qsizetype v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Both texts already lower-cased.
int compareRuns(QStringView a, QStringView b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const qsizetype ie = runEnd(a, i);
        const qsizetype je = runEnd(b, j);
        if (isDigit(a.at(i)) && isDigit(b.at(j))) {
            // By value: without leading zeros the longer run is the bigger number,
            // runs of one length compare digit by digit. Any length of digits works.
            qsizetype zi = i, zj = j;
            while (zi < ie && a.at(zi) == QLatin1Char('0'))
                ++zi;
            while (zj < je && b.at(zj) == QLatin1Char('0'))
                ++zj;
            if (ie - zi != je - zj)
                return sign((ie - zi) - (je - zj));
            if (const int c = a.sliced(zi, ie - zi).compare(b.sliced(zj, je - zj)); c != 0)
                return sign(c);
            if (ie - i != je - j)
                return sign((ie - i) - (je - j)); // "7" before "007"
        } else if (const int c = a.sliced(i, ie - i).compare(b.sliced(j, je - j)); c != 0) {
            return sign(c);
        }
        i = ie;
        j = je;
    }
    return sign((a.size() - i) - (b.size() - j));
}

} // namespace

int CompareNatural(const QString &a, const QString &b)
{
    if (const int c = compareRuns(a.toLower(), b.toLower()); c != 0)
        return c;
    return sign(a.compare(b));
}

void SortNatural(std::vector<QString> &names)
{
    if (names.size() < 2)
        return;
    struct Keyed {
        QString lower;
        QString name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (QString &n : names)
        keyed.push_back({n.toLower(), std::move(n)});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &x, const Keyed &y) {
        const int c = compareRuns(x.lower, y.lower);
        return c != 0 ? c < 0 : x.name.compare(y.name) < 0;
    });
    for (std::size_t k = 0; k < names.size(); ++k)
        names[k] = std::move(keyed[k].name);
}

} // namespace orv
