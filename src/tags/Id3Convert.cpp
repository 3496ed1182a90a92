// Converting an ID3v2 tag between versions 2.3 and 2.4 without losing a frame.
//
// Rules, for either direction:
//  - Dates: 2.3 TYER (+TDAT ddMM, +TIME HHmm) and 2.4 TDRC (yyyy[-MM-dd[THH:mm]]) are one
//    date; TORY and TDOR the same for the original date. A 2.4 date that the 2.3 frames
//    cannot hold whole (a month without a day, seconds) also goes into TXXX "TDRC" (or
//    "TDOR"), from which the way back takes it whole again. 2.3 TRDA becomes TDRC where the
//    tag has no other date, else TXXX "TRDA".
//  - IPLS and TIPL are the same list of (role, person) pairs.
//  - A text frame the target version lacks becomes a TXXX frame whose description is its
//    identifier (2.3 TSIZ, 2.4 TMOO, TMCL, ...); a TXXX frame so named becomes that frame
//    again where the target version has it and the tag does not have it already. TSOA,
//    TSOP and TSOT stay as they are: 2.3 readers widely read them.
//  - Genre: 2.3 "(17)(6)Refinement" is one value per code and one for the text in 2.4
//    ("17", "6", "Refinement"; a text that only repeats a code's name goes, as it says
//    nothing more); back in 2.3 the codes come first in parentheses, then the texts, one
//    starting with "(" escaped as "((".
//  - Several values (2.4, separated by NUL) become one in 2.3: joined by "/" in the
//    frames of people (the separator 2.3 defines there), by " / " elsewhere. Lists of
//    pairs (IPLS, TIPL, TMCL) keep their pairs. A 2.3 "A/B" is not split: "/" is also
//    part of many names.
//  - Encodings: Latin-1 and UTF-16 with BOM are valid in both and stay; 2.4 UTF-8 and
//    UTF-16BE text becomes Latin-1 (where it fits) or UTF-16 in 2.3, in every frame whose
//    layout is known.
//  - Frame flags move to the other version's bit positions, a group byte is kept;
//    compressed frames are stored inflated and unsynchronisation is undone (the content is
//    the same); an encrypted frame, or compressed data that does not inflate, refuses the
//    whole conversion. Frames of any other kind (RVAD, EQUA, RVA2, PRIV, unknown ones)
//    keep their bodies; bytes that are no frame stay as they stand.
//  - A 2.2 tag takes the 2.3 names of its frames (PIC a MIME type for its image format)
//    on its way; a 2.2 frame without a later name (CRM, unknown ones) refuses.
//  - The tag: a 2.4 footer goes (2.3 has none), an extended header keeps only its CRC
//    (the only part both versions have).
#include "tags/Id3Tags.h"
#include "tags/Id3Bytes.h"
#include "tags/Id3Header.h"

#include "tags/TagAccess.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <optional>

