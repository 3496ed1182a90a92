#include "tags/TagRecord.h"

namespace orv {

QString TrimBlanks(const QString &s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && s.at(end - 1) == QLatin1Char(' '))
        --end;
    // Most values have no blanks to remove: the same text, shared, without a call.
    if (begin == 0 && end == s.size())
        return s;
    return s.mid(begin, end - begin);
}

QString FixedText::trimmed() const
{
    return TrimBlanks(m_text);
}

void FixedText::assign(const QString &value)
{
    qsizetype end = qMin<qsizetype>(value.size(), Width);
    // Never keep half of a character that needs two UTF-16 units.
    if (end < value.size() && end > 0 && value.at(end - 1).isHighSurrogate())
        --end;
    while (end > 0 && value.at(end - 1) == QLatin1Char(' '))
        --end;
    m_text = value.left(end);
}

void ClearTagRecord(TagRecord &record)
{
    record = TagRecord{};
}

} // namespace orv
