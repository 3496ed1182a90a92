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

QChar lower(QChar c)
{
    if (c.unicode() < 0x80)
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ? QChar(c.unicode() + 32) : c;
    return c.toLower();
}

// Two runs of other characters by their lower-cased texts.
int compareText(QStringView a, QStringView b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype k = 0; k < n; ++k) {
        const QChar x = lower(a.at(k)), y = lower(b.at(k));
        if (x != y)
            return x.unicode() < y.unicode() ? -1 : 1;
    }
    return sign(a.size() - b.size());
}

// Case is ignored here; the exact name breaks ties elsewhere.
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
        } else if (const int c = compareText(a.sliced(i, ie - i), b.sliced(j, je - j)); c != 0) {
            return c;
        }
        i = ie;
        j = je;
    }
    return sign((a.size() - i) - (b.size() - j));
}

} // namespace

int CompareNatural(const QString &a, const QString &b)
{
    if (const int c = compareRuns(a, b); c != 0)
        return c;
    return sign(a.compare(b));
}

void SortNatural(std::vector<QString> &names)
{
    std::sort(names.begin(), names.end(), [](const QString &x, const QString &y) { return CompareNatural(x, y) < 0; });
}

} // namespace orv
