#include "macros/TextTools.h"

#include "platform/Codec.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace orv {

namespace {

struct ToolCode {
    const char *code;
    TextTool::Kind kind;
    int arguments;
};
constexpr ToolCode ToolCodes[] = {
    {"$fix", TextTool::Repair, 0},     {"$und", TextTool::Underscores, 0}, {"$rep", TextTool::Replace, 2},
    {"$rex", TextTool::RegexReplace, 2}, {"$col", TextTool::Collapse, 0},  {"$tit", TextTool::Title, 0},
};

// One "{...}" argument from at (which must be "{"); at moves past it. False when there
// is none or it is not closed.
bool takeArgument(const QString &text, qsizetype &at, QString &value)
{
    if (at >= text.size() || text.at(at) != u'{')
        return false;
    value.clear();
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size() && (text.at(i + 1) == u'{' || text.at(i + 1) == u'}')) {
            value += text.at(++i);
            continue;
        }
        if (c == u'}') {
            at = i + 1;
            return true;
        }
        value += c;
    }
    return false;
}

// The tool whose code starts at p, with its arguments; the end of its text in end.
bool toolAt(const QString &text, qsizetype p, TextTool &tool, qsizetype &end)
{
    for (const ToolCode &t : ToolCodes) {
        if (!QStringView(text).sliced(p).startsWith(QLatin1String(t.code)))
            continue;
        qsizetype at = p + 4;
        tool = TextTool{t.kind, {}, {}};
        if (t.arguments == 2 && (!takeArgument(text, at, tool.from) || !takeArgument(text, at, tool.to)))
            return false;
        end = at;
        return true;
    }
    return false;
}

bool isBlank(QChar c)
{
    return c == u' ';
}

// ---- title case ----

bool isSmallWord(const QString &lower)
{
    static const QStringList small = {
        QStringLiteral("a"),    QStringLiteral("an"),   QStringLiteral("the"),  QStringLiteral("and"),
        QStringLiteral("but"),  QStringLiteral("or"),   QStringLiteral("nor"),  QStringLiteral("for"),
        QStringLiteral("of"),   QStringLiteral("on"),   QStringLiteral("in"),   QStringLiteral("at"),
        QStringLiteral("to"),   QStringLiteral("by"),   QStringLiteral("from"), QStringLiteral("with"),
        QStringLiteral("as"),   QStringLiteral("vs"),   QStringLiteral("vs."),  QStringLiteral("via"),
        QStringLiteral("per"),  QStringLiteral("into"), QStringLiteral("onto"), QStringLiteral("upon"),
    };
    return small.contains(lower);
}

bool isRomanNumeral(const QString &lower)
{
    // x{0,3} then ix, iv, or v?i{0,3}: ii, iv, xii, xiv, xxxviii...
    if (lower.size() < 2)
        return false;
    QStringView rest(lower);
    int tens = 0;
    while (tens < 3 && rest.startsWith(u'x')) {
        rest = rest.sliced(1);
        ++tens;
    }
    if (rest == u"ix" || rest == u"iv")
        return true;
    if (rest.startsWith(u'v'))
        rest = rest.sliced(1);
    return rest.size() <= 3 && std::all_of(rest.begin(), rest.end(), [](QChar c) { return c == u'i'; });
}

bool hasLetters(const QString &s)
{
    return std::any_of(s.cbegin(), s.cend(), [](QChar c) { return c.isLetter(); });
}

// One piece of a word between "-" or "/": capitalised, kept or put small.
QString casePiece(const QString &piece, bool small)
{
    // Leading punctuation ("(", "'", "\"") stays in front of the letter that is cased.
    qsizetype first = 0;
    while (first < piece.size() && !piece.at(first).isLetterOrNumber())
        ++first;
    if (first == piece.size())
        return piece;
    const QString body = piece.mid(first);
    const QString lower = body.toLower();
    QString core = lower;
    while (!core.isEmpty() && !core.back().isLetterOrNumber())
        core.chop(1);
    bool upperAfterFirst = false, lowerAny = false, upperAll = true;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        if (c.isLower()) {
            lowerAny = true;
            upperAll = false;
        }
        if (i > 0 && c.isUpper())
            upperAfterFirst = true;
    }
    // All capitals (more than one letter), or mixed like "iPod" / "McCartney": as written.
    if ((upperAll && body.size() > 1 && hasLetters(core) && core.size() > 1) || (upperAfterFirst && lowerAny))
        return piece;
    if (isRomanNumeral(core))
        return piece.left(first) + body.toUpper();
    if (small)
        return piece.left(first) + lower;
    return piece.left(first) + lower.left(1).toUpper() + lower.mid(1);
}

} // namespace

