// Template grammar: literal text mixed with value codes ("%filname", "%posm3u", ... see
// MacroTable) and modifiers ("$pro", "$upp", "$low", "$trm"). Matching is exact,
// case-sensitive, with no word boundaries; anything else is literal. "%fclear" anywhere
// empties the field. Codes are replaced one after the other in the table's expansion
// order, each over the whole text as the earlier ones left it. Then the modifiers that
// occur are removed, and the whole text is put in proper, upper, lower case and trimmed,
// in that order.
#include "macros/TemplateExpansion.h"

#include "macros/MacroCatalogue.h"
#include "macros/TextTools.h"
#include "tags/TagAccess.h"
#include "tags/TagFields.h"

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
QDateTime wallClock(std::time_t t = std::time(nullptr))
{
    std::tm local{};
    if (!localtime_r(&t, &local))
        return QDateTime::currentDateTime();
    return QDateTime(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                     QTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59)), Qt::UTC);
}

// The value codes as a trie over their characters after the "%" (lower-case letters and
// digits), so a position is matched in one step per character.
struct CodeTrie {
    static constexpr int Symbols = 26 + 10;
    static int symbol(char16_t c)
    {
        if (c >= u'a' && c <= u'z')
            return c - u'a';
        if (c >= u'0' && c <= u'9')
            return 26 + (c - u'0');
        return -1;
    }
    std::vector<std::array<int16_t, Symbols>> next; // 0: no way on (the root is never a child)
    std::vector<int> code;                           // expansion index ending at the node, or -1

    CodeTrie()
    {
        next.push_back({});
        code.push_back(-1);
        const auto &all = ExpansionCodes();
        for (size_t i = 0; i < all.size(); ++i) {
            size_t node = 0;
            const QString &text = all[i]->code;
            for (qsizetype k = 1; k < text.size(); ++k) {
                const int s = symbol(text.at(k).unicode());
                Q_ASSERT(s >= 0 && code[node] < 0); // no code is the beginning of another
                if (next[node][size_t(s)] == 0) {
                    next[node][size_t(s)] = int16_t(next.size());
                    next.push_back({});
                    code.push_back(-1);
                }
                node = size_t(next[node][size_t(s)]);
            }
            code[node] = int(i);
        }
    }
};

// The expansion index of the code that starts at position p (a "%"), or -1. At most one
// code can start at a position: none is the beginning of another.
int codeAt(QStringView text, qsizetype p)
{
    static const CodeTrie trie;
    size_t node = 0;
    for (qsizetype k = p + 1; k < text.size(); ++k) {
        const int s = CodeTrie::symbol(text[k].unicode());
        if (s < 0)
            return -1;
        node = size_t(trie.next[node][size_t(s)]);
        if (node == 0)
            return -1;
        if (trie.code[node] >= 0)
            return trie.code[node];
    }
    return -1;
}

// Which codes (by expansion index) occur in the text: one pass over its "%" signs
// instead of a search of the whole text per code.
std::bitset<64> codesIn(QStringView text)
{
    std::bitset<64> present;
    for (qsizetype p = text.indexOf(QLatin1Char('%')); p >= 0; p = text.indexOf(QLatin1Char('%'), p + 1)) {
        const int i = codeAt(text, p);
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
        if (!info.readsClock || m_env.now.isValid())
            return info.value(m_env);
        // The clock is read once per template, so that date, time and year agree.
        if (m_env.cache) {
            if (!m_cacheRead) {
                m_env.cache->now();
                m_cacheRead = true;
            }
            return m_env.cache->clockText(info, m_env);
        }
        if (!m_clocked)
            m_clocked.emplace(MacroEnvironment{m_env.context, m_env.values, m_env.old, wallClock()});
        return info.value(*m_clocked);
    }

private:
    const MacroEnvironment &m_env;
    std::optional<MacroEnvironment> m_clocked;
    bool m_cacheRead = false;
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

// The expansion index of the code the template consists of, or -1.
int singleCode(const QString &templ)
{
    if (!templ.startsWith(QLatin1Char('%')))
        return -1;
    const int i = codeAt(templ, 0);
    return i >= 0 && ExpansionCodes()[size_t(i)]->code.size() == templ.size() ? i : -1;
}

} // namespace

QDateTime ExpansionCache::now()
{
    const std::time_t second = std::time(nullptr);
    if (second != m_second || !m_clock.isValid()) {
        m_clock = wallClock(second);
        m_second = second;
        m_clockTexts.fill(QString());
    }
    return m_clock;
}

