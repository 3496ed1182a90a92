// Template grammar: literal text mixed with value codes ("%filname", "%posm3u", ... see
// MacroTable) and modifiers ("$pro", "$upp", "$low", "$trm"). Matching is exact,
// case-sensitive, with no word boundaries; anything else is literal. "%fclear" anywhere
// empties the field. Codes are replaced one after the other in the table's expansion
// order, each over the whole text as the earlier ones left it. Then the modifiers that
// occur are removed, and the whole text is put in proper, upper, lower case and trimmed,
// in that order.
#include "macros/TemplateExpansion.h"

#include "macros/MacroCatalogue.h"
#include "tags/TagAccess.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <ctime>
#include <optional>

namespace orv {

namespace {

const QString &clearCode()
{
    static const QString code = QStringLiteral("%fclear");
    return code;
}

// In the order they are looked for and applied.
enum Modifier { Proper, Upper, Lower, Trim, ModifierCount };

const QString &modifierCode(int m)
{
    static const QString codes[ModifierCount] = {QStringLiteral("$pro"), QStringLiteral("$upp"),
                                                 QStringLiteral("$low"), QStringLiteral("$trm")};
    return codes[m];
}

// Values may themselves hold codes that later replacements expand, so crafted tags can
// grow the text geometrically, past any memory. The stored field keeps 256 characters,
// so text this far in only matters behind 65,000 leading blanks that "$trm" removes:
// the text is cut here, remembering any modifier in the part cut off.
constexpr qsizetype MaxWorkingLength = qsizetype(1) << 16;

// The local wall-clock time, carried as a UTC value holding the local date and time
// fields: a local-time QDateTime would look the time zone up again (a file read) on
// every call, which costs more than the rest of a template.
QDateTime wallClock()
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return QDateTime::currentDateTime();
    return QDateTime(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                     QTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59)), Qt::UTC);
}

// The expansion index of the code that starts at position p (a "%"), or -1. At most one
// code can start at a position: none is the beginning of another.
int codeAt(QStringView text, qsizetype p, const std::vector<const MacroInfo *> &codes)
{
    // Codes grouped by the character after their "%", so a position is compared with a
    // handful of codes, not all of them.
    static const std::array<std::vector<int>, 128> bySecond = [] {
        std::array<std::vector<int>, 128> index;
        const auto &all = ExpansionCodes();
        for (size_t i = 0; i < all.size(); ++i)
            index[all[i]->code.at(1).unicode() & 127].push_back(int(i));
        return index;
    }();
    if (p + 1 >= text.size() || text[p + 1].unicode() >= 128)
        return -1;
    for (const int i : bySecond[text[p + 1].unicode()]) {
        const QString &code = codes[size_t(i)]->code;
        const qsizetype n = code.size();
        if (n > text.size() - p)
            continue;
        const QChar *c = code.constData();
        const QChar *t = text.data() + p;
        qsizetype k = 2;
        while (k < n && t[k] == c[k])
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

// Which codes (by expansion index) occur in the text: one pass over its "%" signs
// instead of a search of the whole text per code.
std::bitset<64> codesIn(QStringView text, const std::vector<const MacroInfo *> &codes)
{
    std::bitset<64> present;
    for (qsizetype p = text.indexOf(QLatin1Char('%')); p >= 0; p = text.indexOf(QLatin1Char('%'), p + 1)) {
        const int i = codeAt(text, p, codes);
        if (i >= 0)
            present.set(size_t(i));
    }
    return present;
}

// The value of a code for the current template; the clock is read at most once.
class CodeValues {
public:
    explicit CodeValues(const MacroEnvironment &env)
        : m_env(env)
    {
    }
    QString operator()(const MacroInfo &info)
    {
        if (info.readsClock && !m_env.now.isValid() && !m_clocked) {
            // Read once per template, so that date, time and year agree.
            m_clocked.emplace(MacroEnvironment{m_env.context, m_env.values, m_env.old, wallClock()});
        }
        return info.value(m_clocked ? *m_clocked : m_env);
    }

private:
    const MacroEnvironment &m_env;
    std::optional<MacroEnvironment> m_clocked;
};

bool holdsClear(QStringView text)
{
    const QString &clear = clearCode();
    for (qsizetype p = text.indexOf(QLatin1Char('%')); p >= 0; p = text.indexOf(QLatin1Char('%'), p + 1))
        if (text.sliced(p).startsWith(clear))
            return true;
    return false;
}

void noteModifiers(QStringView tail, bool (&present)[ModifierCount])
{
    for (int m = 0; m < ModifierCount; ++m)
        if (tail.contains(modifierCode(m)))
            present[m] = true;
}

int modifierAt(QStringView text, qsizetype p)
{
    for (int m = 0; m < ModifierCount; ++m)
        if (text.sliced(p).startsWith(modifierCode(m)))
            return m;
    return -1;
}

// Notes which modifiers occur and removes them: every "$pro", then every "$upp", "$low"
// and "$trm", each from the text as the earlier removals left it.
void takeModifiers(QString &text, bool (&present)[ModifierCount])
{
    const QStringView view(text);
    qsizetype p = view.indexOf(QLatin1Char('$'));
    if (p < 0)
        return;
    // When every "$" starts a modifier, no removal can join a "$" with what follows into
    // another one, so a single pass removes the same.
    bool found[ModifierCount] = {};
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (; p >= 0; p = view.indexOf(QLatin1Char('$'), from)) {
        const int m = modifierAt(view, p);
        if (m < 0)
            break;
        found[m] = true;
        out.append(view.mid(from, p - from));
        from = p + modifierCode(m).size();
    }
    if (p < 0) {
        out.append(view.mid(from));
        text = std::move(out);
        for (int m = 0; m < ModifierCount; ++m)
            present[m] = present[m] || found[m];
        return;
    }
    for (int m = 0; m < ModifierCount; ++m) {
        if (text.contains(modifierCode(m))) {
            present[m] = true;
            text.remove(modifierCode(m));
        }
    }
}

} // namespace

QString ProperCase(const QString &text)
{
    // Latin-1 text (the usual case) changes case one character for one character.
    const bool latin1 = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x100; });
    if (latin1) {
        QString out(text.size(), Qt::Uninitialized);
        bool wordStart = true;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            out[i] = c.isSpace() ? c : wordStart ? c.toTitleCase() : c.toLower();
            wordStart = c.isSpace();
        }
        return out;
    }
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (text.at(i).isSpace()) {
            out += text.at(i++);
            continue;
        }
        // One word: its first character (a whole code point) in title case, the rest lower.
        qsizetype end = i;
        while (end < n && !text.at(end).isSpace())
            ++end;
        char32_t first = text.at(i).unicode();
        qsizetype firstLength = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < end && text.at(i + 1).isLowSurrogate()) {
            first = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            firstLength = 2;
        }
        const char32_t title = QChar::toTitleCase(first);
        out += QString::fromUcs4(&title, 1);
        out += QStringView(text).mid(i + firstLength, end - i - firstLength).toString().toLower();
        i = end;
    }
    return out;
}

