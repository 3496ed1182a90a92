/*
 * Parses a name template into parts made of literal and field pieces, then expands it for one file
 * into a relative path whose parts are all valid file names. parse splits the text at "/" and
 * turns each "%{NAME}" into a field piece, refusing unknown names, unclosed braces and parts with
 * too many fields. expand puts one private-use placeholder character per field into the part's
 * text, takes out the part's text tools and modifiers, runs macro expansion, puts the values back
 * and then applies tools and modifiers to the whole. SafeNamePart finishes every part, and only
 * the last keeps the extension.
 */
#include "rename/NameTemplate.h"

#include "macros/TemplateExpansion.h"
#include "macros/TextTools.h"
#include "tags/TagAccess.h"
#include "tags/TagFields.h"

#include <QRegularExpression>

namespace orv {

namespace {

// Stands for a field's value while the rest of a part is expanded (a private-use
// character, so no code or modifier can match across it).
constexpr char16_t PlaceholderBase = 0xE000;
// One placeholder per field of a part, U+E000 to U+E0FF; parse refuses a part with more fields,
// since a further one would fall outside this range.
constexpr int MaxPlaceholders = 0x100;
// In the order they act: "$pro", "$upp", "$low", then "$trm" last.
constexpr const char *ModifierCodes[4] = {"$pro", "$upp", "$low", "$trm"};

bool isPlaceholder(QChar c)
{
    return c.unicode() >= PlaceholderBase && c.unicode() < PlaceholderBase + MaxPlaceholders;
}

// The path separators, the characters Windows keeps out of names, control characters and lone
// surrogates; a space is not among them, so ReplacementRefusal checks it apart.
bool refusedInName(char32_t c)
{
    switch (c) {
    case U'/': case U'\\': case U':': case U'*': case U'?': case U'"': case U'<': case U'>': case U'|':
        return true;
    default:
        // C0 and C1 controls and DEL; a lone surrogate has no UTF-8 form.
        return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xD800 && c <= 0xDFFF);
    }
}

// Letters that decompose to nothing ASCII but have a usual spelling in it.
QString asciiSpelling(char32_t c)
{
    switch (c) {
    case U'ß': return QStringLiteral("ss");
    case U'Æ': return QStringLiteral("AE");
    case U'æ': return QStringLiteral("ae");
    case U'Œ': return QStringLiteral("OE");
    case U'œ': return QStringLiteral("oe");
    case U'Ø': return QStringLiteral("O");
    case U'ø': return QStringLiteral("o");
    case U'Ł': return QStringLiteral("L");
    case U'ł': return QStringLiteral("l");
    case U'Đ': return QStringLiteral("D");
    case U'đ': return QStringLiteral("d");
    case U'Þ': return QStringLiteral("Th");
    case U'þ': return QStringLiteral("th");
    case U'ð': return QStringLiteral("d");
    case U'‘': case U'’': return QStringLiteral("'");
    case U'“': case U'”': return QStringLiteral("\"");
    case U'–': case U'—': return QStringLiteral("-");
    default: return QString();
    }
}

// ASCII stays, a letter in the table takes its spelling, and any other code point keeps the ASCII
// pieces of its decomposition when the rest is only non-spacing marks; otherwise it becomes
// replacement, which may be empty. Example: é gives e and a combining acute, so "e"; a CJK
// ideograph decomposes to itself and gives the replacement.
QString toAscii(const QString &text, const QString &replacement)
{
    QString out;
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x80) {
            out += QChar(char16_t(c));
            continue;
        }
        QString spelled = asciiSpelling(c);
        if (spelled.isEmpty()) {
            // Compatibility decomposition: the base letters stay, accents go.
            const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
            bool whole = true; // nothing left that no ASCII letter stands for
            for (const QChar d : decomposed)
                if (d.unicode() < 0x80)
                    spelled += d;
                else if (d.category() != QChar::Mark_NonSpacing)
                    whole = false;
            // One other non-ASCII piece, a symbol or a letter of another script, replaces the
            // whole character rather than keeping part of it.
            if (!whole)
                spelled.clear();
        }
        out += spelled.isEmpty() ? replacement : spelled;
    }
    return out;
}

bool isTrailingJunk(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char(' ');
}

// Leading spaces go but a leading dot stays; trailing spaces and dots both go. Example: "  .a. . "
// gives ".a".
QString trimPart(QString s)
{
    qsizetype start = 0;
    while (start < s.size() && s.at(start) == QLatin1Char(' '))
        ++start;
    qsizetype end = s.size();
    while (end > start && isTrailingJunk(s.at(end - 1)))
        --end;
    return s.mid(start, end - start);
}