QString ExpansionCache::clockText(const MacroInfo &info, const MacroEnvironment &env)
{
    // Clock codes read nothing but the clock (and the locale), so within one second of it
    // their texts are the same for every template.
    QString &text = m_clockTexts.at(size_t(info.expansionOrder));
    if (text.isNull())
        text = info.value(MacroEnvironment{env.context, env.values, env.old, m_clock, this});
    return text;
}

int ExpansionCache::singleCode(const QString &templ)
{
    // The same stored text comes back for every file: its characters are found by their
    // address (the kept copy holds them unchanged) and checked.
    for (const Known &k : m_known)
        if (k.templ.constData() == templ.constData() && k.templ == templ)
            return k.code;
    const int code = orv::singleCode(templ);
    if (m_known.size() < MaxKnown)
        m_known.push_back(Known{templ, code});
    return code;
}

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
        const int i = codeAt(view, p);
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
    std::bitset<64> present = codesIn(text);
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
        present = codesIn(text);
        for (size_t j = 0; j <= i; ++j)
            present.reset(j);
    }
}

QString applyModifiers(QString text, const bool (&modifiers)[ModifierCount],
                       const std::vector<TextTool> &tools = {})
{
    if (!tools.empty())
        text = ApplyCharacterTools(std::move(text), tools);
    if (modifiers[Proper])
        text = ProperCase(text);
    if (modifiers[Upper])
        text = text.toUpper();
    if (modifiers[Lower])
        text = text.toLower();
    if (!tools.empty())
        text = ApplyCaseTools(std::move(text), tools);
    if (modifiers[Trim])
        text = TrimBlanks(text);
    return text;
}

// Every "%{name}" replaced by what the name pattern captured under that name (empty
// when it captured nothing: an optional part that was not there).
QString insertCaptures(const QString &text, const NameCaptures &captures)
{
    qsizetype at = text.indexOf(QLatin1String("%{"));
    if (at < 0)
        return text;
    QString out;
    qsizetype from = 0;
    for (; at >= 0; at = text.indexOf(QLatin1String("%{"), from)) {
        const qsizetype close = text.indexOf(QLatin1Char('}'), at + 2);
        if (close < 0)
            break;
        out += QStringView(text).mid(from, at - from);
        const QStringView name = QStringView(text).mid(at + 2, close - at - 2);
        for (const auto &c : captures) {
            if (c.first == name || (c.first.compare(name, Qt::CaseInsensitive) == 0 && FieldByName(name))) {
                out += c.second;
                break;
            }
        }
        from = close + 1;
    }
    out += QStringView(text).mid(from);
    return out;
}

bool holdsMarker(QStringView value)
{
    for (const QChar c : value)
        if (c == QLatin1Char('%') || c == QLatin1Char('$'))
            return true;
    return false;
}


