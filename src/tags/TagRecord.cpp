/*
 * Trims blank padding from text and stores FixedText values without their trailing blanks, sharing
 * the caller's string when nothing is removed.
 */
#include "tags/TagRecord.h"

namespace orv {

QStringView TrimBlanksView(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    // Only U+0020 counts as a blank. For example, "  ab " gives begin 2 and end 4, so the result
    // is "ab". An all-blank text meets in the middle and gives an empty view.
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

QString FixedText::cut(const QString &value)
{
    if (value.size() <= Width)
        return value;
    qsizetype end = Width;
    // With Width 256, a value whose character at index 255 is a high surrogate is cut at 255, so
    // the pair is not split.
    if (value.at(end - 1).isHighSurrogate())
        --end;
    return value.left(end);
}

void FixedText::assign(const QString &value)
{
    qsizetype end = value.size();
    while (end > 0 && value.at(end - 1) == QLatin1Char(' '))
        --end;
    // Leading blanks stay, and an all-blank value is stored as empty.
    m_text = end == value.size() ? value : value.left(end);
}

void ClearTagRecord(TagRecord &record)
{
    record = TagRecord{};
}

} // namespace orv