bool TakeTextTools(QString &text, std::vector<TextTool> &tools)
{
    qsizetype p = text.indexOf(QLatin1Char('$'));
    if (p < 0)
        return false;
    QString out;
    qsizetype from = 0;
    bool found = false;
    std::vector<TextTool> taken;
    for (; p >= 0; p = text.indexOf(QLatin1Char('$'), p + 1)) {
        TextTool tool;
        qsizetype end = 0;
        if (!toolAt(text, p, tool, end))
            continue;
        out += QStringView(text).mid(from, p - from);
        taken.push_back(tool);
        from = end;
        p = end - 1;
        found = true;
    }
    if (!found)
        return false;
    out += QStringView(text).mid(from);
    text = out;
    // By kind, then as written.
    std::stable_sort(taken.begin(), taken.end(), [](const TextTool &a, const TextTool &b) { return a.kind < b.kind; });
    tools.insert(tools.end(), taken.begin(), taken.end());
    return true;
}

QString ApplyCharacterTools(QString text, const std::vector<TextTool> &tools)
{
    for (const TextTool &t : tools) {
        switch (t.kind) {
        case TextTool::Repair:
            text = RepairMisdecoded(text);
            break;
        case TextTool::Underscores:
            text.replace(QLatin1Char('_'), QLatin1Char(' '));
            break;
        case TextTool::Replace:
            if (!t.from.isEmpty())
                text.replace(t.from, t.to);
            break;
        case TextTool::RegexReplace: {
            // An expression that is not one changes nothing.
            const QRegularExpression re(t.from);
            if (re.isValid() && !t.from.isEmpty()) {
                // "$1" as well as "\1" for a group.
                QString to = t.to;
                for (qsizetype i = 0; i + 1 < to.size(); ++i)
                    if (to.at(i) == u'$' && to.at(i + 1).isDigit())
                        to[i] = u'\\';
                text.replace(re, to);
            }
            break;
        }
        case TextTool::Collapse: {
            QString out;
            out.reserve(text.size());
            for (qsizetype i = 0; i < text.size(); ++i)
                if (!isBlank(text.at(i)) || out.isEmpty() || !isBlank(out.back()))
                    out += text.at(i);
            text = out;
            break;
        }
        case TextTool::Title:
            break;
        }
    }
    return text;
}

QString ApplyCaseTools(QString text, const std::vector<TextTool> &tools)
{
    for (const TextTool &t : tools)
        if (t.kind == TextTool::Title)
            return TitleCase(text);
    return text;
}

bool OnlyTextToolsAndModifiers(const QString &text)
{
    QString rest = text;
    std::vector<TextTool> tools;
    if (!TakeTextTools(rest, tools))
        return false;
    for (const char *m : {"$pro", "$upp", "$low", "$trm"})
        rest.remove(QLatin1String(m));
    return rest.trimmed().isEmpty();
}

QString TitleCase(const QString &text)
{
    const bool allCapitals = std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLower(); });
    const QString source = allCapitals ? text.toLower() : text;
    // Words: runs of anything but blanks.
    struct Word {
        qsizetype from, length;
    };
    std::vector<Word> words;
    for (qsizetype i = 0; i < source.size();) {
        if (source.at(i).isSpace()) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < source.size() && !source.at(j).isSpace())
            ++j;
        words.push_back({i, j - i});
        i = j;
    }
    QString out = source;
    bool startsPhrase = true; // the first word, and the first after "(", "[", " - ", ":"
    for (size_t w = 0; w < words.size(); ++w) {
        const QString word = source.mid(words[w].from, words[w].length);
        const bool last = w + 1 == words.size();
        const bool opens = word.front() == u'(' || word.front() == u'[';
        QString cased;
        // Pieces split at "-" and "/": each after the first is capitalised.
        qsizetype start = 0;
        bool firstPiece = true;
        for (qsizetype k = 0; k <= word.size(); ++k) {
            if (k < word.size() && word.at(k) != u'-' && word.at(k) != u'/')
                continue;
            const QString piece = word.mid(start, k - start);
            QString core;
            for (const QChar ch : piece)
                if (ch.isLetterOrNumber() || ch == u'.')
                    core += ch.toLower();
            const bool small = firstPiece && !startsPhrase && !last && !opens && isSmallWord(core);
            cased += casePiece(piece, small);
            if (k < word.size())
                cased += word.at(k);
            start = k + 1;
            firstPiece = false;
        }
        out.replace(words[w].from, words[w].length, cased);
        const QChar end = word.back();
        startsPhrase = word == u"-" || end == u':' || end == u'(' || end == u'[' || word == u"–";
    }
    return out;
}