// The usual template ("%filname", "%posfol$trm", "%posm3u - %filname"): every "%" starts
// a code, every "$" a modifier, and no value brings a "%" or "$" of its own. Then no
// replacement can form a code or a modifier with the text around it, so the result is
// the template's literal text and values side by side, with its modifiers taken out;
// a template of one code is that code's value itself. False, with nothing changed, when
// the template is not of that kind (the general steps then apply).
bool expandDirect(const QString &templ, CodeValues &valueOf, ExpansionCache *cache, QString &out,
                  bool (&modifiers)[ModifierCount])
{
    // Longer templates are rare; they take the general steps.
    constexpr int MaxPieces = 9;
    constexpr int MaxValues = 4;
    struct Piece {
        qsizetype from = 0, length = 0; // literal text of the template
        int value = -1;                 // or the index of a value
    };
    const auto &codes = ExpansionCodes();
    // The commonest template: one code alone. A run remembers which of its templates are.
    const int single = cache ? cache->singleCode(templ) : singleCode(templ);
    if (single >= 0) {
        QString value = valueOf(*codes[size_t(single)]);
        if (holdsMarker(value) || value.size() > MaxWorkingLength)
            return false;
        out = std::move(value);
        return true;
    }

    Piece pieces[MaxPieces];
    QString values[MaxValues];
    int pieceCount = 0;
    int valueCount = 0;
    bool found[ModifierCount] = {};

    const QStringView view(templ);
    const qsizetype n = view.size();
    qsizetype total = 0;
    qsizetype literalFrom = 0;
    const auto endLiteral = [&](qsizetype at) {
        if (at == literalFrom)
            return true;
        if (pieceCount == MaxPieces)
            return false;
        pieces[pieceCount++] = Piece{literalFrom, at - literalFrom, -1};
        total += at - literalFrom;
        return true;
    };
    const QChar *chars = view.data();
    for (qsizetype p = 0; p < n; ++p) {
        const char16_t c = chars[p].unicode();
        if (c != u'%' && c != u'$')
            continue;
        if (c == u'%') {
            const int i = codeAt(view, p);
            if (i < 0 || valueCount == MaxValues || !endLiteral(p) || pieceCount == MaxPieces)
                return false;
            QString value = valueOf(*codes[size_t(i)]);
            if (holdsMarker(value))
                return false;
            total += value.size();
            values[valueCount] = std::move(value);
            pieces[pieceCount++] = Piece{0, 0, valueCount++};
            p += codes[size_t(i)]->code.size() - 1;
            literalFrom = p + 1;
        } else {
            const int m = modifierAt(view, p);
            if (m < 0 || !endLiteral(p))
                return false;
            found[m] = true;
            p += modifierCode(m).size() - 1;
            literalFrom = p + 1;
        }
    }
    if (!endLiteral(n) || total > MaxWorkingLength)
        return false;

    if (pieceCount == 1 && pieces[0].value >= 0) {
        out = std::move(values[0]);
    } else if (pieceCount == 1 && pieces[0].length == n) {
        out = templ;
    } else {
        out.clear();
        out.reserve(total);
        for (int k = 0; k < pieceCount; ++k) {
            if (pieces[k].value >= 0)
                out.append(values[pieces[k].value]);
            else
                out.append(view.sliced(pieces[k].from, pieces[k].length));
        }
    }
    for (int m = 0; m < ModifierCount; ++m)
        modifiers[m] = modifiers[m] || found[m];
    return true;
}

} // namespace