namespace orv {

int Id3v2Conversion::mappedFrames() const
{
    int n = 0;
    for (const int count : mapped)
        n += count;
    return n;
}

QString Id3v2Conversion::note() const
{
    if (from == to || !refusal.isEmpty() || from == 0)
        return {};
    const int n = mappedFrames();
    return QStringLiteral("2.%1\u21922.%2, %3 frame%4 mapped").arg(from).arg(to).arg(n).arg(n == 1 ? "" : "s");
}

namespace {

// Frame header flag bits: the first byte ("status") and the second ("format").
namespace Status23 {
constexpr uint8_t TagAlter = 0x80, FileAlter = 0x40, ReadOnly = 0x20;
}
namespace Status24 {
constexpr uint8_t TagAlter = 0x40, FileAlter = 0x20, ReadOnly = 0x10;
}
namespace Format23 {
constexpr uint8_t Compressed = 0x80, Encrypted = 0x40, Grouped = 0x20;
}
namespace Format24 {
constexpr uint8_t Grouped = 0x40, Compressed = 0x08, Encrypted = 0x04;
}
namespace TagFlag = id3::TagFlag;

struct Header {
    uint8_t status = 0; // in the tag's own version's bits
    bool compressed = false, encrypted = false, grouped = false;
    char group = 0;
};

Header headerOf(const Id3v2Frame &f, int major)
{
    Header h;
    if (major == 2 || f.raw.size() < 10) // 2.2 frames have no flags
        return h;
    h.status = static_cast<uint8_t>(f.raw.at(8));
    const auto format = static_cast<uint8_t>(f.raw.at(9));
    qsizetype groupAt = 10;
    if (major == 3) {
        h.compressed = format & Format23::Compressed;
        h.encrypted = format & Format23::Encrypted;
        h.grouped = format & Format23::Grouped;
        groupAt += (h.compressed ? 4 : 0) + (h.encrypted ? 1 : 0);
    } else {
        h.compressed = format & Format24::Compressed;
        h.encrypted = format & Format24::Encrypted;
        h.grouped = format & Format24::Grouped;
    }
    if (h.grouped && groupAt < f.raw.size())
        h.group = f.raw.at(groupAt);
    return h;
}

uint8_t statusFor(uint8_t status, int to)
{
    static constexpr std::array<std::pair<uint8_t, uint8_t>, 3> bits = {
        {{Status23::TagAlter, Status24::TagAlter}, {Status23::FileAlter, Status24::FileAlter},
         {Status23::ReadOnly, Status24::ReadOnly}}};
    uint8_t out = 0;
    for (const auto &[b23, b24] : bits) {
        if (status & (to == 4 ? b23 : b24))
            out |= to == 4 ? b24 : b23;
    }
    return out;
}

bool fitsLatin1(const QString &s)
{
    return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
}

bool fitsLatin1(const QStringList &values)
{
    return std::all_of(values.cbegin(), values.cend(), [](const QString &v) { return fitsLatin1(v); });
}

QByteArray encodeString(const QString &s, int encoding)
{
    switch (encoding) {
    case 0:
        return s.toLatin1();
    case 3:
        return s.toUtf8();
    default: {
        // 1: UTF-16 with a byte order mark (little-endian, as most writers); 2: big-endian.
        QByteArray out = encoding == 1 ? QByteArray("\xFF\xFE", 2) : QByteArray();
        for (const QChar c : s) {
            const char lo = static_cast<char>(c.unicode() & 0xFF), hi = static_cast<char>(c.unicode() >> 8);
            out.append(encoding == 1 ? lo : hi);
            out.append(encoding == 1 ? hi : lo);
        }
        return out;
    }
    }
}

QByteArray terminator(int encoding)
{
    return QByteArray(encoding == 1 || encoding == 2 ? 2 : 1, '\0');
}

QString decodeString(QByteArrayView b, int encoding)
{
    if (encoding == 0)
        return QString::fromLatin1(b);
    if (encoding == 3)
        return QString::fromUtf8(b);
    bool little = encoding == 1;
    qsizetype at = 0;
    if (b.size() >= 2 && static_cast<uint8_t>(b.at(0)) == 0xFF && static_cast<uint8_t>(b.at(1)) == 0xFE) {
        little = true;
        at = 2;
    } else if (b.size() >= 2 && static_cast<uint8_t>(b.at(0)) == 0xFE && static_cast<uint8_t>(b.at(1)) == 0xFF) {
        little = false;
        at = 2;
    }
    QString s;
    for (; at + 1 < b.size(); at += 2) {
        const auto x = static_cast<uint8_t>(b.at(at)), y = static_cast<uint8_t>(b.at(at + 1));
        s.append(QChar(little ? char16_t(x | (y << 8)) : char16_t((x << 8) | y)));
    }
    return s;
}

// Where the string starting at from ends (its terminator), or -1.
qsizetype terminatorAt(const QByteArray &b, qsizetype from, int encoding)
{
    if (encoding == 1 || encoding == 2) {
        for (qsizetype i = from; i + 1 < b.size(); i += 2) {
            if (b.at(i) == '\0' && b.at(i + 1) == '\0')
                return i;
        }
        return -1;
    }
    return b.indexOf('\0', from);
}

// A text frame's body: encoding byte, values separated by terminators.
QByteArray textBody(int encoding, const QStringList &values)
{
    QByteArray out(1, static_cast<char>(encoding));
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            out += terminator(encoding);
        out += encodeString(values.at(i), encoding);
    }
    return out;
}

// The encoding a text of the target version gets, given the one it had.
int encodingFor(int major, int had, const QStringList &values)
{
    const bool latin = fitsLatin1(values);
    if (had == 0 || had == 1)
        return had == 0 && !latin ? 1 : had;
    if (major == 4)
        return had;
    return latin ? 0 : 1;
}

QString encodingName(int encoding)
{
    static const char *const names[] = {"Latin-1", "UTF-16", "UTF-16BE", "UTF-8"};
    return QLatin1String(encoding >= 0 && encoding < 4 ? names[encoding] : "?");
}

bool isTextId(const QByteArray &id)
{
    return id.size() == 4 && id.at(0) == 'T' && id != "TXXX";
}

bool isPeopleId(const QByteArray &id)
{
    static const QSet<QByteArray> people = {"TPE1", "TPE2", "TPE3", "TPE4", "TCOM", "TEXT", "TOLY", "TOPE"};
    return people.contains(id);
}

bool isPairList(const QByteArray &id)
{
    return id == "IPLS" || id == "TIPL" || id == "TMCL";
}

// Text frames only one of the versions defines (2.4's TSOA, TSOP and TSOT are left out:
// 2.3 readers widely read them as they are).
const QSet<QByteArray> &only23()
{
    static const QSet<QByteArray> ids = {"TYER", "TDAT", "TIME", "TORY", "TRDA", "TSIZ"};
    return ids;
}
const QSet<QByteArray> &only24()
{
    static const QSet<QByteArray> ids = {"TDEN", "TDOR", "TDRC", "TDRL", "TDTG", "TIPL", "TMCL", "TMOO", "TPRO", "TSST"};
    return ids;
}

// What a frame's body holds after its encoding byte, for re-encoding its texts.
enum class Field { Latin, Text, Rest, Binary, Fixed1, Fixed3, Fixed8, Synced };
const QMap<QByteArray, QList<Field>> &layouts()
{
    using F = Field;
    static const QMap<QByteArray, QList<Field>> l = {
        {"COMM", {F::Fixed3, F::Text, F::Rest}},
        {"USLT", {F::Fixed3, F::Text, F::Rest}},
        {"USER", {F::Fixed3, F::Rest}},
        {"APIC", {F::Latin, F::Fixed1, F::Text, F::Binary}},
        {"GEOB", {F::Latin, F::Text, F::Text, F::Binary}},
        {"WXXX", {F::Text, F::Binary}},
        {"OWNE", {F::Latin, F::Fixed8, F::Rest}},
        {"COMR", {F::Latin, F::Fixed8, F::Latin, F::Fixed1, F::Text, F::Text, F::Latin, F::Binary}},
        {"SYLT", {F::Fixed3, F::Fixed1, F::Fixed1, F::Text, F::Synced}},
    };
    return l;
}

// The body with its texts in encoding to; empty when the body does not follow its layout.
std::optional<QByteArray> reencodeBody(const QByteArray &body, const QList<Field> &layout, int to)
{
    const int from = static_cast<uint8_t>(body.at(0));
    QByteArray out(1, static_cast<char>(to));
    qsizetype at = 1;
    const auto text = [&](bool terminated) -> bool {
        const qsizetype end = terminatorAt(body, at, from);
        if (end < 0 && terminated)
            return false;
        const qsizetype stop = end < 0 ? body.size() : end;
        out += encodeString(decodeString(QByteArrayView(body).sliced(at, stop - at), from), to);
        if (end >= 0)
            out += terminator(to);
        at = end < 0 ? body.size() : end + terminator(from).size();
        return true;
    };
    const auto fixed = [&](qsizetype n) {
        if (at + n > body.size())
            return false;
        out += body.mid(at, n);
        at += n;
        return true;
    };
    for (const Field f : layout) {
        bool ok = true;
        switch (f) {
        case Field::Latin: {
            const qsizetype end = body.indexOf('\0', at);
            ok = end >= 0;
            if (ok) {
                out += body.mid(at, end + 1 - at);
                at = end + 1;
            }
            break;
        }
        case Field::Text:
            ok = text(true);
            break;
        case Field::Rest:
            while (ok && at < body.size())
                ok = text(false);
            break;
        case Field::Binary:
            out += body.mid(at);
            at = body.size();
            break;
        case Field::Fixed1:
            ok = fixed(1);
            break;
        case Field::Fixed3:
            ok = fixed(3);
            break;
        case Field::Fixed8:
            ok = fixed(8);
            break;
        case Field::Synced:
            while (ok && at < body.size())
                ok = text(true) && fixed(4);
            break;
        }
        if (!ok)
            return std::nullopt;
    }
    return out;
}

bool isGenreCode(const QString &code)
{
    return (!code.isEmpty() && std::all_of(code.begin(), code.end(), [](QChar c) { return c.isDigit(); }))
        || code == QLatin1String("RX") || code == QLatin1String("CR");
}

QString genreCodeName(const QString &code)
{
    if (code == QLatin1String("RX"))
        return QStringLiteral("Remix");
    if (code == QLatin1String("CR"))
        return QStringLiteral("Cover");
    return GenreName(code.toInt());
}

// A genre value's codes and texts, in the 2.3 form or the 2.4 one; a text that only
// repeats a code's name before it is left out.
struct GenreItem {
    QString value;
    bool code;
};
QList<GenreItem> genreItems(const QStringList &values)
{
    QList<GenreItem> items;
    for (QString v : values) {
        if (isGenreCode(v)) {
            items.push_back({v, true});
            continue;
        }
        QStringList names;
        while (v.startsWith(QLatin1Char('(')) && !v.startsWith(QLatin1String("(("))) {
            const qsizetype close = v.indexOf(QLatin1Char(')'));
            const QString code = close > 0 ? v.mid(1, close - 1) : QString();
            if (!isGenreCode(code))
                break;
            items.push_back({code, true});
            names << genreCodeName(code);
            v = v.mid(close + 1);
        }
        if (v.startsWith(QLatin1String("((")))
            v = v.mid(1);
        if (!v.isEmpty() && !names.contains(v))
            items.push_back({v, false});
    }
    return items;
}

QStringList genreUp(const QStringList &values)
{
    QStringList out;
    for (const GenreItem &item : genreItems(values))
        out << item.value;
    return out;
}

QString genreDown(const QStringList &values)
{
    QString codes;
    QStringList texts;
    for (const GenreItem &item : genreItems(values)) {
        if (item.code)
            codes += QLatin1Char('(') + item.value + QLatin1Char(')');
        else
            texts << (item.value.startsWith(QLatin1Char('(')) ? QLatin1Char('(') + item.value : item.value);
    }
    return codes + texts.join(QStringLiteral(" / "));
}

bool allDigits(QStringView s, qsizetype n)
{
    return s.size() == n && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A 2.4 timestamp as the 2.3 frames hold it.
struct SplitDate {
    QString year, ddmm, hhmm;
    bool whole = false; // the three frames hold all of it
};
std::optional<SplitDate> splitDate(const QString &t)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})(?:-(\\d{2})(?:-(\\d{2})(?:T(\\d{2})(?::(\\d{2})(?::(\\d{2}))?)?)?)?)?$"));
    const auto m = re.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    SplitDate d;
    d.year = m.captured(1);
    const bool month = m.hasCaptured(2), day = m.hasCaptured(3), hour = m.hasCaptured(4),
               minute = m.hasCaptured(5), second = m.hasCaptured(6);
    if (day)
        d.ddmm = m.captured(3) + m.captured(2);
    if (day && minute)
        d.hhmm = m.captured(4) + m.captured(5);
    d.whole = !month || (day && (!hour || (minute && !second)));
    return d;
}

