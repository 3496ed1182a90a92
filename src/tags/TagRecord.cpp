#include "tags/TagRecord.h"

namespace orv {

QStringView TrimBlanksView(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s[begin] == u' ')
        ++begin;
    while (end > begin && s[end - 1] == u' ')
        --end;
    return s.sliced(begin, end - begin);
}

QString TrimBlanks(const QString &s)
{
    const QStringView trimmed = TrimBlanksView(s);
    // Most values have no blanks to remove: the same text, shared.
    if (trimmed.size() == s.size())
        return s;
    return trimmed.toString();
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