namespace {

// When every "%" of the text starts a code and no value brings a "%" of its own, no
// replacement can create a code for a later one, so replacing all codes in one pass
// gives what replacing them one after the other does. False when that does not hold.
bool replaceInOnePass(const QString &text, CodeValues &valueOf, QString &out)
{
    const auto &codes = ExpansionCodes();
    const QStringView view(text);
    out.clear();
    out.reserve(text.size() + 64);
    qsizetype from = 0;
    for (qsizetype p = view.indexOf(QLatin1Char('%')); p >= 0; p = view.indexOf(QLatin1Char('%'), from)) {
        const int i = codeAt(view, p, codes);
        if (i < 0)
            return false;
        const QString value = valueOf(*codes[size_t(i)]);
        if (value.contains(QLatin1Char('%')))
            return false;
        out.append(view.mid(from, p - from));
        out.append(value);
        from = p + codes[size_t(i)]->code.size();
    }
    out.append(view.mid(from));
    return true;
}

// Each code in turn over the whole text as the earlier ones left it.
void replaceOneByOne(QString &text, CodeValues &valueOf, bool (&modifiers)[ModifierCount])
{
    const auto &codes = ExpansionCodes();
    Q_ASSERT(codes.size() <= 64);
    std::bitset<64> present = codesIn(text, codes);
    for (size_t i = 0; i < codes.size() && present.any(); ++i) {
        if (!present.test(i))
            continue;
        text.replace(codes[i]->code, valueOf(*codes[i]));
        if (text.size() > MaxWorkingLength) {
            // A modifier may straddle the cut: look from a little before it.
            const qsizetype overlap = modifierCode(0).size() - 1;
            noteModifiers(QStringView(text).mid(MaxWorkingLength - overlap), modifiers);
            text.truncate(MaxWorkingLength);
        }
        // The value may bring codes of its own, or complete one with the text around it.
        present = codesIn(text, codes);
        for (size_t j = 0; j <= i; ++j)
            present.reset(j);
    }
}

} // namespace

QString ExpandTemplate(const QString &templ, const MacroEnvironment &env)
{
    const bool mayHoldCode = templ.contains(QLatin1Char('%'));
    if (mayHoldCode && holdsClear(templ))
        return QString();

    QString text = templ;
    bool modifiers[ModifierCount] = {};
    // Every code starts with "%": a text without one needs no look-up at all.
    if (mayHoldCode) {
        CodeValues valueOf(env);
        QString out;
        if (replaceInOnePass(text, valueOf, out)) {
            text = std::move(out);
            if (text.size() > MaxWorkingLength) {
                noteModifiers(QStringView(text).mid(MaxWorkingLength - (modifierCode(0).size() - 1)),
                              modifiers);
                text.truncate(MaxWorkingLength);
            }
        } else {
            replaceOneByOne(text, valueOf, modifiers);
        }
    }

    // The modifiers are found and removed before any case change, so that "$upp" cannot
    // turn a later "$low" into "$LOW" and hide it.
    takeModifiers(text, modifiers);
    if (modifiers[Proper])
        text = ProperCase(text);
    if (modifiers[Upper])
        text = text.toUpper();
    if (modifiers[Lower])
        text = text.toLower();
    if (modifiers[Trim])
        text = TrimBlanks(text);
    return text;
}

