/*
 * Compiles a name pattern into an anchored regular expression and reads field values from the last
 * parts of a path. Compiler walks the text once with a cursor, recursing into each "%[" and "%(",
 * and returns a Piece holding the expression and the fewest and most "/" a match can cross. Each
 * field becomes a group named by its position, and groupNames keeps its field name at that index.
 * The constructor turns the slash counts into a range of path parts. match then tries the path's
 * tail from the most parts to the fewest, and the "re:" form instead searches the whole path
 * without its extension.
 */
#include "patterns/NamePattern.h"

#include "tags/TagFields.h"

#include <algorithm>

namespace orv {

namespace {

// What a piece of pattern compiles to, and how many "/" it can hold.
struct Piece {
    QString regex;
    // minSlashes is the count of "/" every match of the piece contains, maxSlashes the count the
    // longest can hold; match() turns them into the range of path parts to try.
    int minSlashes = 0, maxSlashes = 0;
};

// The field table's spelling of a field name; other names as written.
QString canonicalName(const QString &name)
{
    // Every spelling FieldByName accepts for one field ends as the same capture name.
    if (const auto field = FieldByName(name))
        return QString(FieldInfo(*field).name);
    return name;
}

bool validName(const QString &name)
{
    return !name.isEmpty()
        && std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.isLetterOrNumber() || c == u'_'; });
}

QString fieldRegex(const QString &name)
{
    // Numbers take digits only, so that "01 Title" splits at the number whatever follows.
    if (name == u"year")
        return QStringLiteral("[0-9]{4}");
    if (name == u"track" || name == u"disc")
        return QStringLiteral("[0-9]+?");
    // Blanks around the value are trimmed, and there must be something between them.
    return QStringLiteral("[ \\t]*[^/\\s][^/]*?");
}

// Recursive-descent compiler: m_at is the cursor, sequence() recurses with depth + 1 and leaves a
// closer unread for its caller to take, and error keeps the first failure only, which stops every
// loop.
class Compiler {
public:
    explicit Compiler(const QString &text)
        : m_text(text)
    {
    }
    QString error;
    QStringList groupNames;

    // The sequence up to one of the closers ("%]", "%|", "%)") or the end.
    Piece sequence(int depth)
    {
        Piece seq;
        while (m_at < m_text.size() && error.isEmpty()) {
            const QChar c = m_text.at(m_at);
            if (c == u' ') {
                while (m_at < m_text.size() && m_text.at(m_at) == u' ')
                    ++m_at;
                seq.regex += QStringLiteral("[ _]+");
                continue;
            }
            if (c == u'/') {
                ++m_at;
                seq.regex += QLatin1Char('/');
                ++seq.minSlashes;
                ++seq.maxSlashes;
                continue;
            }
            if (c != u'%') {
                seq.regex += QRegularExpression::escape(QString(c));
                ++m_at;
                continue;
            }
            if (m_at + 1 >= m_text.size()) {
                fail(QStringLiteral("a \"%\" at the end (write \"%%\" for the character)"));
                break;
            }
            const QChar next = m_text.at(m_at + 1);
            // At depth 0 no caller waits for a closer, so it is an error; deeper, the caller
            // checks which closer it is, so "%]" inside "%(" ends in a "%)" missing error.
            if (next == u']' || next == u'|' || next == u')') {
                if (depth == 0)
                    fail(QStringLiteral("\"%%1\" without its opening").arg(next));
                break; // the caller takes it
            }
            m_at += 2;
            if (next == u'{') {
                field(seq);
            } else if (next == u'[') {
                const Piece inner = sequence(depth + 1);
                if (!error.isEmpty())
                    break;
                if (!take(u']'))
                    break;
                // An optional piece may be absent, so its slashes raise only the maximum.
                seq.regex += QStringLiteral("(?:") + inner.regex + QStringLiteral(")?");
                seq.maxSlashes += inner.maxSlashes;
            } else if (next == u'(') {
                QStringList choices;
                int minSlashes = INT_MAX, maxSlashes = 0;
                for (;;) {
                    const Piece inner = sequence(depth + 1);
                    if (!error.isEmpty())
                        return seq;
                    choices << inner.regex;
                    minSlashes = std::min(minSlashes, inner.minSlashes);
                    maxSlashes = std::max(maxSlashes, inner.maxSlashes);
                    // The inner sequence stopped on a "%" followed by a closer; "%|" starts
                    // another choice.
                    if (m_at + 1 < m_text.size() && m_text.at(m_at + 1) == u'|') {
                        m_at += 2;
                        continue;
                    }
                    if (!take(u')'))
                        return seq;
                    break;
                }
                seq.regex += QStringLiteral("(?:") + choices.join(QLatin1Char('|')) + QLatin1Char(')');
                // Example: "%(a/b%|c%)" has choices with one and zero slashes, adding 0 to the
                // minimum and 1 to the maximum.
                seq.minSlashes += minSlashes;
                seq.maxSlashes += maxSlashes;
            } else {
                seq.regex += QRegularExpression::escape(QString(next));
            }
        }
        return seq;
    }