namespace {

// The Windows-1252 byte of a character, or -1. The five bytes the code page leaves
// undefined come back as the C1 controls of the same number, as a misreading gives them.
int windows1252Byte(QChar c)
{
    static const std::array<char16_t, 32> high = [] {
        std::array<char16_t, 32> t{};
        for (int b = 0x80; b < 0xA0; ++b) {
            const QString s = FromWindows1252(QByteArray(1, char(b)));
            t[size_t(b - 0x80)] = s.size() == 1 && s.at(0) != QChar::ReplacementCharacter ? s.at(0).unicode() : char16_t(b);
        }
        return t;
    }();
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (size_t i = 0; i < high.size(); ++i)
        if (high[i] == u || (u == char16_t(0x80 + i)))
            return int(0x80 + i);
    return -1;
}

bool asWindows1252(const QString &text, QByteArray &bytes)
{
    bytes.clear();
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const int b = windows1252Byte(c);
        if (b < 0)
            return false;
        bytes += char(b);
    }
    return true;
}

// UTF-8 bytes shown as Windows-1252: the bytes are strict UTF-8 with at least one
// character beyond ASCII, and what they spell is no stranger than what was there.
bool repairUtf8(const QString &text, const QByteArray &bytes, QString &out)
{
    if (std::all_of(bytes.cbegin(), bytes.cend(), [](char b) { return uchar(b) < 0x80; }))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(bytes);
    if (utf8.hasError() || decoded == text)
        return false;
    for (const QChar c : decoded) {
        const char16_t u = c.unicode();
        // C1 controls and phonetic letters: what clean Latin text like "CAFÉ»" would turn into.
        if ((u >= 0x80 && u < 0xA0) || (u >= 0x250 && u < 0x300))
            return false;
    }
    out = decoded;
    return true;
}

// Windows-1251 (Cyrillic) bytes shown as Windows-1252: every word with a letter beyond
// ASCII is made of "À".."ÿ" (and "¨", "¸": Ё, ё) alone, and one has three or more. Latin
// text with accents mixes them with ASCII letters in its words, so it is left alone.
bool repairWindows1251(const QString &text, QString &out)
{
    const auto cyrillicByte = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0xC0 && u <= 0xFF) || u == 0xA8 || u == 0xB8;
    };
    bool longWord = false;
    bool any = false;
    for (qsizetype i = 0; i < text.size();) {
        if (!text.at(i).isLetter()) {
            if (text.at(i).unicode() >= 0x80 && !cyrillicByte(text.at(i)))
                return false;
            ++i;
            continue;
        }
        qsizetype j = i;
        int high = 0, ascii = 0, other = 0;
        for (; j < text.size() && text.at(j).isLetter(); ++j) {
            if (cyrillicByte(text.at(j)))
                ++high;
            else if (text.at(j).unicode() < 0x80)
                ++ascii;
            else
                ++other;
        }
        if (other || (high && ascii))
            return false;
        if (high) {
            any = true;
            longWord = longWord || high >= 3;
        }
        i = j;
    }
    if (!any || !longWord)
        return false;
    out.clear();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0xC0 && u <= 0xFF)
            out += QChar(char16_t(0x410 + (u - 0xC0)));
        else if (u == 0xA8)
            out += QChar(char16_t(0x401));
        else if (u == 0xB8)
            out += QChar(char16_t(0x451));
        else
            out += c;
    }
    return true;
}

} // namespace

QString RepairMisdecoded(const QString &text)
{
    QByteArray bytes;
    if (!asWindows1252(text, bytes))
        return text;
    QString out;
    if (repairUtf8(text, bytes, out))
        return out;
    if (repairWindows1251(text, out))
        return out;
    return text;
}

} // namespace orv
