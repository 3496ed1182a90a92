/*
 * Builds the one table of template macro codes and answers every question about them from it. Each
 * entry holds a code, its catalogue label, a catalogue position (1-based, 0 when not offered in
 * lists), an expansion order, a kind (a Value with a function that computes the text from a
 * MacroEnvironment, the Clear code, or a Modifier), and whether the result is a number. MacroTable
 * builds the table once on first use. ExpansionCodes, FindMacro, BuildMacroCatalogue and
 * IsNumericMacro then read it in expansion order, by code, in catalogue order, or by position. The
 * pointers they return point into that static vector, so the table is never changed after it is
 * built.
 */
#include "macros/MacroCatalogue.h"

#include "macros/MacroEnvironment.h"
#include "tags/TagAccess.h"

#include <QLocale>
#include <algorithm>
#include <utility>

namespace orv {

namespace {

// Index 0 is the folder that holds the file, 1 its parent, and so on. An index past the known
// folders gives an empty string, so %folp9 on a shallow path expands to nothing.
QString folderPart(const MacroEnvironment &env, int index)
{
    return index < env.values.FolderParts.size() ? env.values.FolderParts.at(index) : QString();
}

// The locale's time format with seconds but without the time zone.
QString timeWithSeconds(const QTime &time)
{
    // The format is built by hand from the long time format, with each time-zone letter 't'
    // dropped. Apostrophes toggle the quoted state and are kept, so a 't' inside quoted literal
    // text survives. For example "HH:mm:ss t" becomes "HH:mm:ss " and then "HH:mm:ss" after
    // trimming.
    const QLocale locale;
    const QString longFormat = locale.timeFormat(QLocale::LongFormat);
    QString format;
    bool quoted = false;
    for (const QChar c : longFormat) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        format += c;
    }
    format = format.trimmed();
    // A long format without a seconds field gives no benefit over the short one, so the short
    // format is used instead.
    if (!format.contains(QLatin1Char('s')))
        format = locale.timeFormat(QLocale::ShortFormat);
    return locale.toString(time, format);
}

// Level is 1-based, matching the digit in the code, so folp<1> reads FolderParts[0].
template <int Level>
QString folp(const MacroEnvironment &env)
{
    return folderPart(env, Level - 1);
}

QString posm3u(const MacroEnvironment &e)
{
    // The reference is at least 10, so a short list still gets two digits. Position 3 of 7 pads
    // against 10 and gives "03"; position 3 of 120 pads against 120 and gives "003".
    return PadNumber(e.context.ListPosition, e.context.ListCount > 9 ? e.context.ListCount : 10);
}
// The reference %posfol pads to (at least two digits), which "%foltotal" shares so that
// "%posfol/%foltotal" lines up.
qint64 folderReference(const MacroEnvironment &e)
{
    return e.values.FolderFileCount > 9 ? e.values.FolderFileCount : 10;
}
QString posfol(const MacroEnvironment &e)
{
    return PadNumber(e.context.FolderPosition, folderReference(e));
}

// Entries are appended group by group: the first catalogue, then the numbering codes, the later
// fields, the text tools and the hand-typed folder levels. Catalogue positions run on without gaps
// from 1 to 50. The Value codes' expansion orders are distinct, 1 to 45, so sorting by them gives
// one fixed sequence.
std::vector<MacroInfo> buildTable()
{
    using K = MacroKind;
    // Every code and label is plain ASCII, so Latin-1 decoding gives the same text.
    const auto L = [](const char *s) { return QString::fromLatin1(s); };
    // Catalogue order; the expansion order is the fourth column.
    std::vector<MacroInfo> t = {
        {L("%fclear"), L("Data - Clear field"), 1, 0, K::Clear, true,
         L("the whole field becomes empty"), nullptr},
        {L("%date"), L("Data - Current Date"), 2, 5, K::Value, false,
         L("today's date in the short date format"),
         [](const MacroEnvironment &e) { return QLocale().toString(e.now.date(), QLocale::ShortFormat); },
         true},
        {L("%time"), L("Data - Current Time"), 3, 6, K::Value, false,
         L("the current time with seconds"),
         [](const MacroEnvironment &e) { return timeWithSeconds(e.now.time()); }, true},
        {L("%year"), L("Data - Current Year"), 4, 7, K::Value, true, L("the current year, four digits"),
         [](const MacroEnvironment &e) {
             // PadNumber against 1000 keeps a year below 1000 at four digits, so year 987 gives
             // "0987".
             return PadNumber(e.now.date().year(), 1000); // four digits at least
         },
         true},
        {L("%posm3u"), L("Number - Position in whole list"), 5, 1, K::Value, true,
         L("position in the file list, zero-filled to the digits of the list count (at least two)"),
         posm3u},
        {L("%posfol"), L("Number - Position in folder"), 6, 2, K::Value, true,
         L("position among the consecutive list entries of the same folder, zero-filled to the "
           "digits of the folder's MP3 count (at least two)"),
         posfol},
        {L("%folp1"), L("Folder - 1st folder name"), 7, 8, K::Value, false,
         L("name of the folder that holds the file"),
         folp<1>},
        {L("%folp2"), L("Folder - 2nd folder name"), 8, 9, K::Value, false,
         L("name of that folder's parent"), folp<2>},
        {L("%folp3"), L("Folder - 3rd folder name"), 9, 10, K::Value, false, L("the next folder up"),
         folp<3>},
        {L("%folsart"), L("Folder - 1st folder split - Artist"), 10, 17, K::Value, false,
         L("artist part of the 1st folder name (Artist - Album [Label])"),
         [](const MacroEnvironment &e) { return e.values.FolderArtist; }},
        {L("%folsalb"), L("Folder - 1st folder split - Album"), 11, 18, K::Value, false,
         L("album part of the 1st folder name"),
         [](const MacroEnvironment &e) { return e.values.FolderAlbum; }},
        {L("%folslab"), L("Folder - 1st folder split - Label"), 12, 19, K::Value, false,
         L("label part of the 1st folder name"),
         [](const MacroEnvironment &e) { return e.values.FolderLabel; }},
        {L("%filname"), L("Filename - filename"), 13, 20, K::Value, false,
         L("file name without folder and extension"),
         [](const MacroEnvironment &e) { return e.values.FileBaseName; }},
        {L("%filsart"), L("Filename - split - Artist"), 14, 21, K::Value, false,
         L("artist part of the file name (Artist - Album [Label])"),
         [](const MacroEnvironment &e) { return e.values.FileArtist; }},
        {L("%filsalb"), L("Filename - split - Album"), 15, 22, K::Value, false,
         L("album part of the file name"), [](const MacroEnvironment &e) { return e.values.FileAlbum; }},
        {L("%filslab"), L("Filename - split - Label"), 16, 23, K::Value, false,
         L("label part of the file name"), [](const MacroEnvironment &e) { return e.values.FileLabel; }},
        {L("%sizea"), L("Size - Size (Autoformatted)"), 17, 3, K::Value, false,
         L("file size as Bytes, Kb or Mb"),
         [](const MacroEnvironment &e) { return FormatSize(e.values.FileSize); }},
        {L("%sizeb"), L("Size - Size (Bytes)"), 18, 4, K::Value, false, L("file size in bytes"),
         [](const MacroEnvironment &e) { return QString::number(e.values.FileSize); }},
        {L("%id3v1title"), L("Copy fields - Id3v1 Title"), 19, 24, K::Value, false,
         L("the file's current ID3v1 title"),
         [](const MacroEnvironment &e) { return TrimBlanks(e.old.v1title.text()); }},
        {L("%id3v1artist"), L("Copy fields - Id3v1 Artist"), 20, 25, K::Value, false,
         L("the file's current ID3v1 artist"),
         [](const MacroEnvironment &e) { return TrimBlanks(e.old.v1Artist.text()); }},
        {L("%id3v1album"), L("Copy fields - Id3v1 Album"), 21, 26, K::Value, false,
         L("the file's current ID3v1 album"),
         [](const MacroEnvironment &e) { return TrimBlanks(e.old.v1Album.text()); }},
        {L("%id3v1genre"), L("Copy fields - Id3v1 Genre"), 22, 27, K::Value, false,
         L("name of the file's current ID3v1 genre"),
         [](const MacroEnvironment &e) { return TrimBlanks(GenreName(e.old.v1Genre)); }},
        {L("%id3v1year"), L("Copy fields - Id3v1 Year"), 23, 29, K::Value, true,
         L("the file's current ID3v1 year"),
         [](const MacroEnvironment &e) { return TrimBlanks(e.old.v1Year.text()); }},
        {L("%id3v1track"), L("Copy fields - Id3v1 Track"), 24, 28, K::Value, true,
         L("the file's current ID3v1 track"),
         [](const MacroEnvironment &e) { return TrimBlanks(e.old.v1Track.text()); }},
        {L("%id3v2title"), L("Copy fields - Id3v2 Title"), 25, 30, K::Value, false,
         L("the file's current ID3v2 title"),
         [](const MacroEnvironment &e) { return TrimBlanks(e.old.v2title.text()); }},
        {L("%id3v2artist"), L("Copy fields - Id3v2 Artist"), 26, 31, K::Value, false,
         L("the file's current ID3v2 artist"),
         [](const MacroEnvironment &e) { return TrimBlanks(e.old.v2artist.text()); }},
        {L("%id3v2album"), L("Copy fields - Id3v2 Album"), 27, 32, K::Value, false,
         L("the file's current ID3v2 album"),
         [](const MacroEnvironment &e) { return TrimBlanks(e.old.v2album.text()); }},
        {L("%id3v2genre"), L("Copy fields - Id3v2 Genre"), 28, 33, K::Value, false,
         L("the file's current ID3v2 genre text"),
         [](const MacroEnvironment &e) { return TrimBlanks(e.old.v2genre.text()); }},
        {L("%id3v2year"), L("Copy fields - Id3v2 Year"), 29, 35, K::Value, true,
         L("the file's current ID3v2 year"),
         [](const MacroEnvironment &e) { return TrimBlanks(e.old.v2year.text()); }},
        {L("%id3v2track"), L("Copy fields - Id3v2 Track"), 30, 34, K::Value, true,
         L("the file's current ID3v2 track"),
         [](const MacroEnvironment &e) { return TrimBlanks(e.old.v2track.text()); }},
        {L("$pro"), L("Formatting - Make ProperCase"), 31, 0, K::Modifier, false,
         L("modifier: first letter of every word upper case, the rest lower case"), nullptr},
        {L("$low"), L("Formatting - Make LowerCase"), 32, 0, K::Modifier, false,
         L("modifier: lower case (wins over $upp and $pro)"), nullptr},
        {L("$upp"), L("Formatting - Make UpperCase"), 33, 0, K::Modifier, false,
         L("modifier: upper case (wins over $pro)"), nullptr},
        {L("$trm"), L("Formatting - Trim Spaces"), 34, 0, K::Modifier, false,
         L("modifier: remove leading and trailing blanks, after any case change"), nullptr},
    };
    // Numbering codes beyond the original catalogue: offered after it, replaced after the
    // codes above, so the original order of replacement is kept.
    const std::vector<MacroInfo> numbering = {
        {L("%foltotal"), L("Number - Files in folder"), 35, 36, K::Value, true,
         L("how many consecutive list entries share the file's folder, zero-filled like %posfol "
           "(\"%posfol/%foltotal\" gives 03/12)"),
         [](const MacroEnvironment &e) { return PadNumber(e.context.FolderCount, folderReference(e)); }},
        {L("%m3utotal"), L("Number - Files in whole list"), 36, 37, K::Value, true,
         L("how many files the list holds, zero-filled like %posm3u"),
         [](const MacroEnvironment &e) {
             // This is the same reference %posm3u uses, so "%posm3u/%m3utotal" lines up: 7 of 7
             // gives "07/07".
             return PadNumber(e.context.ListCount, e.context.ListCount > 9 ? e.context.ListCount : 10);
         }},
        {L("%filnum"), L("Filename - First number"), 37, 38, K::Value, true,
         L("the first number in the file name, digits as written (\"07 - Intro\" gives 07)"),
         [](const MacroEnvironment &e) { return FirstNumber(e.values.FileBaseName); }},
        {L("%foldisc"), L("Folder - Disc number"), 38, 39, K::Value, true,
         L("the disc number of a folder called \"CD 2\", \"Disc2\", \"Disk 2\" or \"CD2\" "
           "(any case; leading zeros dropped), empty otherwise"),
         [](const MacroEnvironment &e) {
             // FolderParts is checked first because at(0) on an empty list is not allowed. A file
             // with no known folder then yields an empty disc number.
             return e.values.FolderParts.isEmpty() ? QString() : DiscNumber(e.values.FolderParts.at(0));
         }},
    };
    // Appended after the first catalogue, so their catalogue positions 35 to 38 follow the last
    // original entry, $trm at 34.
    t.insert(t.end(), numbering.begin(), numbering.end());
    // The current values of the fields beyond the original six, after the numbering codes.
    // No code may begin another, so the album artist is "%id3v2albartist".
    const std::vector<MacroInfo> laterFields = {
        {L("%id3v2albartist"), L("Copy fields - Id3v2 Album Artist"), 39, 40, K::Value, false,
         L("the file's current ID3v2 album artist (TPE2)"),
         [](const MacroEnvironment &e) { return TrimBlanks(e.old.v2albumartist.text()); }},
        {L("%id3v2disc"), L("Copy fields - Id3v2 Disc"), 40, 41, K::Value, true,
         L("the file's current ID3v2 disc number (TPOS, \"n\" or \"n/N\")"),
         [](const MacroEnvironment &e) { return TrimBlanks(e.old.v2disc.text()); }},
        {L("%id3v2comment"), L("Copy fields - Id3v2 Comment"), 41, 42, K::Value, false,
         L("the file's current ID3v2 comment (language \"eng\", no description)"),
         [](const MacroEnvironment &e) { return TrimBlanks(e.old.v2comment.text()); }},
        {L("%id3v2composer"), L("Copy fields - Id3v2 Composer"), 42, 43, K::Value, false,
         L("the file's current ID3v2 composer (TCOM)"),
         [](const MacroEnvironment &e) { return TrimBlanks(e.old.v2composer.text()); }},
        {L("%id3v2compilation"), L("Copy fields - Id3v2 Compilation"), 43, 44, K::Value, true,
         L("the file's current ID3v2 compilation flag (TCMP: \"1\", or empty)"),
         [](const MacroEnvironment &e) { return TrimBlanks(e.old.v2compilation.text()); }},
        {L("%id3v1comment"), L("Copy fields - Id3v1 Comment"), 44, 45, K::Value, false,
         L("the file's current ID3v1 comment"),
         [](const MacroEnvironment &e) { return TrimBlanks(e.old.v1Comment.text()); }},
    };
    // These continue the positions at 39 and the expansion orders at 40, so all of them are
    // replaced after the numbering codes.
    t.insert(t.end(), laterFields.begin(), laterFields.end());
    // Text tools (macros/TextTools.h), after the later fields' codes.
    const std::vector<MacroInfo> tools = {
        {L("$tit"), L("Formatting - Title Case"), 45, 0, K::Modifier, false,
         L("modifier: title case that keeps words in capitals (AC-DC, USA) and roman numerals, capitalises "
           "after \"(\" and \"-\", and keeps short words (a, of, the, and...) small but first and last"),
         nullptr},
        {L("$und"), L("Formatting - Underscores to blanks"), 46, 0, K::Modifier, false,
         L("modifier: every \"_\" becomes a blank"), nullptr},
        {L("$col"), L("Formatting - Collapse blanks"), 47, 0, K::Modifier, false,
         L("modifier: every run of blanks becomes one blank"), nullptr},
        {L("$fix"), L("Formatting - Repair mis-decoded text"), 48, 0, K::Modifier, false,
         L("modifier: text that is UTF-8 or Windows-1251 (Cyrillic) read as Windows-1252 is decoded again; "
           "any other text is left exactly as it is"),
         nullptr},
        {L("$rep{old}{new}"), L("Formatting - Replace text"), 49, 0, K::Modifier, false,
         L("modifier: every \"old\" becomes \"new\" (a brace inside them is written with a backslash before it)"),
         nullptr},
        {L("$rex{re}{new}"), L("Formatting - Replace by regular expression"), 50, 0, K::Modifier, false,
         L("modifier: every match of the regular expression in the first braces becomes the text in the "
           "second, where $1, $2... stand for its groups (an expression that is not one changes nothing)"),
         nullptr},
    };
    // Modifiers get expansion order 0 and are left out of ExpansionCodes, because that list keeps
    // only Value entries. Their order of use is set outside this table.
    t.insert(t.end(), tools.begin(), tools.end());
    // Recognised by the expansion but not offered in the lists: typed by hand.
    for (const auto &[level, fn] : {std::pair{4, &folp<4>}, {5, &folp<5>}, {6, &folp<6>},
                                    {7, &folp<7>}, {8, &folp<8>}, {9, &folp<9>}}) {
        // Catalogue position 0 keeps these out of BuildMacroCatalogue and IsNumericMacro. An
        // expansion order of 7 + level gives 11 to 16, placing %folp4 to %folp9 right after %folp3
        // (10) and before %folsart (17). For level 4 the text reads "4th folder name upward...".
        t.push_back({QStringLiteral("%folp%1").arg(level), QString(), 0, 7 + level, K::Value, false,
                     QStringLiteral("%1th folder name upward from the file's folder (typed by hand)").arg(level),
                     fn});
    }
    return t;
}

} // namespace