    bool atEnd() const { return m_at >= m_text.size(); }

private:
    void fail(const QString &why)
    {
        if (error.isEmpty())
            error = QStringLiteral("%1 (at character %2)").arg(why).arg(m_at + 1);
    }
    // The closer "%" + c at the current place.
    bool take(QChar c)
    {
        if (m_at + 1 < m_text.size() && m_text.at(m_at) == u'%' && m_text.at(m_at + 1) == c) {
            m_at += 2;
            return true;
        }
        fail(QStringLiteral("\"%%1\" missing").arg(c));
        return false;
    }
    void field(Piece &seq)
    {
        // The name runs to the first "}" after "%{", with no nesting.
        const qsizetype close = m_text.indexOf(QLatin1Char('}'), m_at);
        if (close < 0) {
            fail(QStringLiteral("\"%{\" without its \"}\""));
            return;
        }
        const QString name = m_text.mid(m_at, close - m_at).trimmed();
        m_at = close + 1;
        if (name == u"*") {
            seq.regex += QStringLiteral("[^/]*?");
            return;
        }
        if (!validName(name)) {
            fail(QStringLiteral("\"%{%1}\" is no name: letters, digits and \"_\" only, or \"*\"").arg(name));
            return;
        }
        const QString canonical = canonicalName(name);
        // Groups are named g0, g1, ... by position, so a name used twice or starting with a digit
        // still gives a valid expression.
        seq.regex += QStringLiteral("(?<g%1>").arg(groupNames.size()) + fieldRegex(canonical) + QLatin1Char(')');
        groupNames << canonical;
    }

    // A reference: the compiler must not outlive the text it was given, which the constructor
    // keeps alive while compiling.
    const QString &m_text;
    qsizetype m_at = 0;
};

// Where the extension of the file name starts (from its last "."), or the end.
qsizetype extensionStart(QStringView path)
{
    // The dot counts only after the last "/": "a.b/c" has no extension and its full size is
    // returned.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? dot : path.size();
}

void addCapture(NameCaptures &captures, const QString &name, const QString &value)
{
    const QString trimmed = value.trimmed();
    // A name captured twice keeps its first non-empty value, and empty values are never stored, so
    // a null CaptureValue means absent.
    if (trimmed.isEmpty() || !CaptureValue(captures, name).isNull())
        return;
    captures.append({name, trimmed});
}

} // namespace