// The longest start of text within bytes of UTF-8, cut between code points.
QString cutToBytes(const QString &text, int bytes)
{
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char16_t u = text.at(i).unicode();
        // UTF-8 length of what starts at i: 4 for a surrogate pair, else 1, 2 or 3 by the UTF-16
        // unit, a lone surrogate counting 3. Example: with 4 bytes, "aé€" keeps "a" (1) and "é"
        // (2) and stops before "€", which would make 6.
        const int n = pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        if (used + n > bytes)
            break;
        used += n;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

// Device names Windows keeps for itself in every folder, whatever the extension.
bool reservedOnWindows(const QString &name)
{
    // Only the text before the first dot counts, so "con.tar.gz" and "Com3.mp3" are both reserved,
    // while COM0 and LPT0 are not.
    const QString stem = name.section(QLatin1Char('.'), 0, 0).toUpper();
    static const QStringList plain = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                      QStringLiteral("NUL")};
    if (plain.contains(stem))
        return true;
    return stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))
        && stem.at(3) >= QLatin1Char('1') && stem.at(3) <= QLatin1Char('9');
}

QString fieldValue(const TagRecord &r, int index)
{
    // Takes the ID3v2 text through the table's member pointer; only when that is blank does it
    // fall back to the ID3v1 text, or, for the genre field, which has no ID3v1 text member, to
    // GenreName of v1Genre when V1TAGEXIST is set.
    const TagFieldInfo &f = TagFields()[size_t(index)];
    QString value = TrimBlanks((r.*f.v2Text).text());
    if (value.isEmpty()) {
        if (f.v1Text)
            value = TrimBlanks((r.*f.v1Text).text());
        else if (r.V1TAGEXIST && f.field == TagField::Genre)
            value = GenreName(r.v1Genre);
    }
    // "3/12" names the track 3.
    if (f.field == TagField::Track)
        value = TrimBlanks(value.section(QLatin1Char('/'), 0, 0));
    return value;
}

} // namespace

QString ReplacementRefusal(const QString &replacement)
{
    // Counts code points, not UTF-16 units, so a single character outside the BMP is accepted; an
    // empty replacement is accepted too.
    const QList<uint> chars = replacement.toUcs4();
    if (chars.size() > 1)
        return QStringLiteral("the replacement is one character or none, not \"%1\"").arg(replacement);
    if (!chars.isEmpty() && (refusedInName(chars.first()) || chars.first() == U' '))
        return QStringLiteral("the replacement \"%1\" is itself a character names cannot hold").arg(replacement);
    return QString();
}

QString ExtensionOfName(const QString &fileName)
{
    // dot > 0 gives a leading dot no extension: ".hidden" has none, "a.b.mp3" gives "mp3" and
    // "name." gives an empty one.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.mid(dot + 1) : QString();
}

QString SafeNamePart(const QString &part, const NameRules &rules, const QString &extension)
{
    QString text = rules.ascii ? toAscii(part, rules.replacement) : part;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair is copied whole; an unpaired surrogate reaches refusedInName and is
        // replaced.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else {
            out += refusedInName(c.unicode()) ? rules.replacement : QString(c);
        }
    }
    out = trimPart(out);
    const QString suffix = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    // The stem is cut to leave room for ".extension" within MaxPartBytes (extension "flac" takes 5
    // bytes, leaving 250), then trimmed again because the cut can end on a space or dot.
    out = trimPart(cutToBytes(out, MaxPartBytes - int(suffix.toUtf8().size())));
    // An empty stem gives an empty result even with an extension, never a bare ".mp3".
    if (out.isEmpty())
        return out;
    // A reserved device name gets the replacement, or "_" when that is empty, after its stem:
    // "CON" with "mp3" becomes "CON_.mp3".
    if (reservedOnWindows(out + suffix))
        out += rules.replacement.isEmpty() ? QStringLiteral("_") : rules.replacement;
    return out + suffix;
}