QString PrepareTemplate(const QString &oldValue, const QString &templ)
{
    const QString trimmed = TrimBlanks(templ);
    QString rest = trimmed;
    // Only a text made of the modifiers' letters and blanks can be modifiers alone.
    const auto modifierLetter = [](QChar c) {
        return QStringView(u"$proupplowtrm ").contains(c);
    };
    if (!trimmed.isEmpty() && !std::all_of(trimmed.cbegin(), trimmed.cend(), modifierLetter))
        return trimmed;
    bool present[ModifierCount] = {};
    takeModifiers(rest, present);
    if (!TrimBlanks(rest).isEmpty())
        return trimmed;
    QString result = TrimBlanks(oldValue);
    for (int m = 0; m < ModifierCount; ++m)
        if (present[m])
            result += modifierCode(m);
    return result;
}

QString ApplyTemplate(const QString &oldValue, const QString &templ, const MacroEnvironment &env)
{
    if (TrimBlanks(templ).isEmpty())
        return oldValue;
    return ExpandTemplate(PrepareTemplate(oldValue, templ), env);
}

void BuildNewRecord(const TagRecord &old, TagRecord &newRecord, const TagRecord &job,
                    const MacroEnvironment &env)
{
    const auto apply = [&env](const FixedText &oldField, const FixedText &jobField) {
        return ApplyTemplate(oldField.text(), jobField.text(), env);
    };

    if (job.V1MODIFY) {
        if (job.V1TAGEXIST) {
            newRecord.V1TAGEXIST = true;
            newRecord.v1Album = apply(old.v1Album, job.v1Album);
            newRecord.v1Artist = apply(old.v1Artist, job.v1Artist);
            newRecord.v1title = apply(old.v1title, job.v1title);
            newRecord.v1Track = apply(old.v1Track, job.v1Track);
            newRecord.v1Year = apply(old.v1Year, job.v1Year);
            const int position = job.v1Genre;
            if (position == 1)
                newRecord.v1Genre = 254;
            else if (position >= 2)
                newRecord.v1Genre = int16_t(position - 2);
            else // 0, and no selection at all: leave the genre as the file has it
                newRecord.v1Genre = old.v1Genre;
        } else {
            newRecord.V1TAGEXIST = false;
        }
    } else {
        newRecord.V1TAGEXIST = old.V1TAGEXIST;
        newRecord.v1Album = old.v1Album;
        newRecord.v1Artist = old.v1Artist;
        newRecord.v1title = old.v1title;
        newRecord.v1Track = old.v1Track;
        newRecord.v1Year = old.v1Year;
        newRecord.v1Genre = old.v1Genre;
    }

    if (job.V2MODIFY) {
        if (job.V2TAGEXIST) {
            newRecord.V2TAGEXIST = true;
            newRecord.v2album = apply(old.v2album, job.v2album);
            newRecord.v2artist = apply(old.v2artist, job.v2artist);
            newRecord.v2title = apply(old.v2title, job.v2title);
            newRecord.v2track = apply(old.v2track, job.v2track);
            newRecord.v2year = apply(old.v2year, job.v2year);
            // The genre text is taken as chosen, never expanded.
            const QString genre = TrimBlanks(job.v2genre.text());
            if (genre.isEmpty())
                newRecord.v2genre = old.v2genre;
            else if (genre == clearCode())
                newRecord.v2genre = QString();
            else
                newRecord.v2genre = job.v2genre;
        } else {
            newRecord.V2TAGEXIST = false;
        }
    } else {
        newRecord.V2TAGEXIST = old.V2TAGEXIST;
        newRecord.v2album = old.v2album;
        newRecord.v2artist = old.v2artist;
        newRecord.v2title = old.v2title;
        newRecord.v2track = old.v2track;
        newRecord.v2year = old.v2year;
        newRecord.v2genre = old.v2genre;
    }

    newRecord.V1MODIFY = job.V1MODIFY;
    newRecord.V2MODIFY = job.V2MODIFY;
    newRecord.v1tov2copy = job.v1tov2copy;
    newRecord.v2tov1copy = job.v2tov1copy;

    // A copy reads the new record, so it carries templates already applied; but when the
    // job removes the source version, the new record holds nothing of it any more and
    // the copy takes the file's own values of that version instead.
    const bool v1Removed = job.V1MODIFY && !job.V1TAGEXIST;
    const bool v2Removed = job.V2MODIFY && !job.V2TAGEXIST;
    if (job.v2tov1copy)
        CopyID3v2ToID3v1(v2Removed ? old : newRecord, newRecord);
    else if (job.v1tov2copy)
        CopyID3v1ToID3v2(v1Removed ? old : newRecord, newRecord);
}

} // namespace orv