NamePattern::NamePattern(const QString &text)
    : m_text(text)
{
    if (text.trimmed().isEmpty()) {
        m_error = QStringLiteral("the pattern is empty");
        return;
    }
    if (text.startsWith(QLatin1String("re:"))) {
        m_wholePath = true;
        m_regex.setPattern(text.mid(3));
        if (!m_regex.isValid()) {
            // patternErrorOffset counts from 0 in the text after "re:"; adding 3 for the prefix
            // and 1 for a 1-based count points into the whole pattern.
            m_error = QStringLiteral("not a regular expression: %1 (at character %2)")
                          .arg(m_regex.errorString())
                          .arg(m_regex.patternErrorOffset() + 4);
            return;
        }
        for (const QString &group : m_regex.namedCaptureGroups()) {
            if (group.isEmpty())
                continue;
            const QString name = canonicalName(group);
            m_groupNames << name;
            if (!m_names.contains(name))
                m_names << name;
        }
        if (m_names.isEmpty())
            m_error = QStringLiteral("the regular expression names no field: use groups such as (?<title>...)");
        m_regex.optimize();
        return;
    }
    Compiler compiler(text);
    const Piece whole = compiler.sequence(0);
    if (compiler.error.isEmpty() && !compiler.atEnd())
        compiler.error = QStringLiteral("unexpected text at the end");
    if (!compiler.error.isEmpty()) {
        m_error = compiler.error;
        return;
    }
    m_groupNames = compiler.groupNames;
    for (const QString &name : m_groupNames)
        if (!m_names.contains(name))
            m_names << name;
    m_minParts = whole.minSlashes + 1;
    m_maxParts = whole.maxSlashes + 1;
    // \A and \z make the expression cover the whole tried text, unlike the searched "re:" form.
    m_regex.setPattern(QStringLiteral("\\A(?:") + whole.regex + QStringLiteral(")\\z"));
    if (!m_regex.isValid()) {
        m_error = m_regex.errorString();
        return;
    }
    m_regex.optimize();
}

bool NamePattern::match(QStringView path, NameCaptures &captures) const
{
    captures.clear();
    if (!isValid())
        return false;
    const qsizetype end = extensionStart(path);
    if (m_wholePath) {
        const QRegularExpressionMatch m = m_regex.match(path.left(end).toString());
        if (!m.hasMatch())
            return false;
        for (const QString &group : m_regex.namedCaptureGroups())
            if (!group.isEmpty())
                addCapture(captures, canonicalName(group), m.captured(group));
        return true;
    }
    // Where each of the last parts starts: after the slashes, innermost first.
    QList<qsizetype> starts;
    qsizetype slash = path.left(end).lastIndexOf(QLatin1Char('/'));
    starts << slash + 1;
    // Stops at m_maxParts entries or at the path's start, where lastIndexOf gives -1 (start 0) or
    // 0 for a leading "/" (start 1).
    while (slash > 0 && starts.size() < m_maxParts) {
        slash = path.left(slash).lastIndexOf(QLatin1Char('/'));
        starts << slash + 1;
    }
    // Most parts first: for "A/2001 - B/01 T" and a pattern of one to three parts, the whole text
    // is tried, then "2001 - B/01 T", then "01 T"; fewer than m_minParts are never tried.
    for (qsizetype parts = std::min<qsizetype>(m_maxParts, starts.size()); parts >= m_minParts; --parts) {
        const qsizetype from = starts.at(parts - 1);
        const QRegularExpressionMatch m = m_regex.match(path.mid(from, end - from).toString());
        if (!m.hasMatch())
            continue;
        for (int i = 0; i < m_groupNames.size(); ++i)
            addCapture(captures, m_groupNames.at(i), m.captured(QStringLiteral("g%1").arg(i)));
        return true;
    }
    return false;
}

int MatchFirst(const QList<NamePattern> &patterns, QStringView path, NameCaptures &captures)
{
    for (int i = 0; i < patterns.size(); ++i)
        if (patterns.at(i).match(path, captures))
            return i;
    // match() clears captures itself, so this matters only when the list is empty.
    captures.clear();
    return -1;
}

QString CaptureValue(const NameCaptures &captures, QStringView name)
{
    for (const auto &c : captures)
        if (c.first == name)
            return c.second;
    return QString();
}

} // namespace orv