// The 2.3 names of 2.2 frames (and of the ones some writers add: TCP, TST, TSA, TSP, TS2,
// TSC). CRM (encrypted) has none: its content cannot be read.
QByteArray name23(const QByteArray &id22)
{
    static const QHash<QByteArray, QByteArray> names = {
        {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"}, {"EQU", "EQUA"},
        {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"LNK", "LINK"}, {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"PIC", "APIC"},
        {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"},
        {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"},
        {"TEN", "TENC"}, {"TFT", "TFLT"}, {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"},
        {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"},
        {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"},
        {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TSI", "TSIZ"}, {"TSS", "TSSE"}, {"TT1", "TIT1"},
        {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"},
        {"ULT", "USLT"}, {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"},
        {"WPB", "WPUB"}, {"WXX", "WXXX"}, {"TCP", "TCMP"}, {"TST", "TSOT"}, {"TSA", "TSOA"}, {"TSP", "TSOP"},
        {"TS2", "TSO2"}, {"TSC", "TSOC"}};
    return names.value(id22);
}

// A 2.2 tag's frames as 2.3 frames (no flags); empty with a reason when one has no 2.3 form.
std::vector<Id3v2Frame> from22(const std::vector<Id3v2Frame> &frames, Id3v2Conversion &report)
{
    std::vector<Id3v2Frame> out;
    for (const Id3v2Frame &f : frames) {
        if (f.opaque()) {
            out.push_back(f);
            continue;
        }
        const QByteArray id = name23(f.id);
        if (id.isEmpty()) {
            report.refusal = QStringLiteral("its ID3v2.2 frame %1 has no counterpart in later versions, and "
                                            "would be lost")
                                 .arg(QString::fromLatin1(f.id));
            return {};
        }
        QByteArray body = f.data;
        if (f.id == "PIC") {
            // Encoding, a three-letter image format, then as in APIC: a MIME type instead.
            if (body.size() < 5) {
                report.refusal = QStringLiteral("its ID3v2.2 frame PIC is too short to be a picture");
                return {};
            }
            const QByteArray format = body.mid(1, 3).toUpper();
            const QByteArray mime = format == "JPG" ? QByteArray("image/jpeg")
                : format == "-->"                   ? QByteArray("-->")
                                                    : "image/" + format.toLower();
            body = body.left(1) + mime + QByteArray(1, '\0') + body.mid(4);
        }
        Id3v2Frame g;
        g.id = id;
        g.raw = id + id3::toBigEndian(quint32(body.size()), 4) + QByteArray(2, '\0') + body;
        g.data = body;
        g.source = f.source; // body may be a view of them
        g.readable = f.readable;
        out.push_back(std::move(g));
        if (id != f.id)
            ++report.mapped[QString::fromLatin1(f.id) + QStringLiteral("\u2192") + QString::fromLatin1(id)];
    }
    return out;
}

class Converter {
public:
    Converter(const std::vector<Id3v2Frame> &frames, int from, int to, Id3v2Conversion &report)
        : m_in(frames), m_from(from), m_to(to), m_report(report)
    {
        for (const auto &f : m_in) {
            if (!f.opaque())
                m_taken.insert(f.id);
        }
    }

    // Why the frames cannot be converted; empty when they can.
    QString check() const
    {
        for (const auto &f : m_in) {
            if (f.opaque())
                continue;
            const Header h = headerOf(f, m_from);
            if (h.compressed && !h.encrypted && f.data.isEmpty())
                return QStringLiteral("its ID3v2 frame %1 holds compressed data that does not inflate, and cannot "
                                      "be converted without losing it")
                    .arg(QString::fromLatin1(f.id));
            if (h.encrypted || !f.readable)
                return QStringLiteral("its ID3v2 frame %1 is encrypted, and cannot be converted without losing it")
                    .arg(QString::fromLatin1(f.id));
        }
        return {};
    }

    std::vector<Id3v2Frame> run()
    {
        if (m_to == 4)
            planUp();
        else
            planDown();
        for (size_t i = 0; i < m_in.size() && m_report.refusal.isEmpty(); ++i) {
            const Id3v2Frame &f = m_in[i];
            if (f.opaque()) {
                m_out.push_back(f);
                continue;
            }
            if (m_skip.contains(i))
                continue;
            if (const auto planned = m_planned.find(i); planned != m_planned.end()) {
                for (const Planned &p : planned->second)
                    emitText(f, p.id, p.values, p.kind, p.keepBody);
                continue;
            }
            if (m_to == 4)
                up(f);
            else
                down(f);
        }
        return std::move(m_out);
    }

private:
    struct Planned {
        QByteArray id;
        QStringList values;
        QString kind;
        bool keepBody = false;
    };

    QStringList valuesOf(const Id3v2Frame &f) const { return Id3v2Tag::values(f); }
    QString single(const Id3v2Frame &f) const { return valuesOf(f).join(QLatin1Char('/')); }
    int encodingOf(const Id3v2Frame &f) const { return f.data.isEmpty() ? 0 : static_cast<uint8_t>(f.data.at(0)); }

    int firstIndex(const char *id) const
    {
        for (size_t i = 0; i < m_in.size(); ++i)
            if (!m_in[i].opaque() && m_in[i].id == id)
                return int(i);
        return -1;
    }
    int firstTxxx(const char *description) const
    {
        for (size_t i = 0; i < m_in.size(); ++i)
            if (!m_in[i].opaque() && m_in[i].id == "TXXX" && valuesOf(m_in[i]).value(0) == QLatin1String(description))
                return int(i);
        return -1;
    }
    QString txxxValue(int i) const { return valuesOf(m_in[size_t(i)]).mid(1).join(QLatin1Char('/')); }

    void count(const QString &kind) { ++m_report.mapped[kind]; }

    void emitFrame(const Id3v2Frame &source, const QByteArray &id, const QByteArray &body)
    {
        const Header h = headerOf(source, m_from);
        const QByteArray group = h.grouped ? QByteArray(1, h.group) : QByteArray();
        const auto size = quint32(group.size() + body.size());
        char format = 0;
        if (h.grouped)
            format = static_cast<char>(m_to == 4 ? Format24::Grouped : Format23::Grouped);
        if (h.compressed)
            count(QStringLiteral("compressed\u2192stored"));
        Id3v2Frame f;
        f.id = id;
        f.raw = id + (m_to == 4 ? id3::toSyncsafe(size) : id3::toBigEndian(size, 4))
            + QByteArray(1, static_cast<char>(statusFor(h.status, m_to))) + QByteArray(1, format) + group + body;
        f.data = body;
        f.source = source.source; // body may be a view of them
        f.readable = true;
        m_out.push_back(std::move(f));
    }

    // A text frame id holding values; keepBody: the source's body says it already.
    void emitText(const Id3v2Frame &source, const QByteArray &id, const QStringList &values, const QString &kind,
                  bool keepBody)
    {
        if (!kind.isEmpty())
            count(kind);
        if (keepBody) {
            emitFrame(source, id, source.data);
            return;
        }
        const int encoding = encodingFor(m_to, encodingOf(source), values);
        emitFrame(source, id, textBody(encoding, values));
    }

    // A text frame of id as a TXXX frame named after it.
    Planned asTxxx(const Id3v2Frame &f, const QStringList &values) const
    {
        return {"TXXX", QStringList{QString::fromLatin1(f.id)} + values,
                QString::fromLatin1(f.id) + QStringLiteral("\u2192TXXX"), false};
    }

    // Whether id is free for a frame made here, and takes it.
    bool take(const QByteArray &id)
    {
        if (m_taken.contains(id))
            return false;
        m_taken.insert(id);
        return true;
    }

    void planUp()
    {
        // The date: TYER with TDAT and TIME, or TXXX "TDRC" where it says more; else TRDA.
        const int year = firstIndex("TYER"), date = firstIndex("TDAT"), time = firstIndex("TIME");
        const int precise = firstTxxx("TDRC");
        if (year >= 0 && take("TDRC")) {
            QString text = single(m_in[size_t(year)]);
            QStringList kinds{QStringLiteral("TYER\u2192TDRC")};
            const bool isYear = allDigits(text, 4);
            if (isYear && date >= 0 && allDigits(single(m_in[size_t(date)]), 4)) {
                const QString ddmm = single(m_in[size_t(date)]);
                text += QLatin1Char('-') + ddmm.mid(2, 2) + QLatin1Char('-') + ddmm.left(2);
                m_skip.insert(size_t(date));
                kinds << QStringLiteral("TDAT\u2192TDRC");
                if (time >= 0 && allDigits(single(m_in[size_t(time)]), 4)) {
                    const QString hhmm = single(m_in[size_t(time)]);
                    text += QLatin1Char('T') + hhmm.left(2) + QLatin1Char(':') + hhmm.mid(2);
                    m_skip.insert(size_t(time));
                    kinds << QStringLiteral("TIME\u2192TDRC");
                }
            }
            if (precise >= 0 && txxxValue(precise).startsWith(text) && isYear) {
                text = txxxValue(precise);
                m_skip.insert(size_t(precise));
                kinds << QStringLiteral("TXXX\u2192TDRC");
            }
            planDate(year, "TDRC", text, kinds);
        } else if (const int rda = firstIndex("TRDA"); rda >= 0 && firstTxxx("TDRC") < 0 && take("TDRC")) {
            planDate(rda, "TDRC", single(m_in[size_t(rda)]), {QStringLiteral("TRDA\u2192TDRC")});
        }
        const int original = firstIndex("TORY");
        if (original >= 0 && take("TDOR")) {
            QString text = single(m_in[size_t(original)]);
            QStringList kinds{QStringLiteral("TORY\u2192TDOR")};
            const int preciseOriginal = firstTxxx("TDOR");
            if (preciseOriginal >= 0 && allDigits(text, 4) && txxxValue(preciseOriginal).startsWith(text)) {
                text = txxxValue(preciseOriginal);
                m_skip.insert(size_t(preciseOriginal));
                kinds << QStringLiteral("TXXX\u2192TDOR");
            }
            planDate(original, "TDOR", text, kinds);
        }
    }

    void planDate(int at, const QByteArray &id, const QString &text, const QStringList &kinds)
    {
        const Id3v2Frame &f = m_in[size_t(at)];
        const bool same = valuesOf(f) == QStringList{text};
        std::vector<Planned> &p = m_planned[size_t(at)];
        p.push_back({id, {text}, kinds.first(), same});
        for (const QString &k : kinds.mid(1))
            count(k);
    }

    void up(const Id3v2Frame &f)
    {
        const QStringList values = valuesOf(f);
        if (f.id == "IPLS" && take("TIPL")) {
            emitText(f, "TIPL", values, QStringLiteral("IPLS\u2192TIPL"), true);
        } else if (only23().contains(f.id)) {
            const Planned p = asTxxx(f, values);
            emitText(f, p.id, p.values, p.kind, false);
        } else if (f.id == "TXXX" && values.size() >= 1 && only24().contains(values.first().toLatin1())
                   && take(values.first().toLatin1())) {
            emitText(f, values.first().toLatin1(), values.mid(1), QStringLiteral("TXXX\u2192") + values.first(),
                     false);
        } else if (f.id == "TCON") {
            const QStringList genres = genreUp(values);
            emitText(f, f.id, genres, genres == values ? QString() : QStringLiteral("TCON codes"), genres == values);
        } else {
            emitFrame(f, f.id, f.data);
        }
    }

    void planDown()
    {
        // TDRC becomes TYER, TDAT and TIME where the tag has none of them.
        const auto split = [&](const char *id, const QList<QByteArray> &into) {
            const int at = firstIndex(id);
            if (at < 0)
                return;
            const Id3v2Frame &f = m_in[size_t(at)];
            const QString text = single(f);
            const bool free = std::none_of(into.begin(), into.end(), [&](const QByteArray &i) { return m_taken.contains(i); });
            std::vector<Planned> &p = m_planned[size_t(at)];
            if (!free) {
                p.push_back(asTxxx(f, valuesOf(f)));
                return;
            }
            for (const QByteArray &i : into)
                m_taken.insert(i);
            const std::optional<SplitDate> d = splitDate(text);
            const QString kind = QString::fromLatin1(id) + QStringLiteral("\u2192") + QString::fromLatin1(into.first());
            if (!d) {
                p.push_back({into.first(), {text}, kind, valuesOf(f).size() == 1});
                return;
            }
            p.push_back({into.first(), {d->year}, kind, d->year == text && valuesOf(f).size() == 1});
            if (into.size() > 1 && !d->ddmm.isEmpty())
                p.push_back({into.at(1), {d->ddmm}, {}, false});
            if (into.size() > 2 && !d->hhmm.isEmpty())
                p.push_back({into.at(2), {d->hhmm}, {}, false});
            // TORY holds the year alone; TYER, TDAT and TIME down to the minute.
            const bool whole = into.size() == 1 ? d->year == text : d->whole;
            if (!whole)
                p.push_back({"TXXX", {QString::fromLatin1(id), text}, {}, false});
        };
        split("TDRC", {"TYER", "TDAT", "TIME"});
        split("TDOR", {"TORY"});
    }

    void down(const Id3v2Frame &f)
    {
        const QStringList values = valuesOf(f);
        const int encoding = encodingOf(f);
        const bool reencode = encoding == 2 || encoding == 3;
        const QString encodingKind = encodingName(encoding) + QStringLiteral("\u2192")
            + encodingName(encodingFor(3, encoding, values));
        if (f.id == "TIPL" && take("IPLS")) {
            emitText(f, "IPLS", values, QStringLiteral("TIPL\u2192IPLS"), !reencode);
        } else if (only24().contains(f.id)) {
            emitText(f, "TXXX", QStringList{QString::fromLatin1(f.id)} + (isPairList(f.id) ? values : joined(f.id, values)),
                     QString::fromLatin1(f.id) + QStringLiteral("\u2192TXXX"), false);
        } else if (f.id == "TXXX" && values.size() >= 1 && only23().contains(values.first().toLatin1())
                   && take(values.first().toLatin1())) {
            emitText(f, values.first().toLatin1(), joined(f.id, values.mid(1)),
                     QStringLiteral("TXXX\u2192") + values.first(), false);
        } else if (f.id == "TCON") {
            const QStringList genre{genreDown(values)};
            const bool same = genre == values && !reencode;
            emitText(f, f.id, genre, same ? QString() : QStringLiteral("TCON codes"), same);
        } else if (isTextId(f.id) || f.id == "TXXX") {
            const QStringList out = f.id == "TXXX" ? values.mid(0, 1) + joined(f.id, values.mid(1))
                : isPairList(f.id)                 ? values
                                                   : joined(f.id, values);
            const bool same = out == values && !reencode;
            const QString kind = same ? QString() : reencode ? encodingKind : QStringLiteral("values joined");
            emitText(f, f.id, out, kind, same);
        } else if (reencode && !f.data.isEmpty() && layouts().contains(f.id)) {
            const std::optional<QByteArray> body = reencodeBody(f.data, layouts().value(f.id), 1);
            if (!body) {
                m_report.refusal = QStringLiteral("its ID3v2 frame %1 does not follow its layout, so its text "
                                                  "cannot be re-encoded for version 2.3")
                                       .arg(QString::fromLatin1(f.id));
                return;
            }
            count(encodingName(encoding) + QStringLiteral("\u2192UTF-16"));
            emitFrame(f, f.id, *body);
        } else {
            emitFrame(f, f.id, f.data);
        }
    }

    // Several values as the one value 2.3 holds.
    static QStringList joined(const QByteArray &id, const QStringList &values)
    {
        if (values.size() <= 1)
            return values;
        return {values.join(isPeopleId(id) ? QStringLiteral("/") : QStringLiteral(" / "))};
    }

    const std::vector<Id3v2Frame> &m_in;
    int m_from, m_to;
    Id3v2Conversion &m_report;
    QSet<QByteArray> m_taken;
    QSet<size_t> m_skip;
    std::map<size_t, std::vector<Planned>> m_planned;
    std::vector<Id3v2Frame> m_out;
};

} // namespace

bool Id3v2Tag::convertTo(int major, Id3v2Conversion *report)
{
    // Every body is needed to convert, the large ones left undecoded by the parse too.
    for (Id3v2Frame &f : m_frames) {
        if (f.bodyDeferred)
            decodeBody(f);
    }
    Id3v2Conversion local;
    Id3v2Conversion &r = report ? *report : local;
    r = Id3v2Conversion{};
    r.from = m_major;
    r.to = major;
    if (major == m_major)
        return true;
    if (major != 3 && major != 4) {
        r.refusal = QStringLiteral("ID3v2 tags are converted to version 2.3 or 2.4 only");
        return false;
    }
    // A 2.2 tag goes by way of 2.3: its frames renamed, then as a 2.3 tag's.
    std::vector<Id3v2Frame> renamed;
    int from = m_major;
    if (from == 2) {
        renamed = from22(m_frames, r);
        if (!r.refusal.isEmpty())
            return false;
        from = 3;
    }
    const std::vector<Id3v2Frame> &source = r.from == 2 ? renamed : m_frames;
    if (from == major) {
        m_frames = std::move(renamed);
        m_major = major;
        m_revision = 0;
        m_flags &= static_cast<uint8_t>(~TagFlag::Unsynchronised);
        m_modified = true;
        return true;
    }
    Converter converter(source, from, major, r);
    r.refusal = converter.check();
    if (!r.refusal.isEmpty())
        return false;
    std::vector<Id3v2Frame> frames = converter.run();
    if (!r.refusal.isEmpty())
        return false;

    // The extended header keeps its CRC, the one part both versions have; the values are
    // filled in when the tag is rendered.
    bool crc = false;
    if (m_major == 3 && m_extended.size() >= 6)
        crc = static_cast<uint8_t>(m_extended.at(4)) & 0x80;
    if (m_major == 4 && m_extended.size() >= 6 && m_extended.at(4) == 1)
        crc = static_cast<uint8_t>(m_extended.at(5)) & 0x20;
    m_extended.clear();
    if (crc)
        m_extended = major == 3 ? id3::toBigEndian(10, 4) + QByteArray("\x80\x00", 2) + QByteArray(8, '\0')
                                : id3::toSyncsafe(12) + QByteArray("\x01\x20\x05", 3) + QByteArray(5, '\0');
    m_flags &= static_cast<uint8_t>(~(TagFlag::Unsynchronised | TagFlag::Footer | TagFlag::Extended));
    if (crc)
        m_flags |= TagFlag::Extended;
    m_frames = std::move(frames);
    m_major = major;
    m_revision = 0;
    m_modified = true;
    return true;
}

} // namespace orv