const std::vector<MacroInfo> &MacroTable()
{
    // A function-local static is built on the first call only, and that first initialisation is
    // thread-safe in C++11. Its elements never move afterwards, which keeps the pointers held by
    // ExpansionCodes and returned by FindMacro valid for the whole run.
    static const std::vector<MacroInfo> table = buildTable();
    return table;
}

const std::vector<const MacroInfo *> &ExpansionCodes()
{
    // Only Value entries are kept; the Clear code and the modifiers have no function to run. The
    // sorted pointers put %posm3u (1) first, then %posfol (2), %sizea (3) and %sizeb (4), ahead of
    // the date codes. %id3v1track (28) comes before %id3v1year (29).
    static const std::vector<const MacroInfo *> codes = [] {
        std::vector<const MacroInfo *> v;
        for (const MacroInfo &info : MacroTable())
            if (info.kind == MacroKind::Value)
                v.push_back(&info);
        std::sort(v.begin(), v.end(), [](const MacroInfo *a, const MacroInfo *b) {
            return a->expansionOrder < b->expansionOrder;
        });
        return v;
    }();
    return codes;
}

// A linear, case-sensitive match on the whole code that returns the first hit, or null when
// nothing matches. Codes written with braces are stored with their placeholder text, so "$rep"
// alone finds nothing, while "%folp7" finds its hand-typed entry.
const MacroInfo *FindMacro(const QString &code)
{
    for (const MacroInfo &info : MacroTable())
        if (info.code == code)
            return &info;
    return nullptr;
}