NameTemplate NameTemplate::parse(const QString &text, QString &error)
{
    NameTemplate t;
    t.m_text = text;
    int fieldsInPart = 0;
    QList<Piece> part;
    // Drops any placeholder-range characters the template itself holds, so expand cannot mistake
    // them for field values, and joins the text to a literal piece that ends the part.
    const auto literal = [&](const QString &s) {
        QString clean;
        for (const QChar c : s)
            if (!isPlaceholder(c))
                clean += c;
        if (clean.isEmpty())
            return;
        if (!part.isEmpty() && !part.last().field)
            part.last().text += clean;
        else
            part.append(Piece{false, 0, clean});
    };
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        // Every "/" outside a field ends a part, even an empty one; a leading "/" or "//" gives
        // empty folder parts, which expand leaves out.
        if (c == QLatin1Char('/')) {
            t.m_parts.append(part);
            part.clear();
            fieldsInPart = 0;
            ++i;
        } else if (text.mid(i, 2) == QLatin1String("%{")) {
            const qsizetype close = text.indexOf(QLatin1Char('}'), i + 2);
            const qsizetype slash = text.indexOf(QLatin1Char('/'), i + 2);
            // A "/" before the "}" counts as unclosed, so a field never spans two parts.
            if (close < 0 || (slash >= 0 && slash < close)) {
                error = QStringLiteral("the name template has a \"%{\" without its \"}\"");
                return NameTemplate();
            }
            const QString name = text.mid(i + 2, close - i - 2).trimmed();
            int index = -1;
            if (name.compare(QLatin1String("ext"), Qt::CaseInsensitive) != 0) {
                const std::optional<TagField> field = FieldByName(name);
                if (!field) {
                    QStringList known;
                    for (const TagFieldInfo &f : TagFields())
                        known << f.name;
                    known << QStringLiteral("ext");
                    error = QStringLiteral("the name template names no field \"%1\" (fields: %2)")
                                .arg(name, known.join(QStringLiteral(", ")));
                    return NameTemplate();
                }
                for (size_t r = 0; r < TagFields().size(); ++r)
                    if (TagFields()[r].field == *field)
                        index = int(r);
            }
            if (++fieldsInPart > MaxPlaceholders) {
                error = QStringLiteral("the name template has too many fields in one part");
                return NameTemplate();
            }
            part.append(Piece{true, index, QString()});
            i = close + 1;
        } else {
            // Searching from i + 1 keeps a "%" at i that does not open "%{" inside the literal, so
            // a macro such as "%..." reaches expansion whole.
            const qsizetype next = text.indexOf(QRegularExpression(QStringLiteral("[/%]")), i + 1);
            const qsizetype end = next < 0 ? text.size() : next;
            literal(text.mid(i, end - i));
            i = end;
        }
    }
    t.m_parts.append(part);
    // Fails when no part holds any piece, as for "" or "/"; a failure returns a default
    // NameTemplate, which is empty.
    bool any = false;
    for (const QList<Piece> &p : std::as_const(t.m_parts))
        any = any || !p.isEmpty();
    if (!any) {
        error = QStringLiteral("the name template is empty");
        return NameTemplate();
    }
    return t;
}

QString NameTemplate::expand(const TagRecord &newRecord, const QString &extension, const MacroEnvironment &env,
                             const NameRules &rules, QString *error) const
{
    QStringList parts;
    for (qsizetype p = 0; p < m_parts.size(); ++p) {
        const QList<Piece> &pieces = m_parts.at(p);
        const bool last = p + 1 == m_parts.size();
        QString working;
        QStringList values;
        QString literals;
        for (const Piece &piece : pieces) {
            if (!piece.field) {
                working += piece.text;
                literals += piece.text;
                continue;
            }
            // The field enters as U+E000 plus its count within the part, so codes and modifiers
            // inside its value are never seen by expansion.
            working += QChar(char16_t(PlaceholderBase + values.size()));
            values << (piece.index < 0 ? extension : fieldValue(newRecord, piece.index));
        }
        // The part's modifiers and text tools are taken out before the macros are
        // expanded and act once, after the values are in, on the values and the rest alike.
        std::vector<TextTool> tools;
        bool modifiers[4] = {};
        // A part of fields only skips tools, modifiers and macro expansion, so its values pass
        // unchanged to SafeNamePart.
        if (!literals.isEmpty()) {
            TakeTextTools(working, tools);
            for (int m = 0; m < 4; ++m) {
                const QLatin1String code(ModifierCodes[m]);
                modifiers[m] = working.contains(code);
                working.remove(code);
            }
        }
        QString expanded = literals.isEmpty() ? working : ExpandTemplate(working, env);
        QString text;
        text.reserve(expanded.size());
        for (const QChar c : std::as_const(expanded)) {
            const int k = isPlaceholder(c) ? c.unicode() - PlaceholderBase : -1;
            text += k >= 0 && k < values.size() ? values.at(k) : QString(c);
        }
        // Order of action: character tools, $pro, $upp, $low, case tools, then $trm; with both
        // $upp and $low the text ends lower-case, and a modifier written twice acts once.
        if (!tools.empty())
            text = ApplyCharacterTools(std::move(text), tools);
        if (modifiers[0])
            text = ProperCase(text);
        if (modifiers[1])
            text = text.toUpper();
        if (modifiers[2])
            text = text.toLower();
        if (!tools.empty())
            text = ApplyCaseTools(std::move(text), tools);
        if (modifiers[3])
            text = TrimBlanks(text);
        if (!last) {
            const QString safe = SafeNamePart(text, rules);
            if (!safe.isEmpty())
                parts << safe;
            continue;
        }
        const QString suffix = QLatin1Char('.') + extension;
        // A text already ending in ".EXT", compared with case, loses it, so "Song.mp3" with
        // extension "mp3" does not become "Song.mp3.mp3".
        if (!extension.isEmpty() && text.endsWith(suffix))
            text.chop(suffix.size());
        const QString safe = SafeNamePart(text, rules, extension);
        const QString stemOnly = extension.isEmpty() ? safe : safe.left(safe.size() - suffix.size());
        // A folder part that comes out empty is dropped, but an empty last part, such as one of
        // only blanks, dots or spaces, is an error.
        if (safe.isEmpty() || stemOnly.isEmpty()) {
            if (error)
                *error = QStringLiteral("the name template gives this file an empty name");
            return QString();
        }
        parts << safe;
    }
    return parts.join(QLatin1Char('/'));
}

} // namespace orv