QString ExpandTemplate(const QString &templ, const MacroEnvironment &env)
{
    // A template with "%fclear" is never expanded directly: that "%" starts no value code.
    QString text;
    bool modifiers[ModifierCount] = {};
    CodeValues valueOf(env);
    if (expandDirect(templ, valueOf, env.cache, text, modifiers))
        return applyModifiers(std::move(text), modifiers);

    const bool mayHoldCode = templ.contains(QLatin1Char('%'));
    if (mayHoldCode && holdsClear(templ))
        return QString();
    text = templ;
    // Every code starts with "%": a text without one needs no look-up at all.
    if (mayHoldCode) {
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
    // The text tools are taken first: their arguments may hold anything.
    std::vector<TextTool> tools;
    TakeTextTools(text, tools);
    takeModifiers(text, modifiers);
    // Name captures go in after that, so that text read from a path is only text: no
    // code or modifier in a file name is acted on. The modifiers still act on it.
    if (env.captures)
        text = insertCaptures(text, *env.captures);
    return applyModifiers(std::move(text), modifiers, tools);
}

QString PrepareTemplate(const QString &oldValue, const QString &templ)
{
    // Most templates start with a code: no blanks to remove, not modifiers alone.
    if (templ.size() > 1 && templ.front() == QLatin1Char('%') && templ.back() != QLatin1Char(' '))
        return templ;
    const QString trimmed = TrimBlanks(templ);
    // Text tools (alone or with modifiers) act on the field's value as modifiers do.
    if (trimmed.startsWith(QLatin1Char('$')) && OnlyTextToolsAndModifiers(trimmed))
        return TrimBlanks(oldValue) + trimmed;
    QString rest = trimmed;
    // Only a text made of the modifiers' letters and blanks can be modifiers alone.
    const auto modifierLetter = [](QChar c) {
        switch (c.unicode()) {
        case u'$': case u'p': case u'r': case u'o': case u'u': case u'l':
        case u'w': case u't': case u'm': case u' ':
            return true;
        default:
            return false;
        }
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
    if (std::all_of(templ.cbegin(), templ.cend(), [](QChar c) { return c == QLatin1Char(' '); }))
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
            for (const TagFieldInfo &f : TagFields()) {
                if (f.v1Text)
                    newRecord.*f.v1Text = apply(old.*f.v1Text, job.*f.v1Text);
            }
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
        for (const TagFieldInfo &f : TagFields()) {
            if (f.v1Text)
                newRecord.*f.v1Text = old.*f.v1Text;
        }
        newRecord.v1Genre = old.v1Genre;
    }

    if (job.V2MODIFY) {
        if (job.V2TAGEXIST) {
            newRecord.V2TAGEXIST = true;
            for (const TagFieldInfo &f : TagFields()) {
                if (f.field != TagField::Genre)
                    newRecord.*f.v2Text = apply(old.*f.v2Text, job.*f.v2Text);
            }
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
        for (const TagFieldInfo &f : TagFields())
            newRecord.*f.v2Text = old.*f.v2Text;
    }

    newRecord.V1MODIFY = job.V1MODIFY;
    newRecord.V2MODIFY = job.V2MODIFY;
    newRecord.v1tov2copy = job.v1tov2copy;
    newRecord.v2tov1copy = job.v2tov1copy;
    // The version a stored ID3v2 tag is converted to goes with the record to the write.
    newRecord.v2Version = job.V2MODIFY && job.V2TAGEXIST ? job.v2Version : 0;

    // A copy reads the new record, so it carries templates already applied; but when the
    // job removes the source version, the new record holds nothing of it any more and
    // the copy takes the file's own values of that version instead.
    const bool v1Removed = job.V1MODIFY && !job.V1TAGEXIST;
    const bool v2Removed = job.V2MODIFY && !job.V2TAGEXIST;
    if (job.v2tov1copy)
        CopyID3v2ToID3v1(v2Removed ? old : newRecord, newRecord);
    else if (job.v1tov2copy)
        CopyID3v1ToID3v2(v1Removed ? old : newRecord, newRecord);

    // The new record says what the file will hold: ID3v1 texts as their fields keep them,
    // and no ID3v2 tag where the job leaves it without a frame (ID3v2 needs one).
    if (newRecord.V1MODIFY && newRecord.V1TAGEXIST)
        ClipToId3v1(newRecord);
    // A tag that held none of them to begin with is left as it is: the job did not empty it.
    const auto allBlank = [](const TagRecord &r) {
        return std::all_of(TagFields().begin(), TagFields().end(),
                           [&r](const TagFieldInfo &f) { return (r.*f.v2Text).isBlank(); });
    };
    if (newRecord.V2MODIFY && newRecord.V2TAGEXIST && !old.v2OtherFrames && allBlank(newRecord)
        && !(old.V2TAGEXIST && allBlank(old)))
        newRecord.V2TAGEXIST = false;
}

QString UnreadableSourceReason(const TagRecord &old, const TagRecord &newRecord, const TagRecord &job,
                               const MacroEnvironment &env)
{
    if (!old.V2TAGEXIST || !old.v2Unreadable)
        return {};
    const QString reason = old.v2Problem.isEmpty() ? QStringLiteral("its ID3v2 tag could not be read") : old.v2Problem;
    // A copy to ID3v1 takes the fields ID3v1 has; the comment only when it reads as one (a
    // blank comment is not copied), so an unreadable one writes nothing.
    uint16_t copied = 0;
    for (const TagFieldInfo &f : TagFields()) {
        if (f.v1Key && f.field != TagField::Comment)
            copied |= f.v2UnreadableBit;
    }
    if (job.V1MODIFY && job.V1TAGEXIST && job.v2tov1copy && (old.v2Unreadable & copied))
        return reason;
    // The job built again with a mark in each unreadable field: a field that then comes
    // out different took its value from one of them, unless it is that field kept as it
    // stands (which writes nothing).
    TagRecord probed = old;
    for (const TagFieldInfo &f : TagFields()) {
        if (old.v2Unreadable & f.v2UnreadableBit)
            probed.*f.v2Text = QString(QChar(char16_t(0xE000 + int(f.field))));
    }
    TagRecord rebuilt;
    ClearTagRecord(rebuilt);
    const MacroEnvironment probeEnv{env.context, env.values, probed, env.now, env.cache, env.captures};
    BuildNewRecord(probed, rebuilt, job, probeEnv);
    for (const TagFieldInfo &f : TagFields()) {
        const bool keptAsItStands = (old.v2Unreadable & f.v2UnreadableBit) && rebuilt.*f.v2Text == probed.*f.v2Text;
        if (newRecord.*f.v2Text != rebuilt.*f.v2Text && !keptAsItStands)
            return reason;
        // An ID3v1 field that comes out as the file has it is not written, whatever it
        // would have taken (a blank comment, unreadable, is not copied).
        if (f.v1Text && newRecord.*f.v1Text != rebuilt.*f.v1Text && newRecord.*f.v1Text != old.*f.v1Text)
            return reason;
    }
    if (newRecord.v1Genre != rebuilt.v1Genre)
        return reason;
    return {};
}

} // namespace orv