void BuildMacroCatalogue(MacroCatalogue &catalogue)
{
    // Only entries with a positive position are offered. The hand-typed %folp4 to %folp9 stay out
    // of the lists but are still expanded.
    std::vector<const MacroInfo *> offered;
    for (const MacroInfo &info : MacroTable())
        if (info.cataloguePosition > 0)
            offered.push_back(&info);
    // Positions are distinct, so the order is fixed. Because the table's own order already matches
    // position order, the sort changes nothing today but keeps the lists right if entries are
    // added out of order.
    std::sort(offered.begin(), offered.end(), [](const MacroInfo *a, const MacroInfo *b) {
        return a->cataloguePosition < b->cataloguePosition;
    });
    // Descriptions and Codes are appended in step, so index i of one belongs to index i of the
    // other. Entries are added to whatever the catalogue already holds, so calling this twice on
    // the same catalogue lists every code twice.
    for (const MacroInfo *info : offered) {
        catalogue.Descriptions.append(info->description);
        catalogue.Codes.append(info->code);
    }
}

// The position is a 1-based catalogue position, as used by BuildMacroCatalogue's lists. For
// example 5 is %posm3u and gives true, while 13 is %filname and gives false.
bool IsNumericMacro(int position)
{
    // Position 0 would otherwise match the first hand-typed %folp entry, and a negative value
    // means no choice was made.
    if (position <= 0)
        return false;
    for (const MacroInfo &info : MacroTable())
        if (info.cataloguePosition == position)
            return info.numeric;
    // A position beyond the catalogue (51 or more) matches nothing and is treated as not numeric.
    return false;
}

} // namespace orv
