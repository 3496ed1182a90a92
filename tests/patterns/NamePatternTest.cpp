/*
 * Tests NamePattern, which reads tag fields out of a file's path, and SuggestPatterns, which
 * proposes patterns for a list of paths. A pattern is built from its text, checked with isValid
 * and error, and then matched against a path, which fills NameCaptures with name and value pairs;
 * MatchFirst picks the first pattern in a list that matches. The helpers turn captures into a
 * key-ordered map and then into one string, so a failed comparison prints every field at once. One
 * table of real layouts drives both the matcher and the suggester, and the album cases check that
 * the top suggestion reads every file in a folder.
 */
#include "patterns/NamePattern.h"
#include "patterns/PatternSuggest.h"

#include <gtest/gtest.h>

#include <QMap>

using namespace orv;

namespace {

using Fields = QMap<QString, QString>;

// Copies the captures into a QMap, which orders them by key, so two sets of captures compare equal
// whatever order they were captured in. If a name appeared twice, QMap::insert would keep the last
// value.
Fields toMap(const NameCaptures &c)
{
    Fields m;
    for (const auto &p : c)
        m.insert(p.first, p.second);
    return m;
}

// An invalid pattern records a test failure together with its parse error, but the function still
// goes on to try the match. The function returns whatever captures match left, even when the match
// fails, so callers check both the flag and the fields. The flag is written only when a pointer is
// given.
Fields matchOf(const QString &pattern, const QString &path, bool *matched = nullptr)
{
    const NamePattern p(pattern);
    EXPECT_TRUE(p.isValid()) << pattern.toStdString() << ": " << p.error().toStdString();
    NameCaptures c;
    const bool ok = p.match(path, c);
    if (matched)
        *matched = ok;
    return toMap(c);
}

// Flattens the map into "key=value; " pairs in key order, so that EXPECT_EQ on two strings reports
// the whole difference readably. An empty map gives an empty string.
std::string show(const Fields &f)
{
    std::string s;
    for (auto it = f.cbegin(); it != f.cend(); ++it)
        s += it.key().toStdString() + "=" + it.value().toStdString() + "; ";
    return s;
}

struct Layout {
    const char *path; // relative to the folder the files were taken from
    const char *pattern;
    // Every field the pattern must capture, under the lower-case names of the field table.
    Fields expected;
    bool suggestedFirst; // whether suggest's first pattern reads exactly these fields
};

// Builds an expected field map from UTF-8 literals, so non-ASCII names and values in the table
// compare correctly with what the matcher read.
Fields F(std::initializer_list<std::pair<const char *, const char *>> list)
{
    Fields f;
    for (const auto &[k, v] : list)
        f.insert(QString::fromUtf8(k), QString::fromUtf8(v));
    return f;
}

// Built once as a function-local static; the test iterates over it and then records its size. The
// last two rows use an optional part, %[ ... %], that holds an alternative, %( ... %| ... %). In
// the first of them the file has no track number and no separator, so the whole optional part is
// skipped and no track field is expected. In the second it has both, and "02" is read.
const std::vector<Layout> &layouts()
{
    static const std::vector<Layout> rows = {
        {"Pink Floyd/1973 - The Dark Side Of The Moon/01 Speak to Me.mp3",
         "%{artist}/%{year} - %{album}/%{track} %{title}",
         F({{"artist", "Pink Floyd"}, {"year", "1973"}, {"album", "The Dark Side Of The Moon"}, {"track", "01"}, {"title", "Speak to Me"}}), true},
        {"Various Artists - Now 5 (CD2)/03 - Madonna - Holiday.mp3",
         "%{albumartist} - %{album}/%{track} - %{artist} - %{title}",
         F({{"albumartist", "Various Artists"}, {"album", "Now 5 (CD2)"}, {"track", "03"}, {"artist", "Madonna"}, {"title", "Holiday"}}), true},
        {"Abba - Gold/01 - Dancing Queen.mp3", "%{artist} - %{album}/%{track} - %{title}",
         F({{"artist", "Abba"}, {"album", "Gold"}, {"track", "01"}, {"title", "Dancing Queen"}}), true},
        {"Abba/Gold/01. Dancing Queen.mp3", "%{artist}/%{album}/%{track}. %{title}",
         F({{"artist", "Abba"}, {"album", "Gold"}, {"track", "01"}, {"title", "Dancing Queen"}}), true},
        {"The Beatles/Abbey Road (1969)/01 Come Together.mp3", "%{artist}/%{album} (%{year})/%{track} %{title}",
         F({{"artist", "The Beatles"}, {"album", "Abbey Road"}, {"year", "1969"}, {"track", "01"}, {"title", "Come Together"}}), true},
        {"Radiohead - OK Computer [1997]/02 - Paranoid Android.mp3", "%{artist} - %{album} [%{year}]/%{track} - %{title}",
         F({{"artist", "Radiohead"}, {"album", "OK Computer"}, {"year", "1997"}, {"track", "02"}, {"title", "Paranoid Android"}}), true},
        {"Led Zeppelin/IV/CD1/01 - Black Dog.mp3", "%{artist}/%{album}/CD%{disc}/%{track} - %{title}",
         F({{"artist", "Led Zeppelin"}, {"album", "IV"}, {"disc", "1"}, {"track", "01"}, {"title", "Black Dog"}}), true},
        {"Pink Floyd/The Wall/Disc 2/01 - Hey You.mp3", "%{artist}/%{album}/Disc %{disc}/%{track} - %{title}",
         F({{"artist", "Pink Floyd"}, {"album", "The Wall"}, {"disc", "2"}, {"track", "01"}, {"title", "Hey You"}}), true},
        {"Miles_Davis/Kind_of_Blue/01_So_What.mp3", "%{artist}/%{album}/%{track} %{title}",
         F({{"artist", "Miles_Davis"}, {"album", "Kind_of_Blue"}, {"track", "01"}, {"title", "So_What"}}), true},
        {"Daft Punk - Discovery/01 Daft Punk - One More Time.mp3",
         "%{albumartist} - %{album}/%{track} %{artist} - %{title}",
         F({{"albumartist", "Daft Punk"}, {"album", "Discovery"}, {"track", "01"}, {"artist", "Daft Punk"}, {"title", "One More Time"}}), true},
        {"Various Artists/Ministry of Sound/05. Stardust - Music Sounds Better.mp3",
         "%{albumartist}/%{album}/%{track}. %{artist} - %{title}",
         F({{"albumartist", "Various Artists"}, {"album", "Ministry of Sound"}, {"track", "05"}, {"artist", "Stardust"}, {"title", "Music Sounds Better"}}), true},
        {"Björk/1997 - Homogenic/03 - Jóga.mp3", "%{artist}/%{year} - %{album}/%{track} - %{title}",
         F({{"artist", "Björk"}, {"year", "1997"}, {"album", "Homogenic"}, {"track", "03"}, {"title", "Jóga"}}), true},
        {"坂本龍一/1983 - 戦場のメリークリスマス/01 - Merry Christmas Mr. Lawrence.mp3",
         "%{artist}/%{year} - %{album}/%{track} - %{title}",
         F({{"artist", "坂本龍一"}, {"year", "1983"}, {"album", "戦場のメリークリスマス"}, {"track", "01"}, {"title", "Merry Christmas Mr. Lawrence"}}), true},
        {"Кино/1988 - Группа крови/01 - Группа крови.mp3", "%{artist}/%{year} - %{album}/%{track} - %{title}",
         F({{"artist", "Кино"}, {"year", "1988"}, {"album", "Группа крови"}, {"track", "01"}, {"title", "Группа крови"}}), true},
        {"Nirvana - 1991 - Nevermind/01 - Smells Like Teen Spirit.mp3", "%{artist} - %{year} - %{album}/%{track} - %{title}",
         F({{"artist", "Nirvana"}, {"year", "1991"}, {"album", "Nevermind"}, {"track", "01"}, {"title", "Smells Like Teen Spirit"}}), true},
        {"Mr. Oizo/Flat Beat (1999)/01. Flat Beat.mp3", "%{artist}/%{album} (%{year})/%{track}. %{title}",
         F({{"artist", "Mr. Oizo"}, {"album", "Flat Beat"}, {"year", "1999"}, {"track", "01"}, {"title", "Flat Beat"}}), true},
        {"AC-DC/1980 - Back in Black/01 - Hells Bells.mp3", "%{artist}/%{year} - %{album}/%{track} - %{title}",
         F({{"artist", "AC-DC"}, {"year", "1980"}, {"album", "Back in Black"}, {"track", "01"}, {"title", "Hells Bells"}}), true},
        {"Queen/[1975] A Night at the Opera/11 - Bohemian Rhapsody.mp3", "%{artist}/[%{year}] %{album}/%{track} - %{title}",
         F({{"artist", "Queen"}, {"year", "1975"}, {"album", "A Night at the Opera"}, {"track", "11"}, {"title", "Bohemian Rhapsody"}}), true},
        {"Moby/(1999) Play/04 Porcelain.mp3", "%{artist}/(%{year}) %{album}/%{track} %{title}",
         F({{"artist", "Moby"}, {"year", "1999"}, {"album", "Play"}, {"track", "04"}, {"title", "Porcelain"}}), true},
        {"Massive Attack - Mezzanine/1-01 Angel.mp3", "%{artist} - %{album}/%{disc}-%{track} %{title}",
         F({{"artist", "Massive Attack"}, {"album", "Mezzanine"}, {"disc", "1"}, {"track", "01"}, {"title", "Angel"}}), true},
        {"Artist Name - Song Title.mp3", "%{artist} - %{title}", F({{"artist", "Artist Name"}, {"title", "Song Title"}}), true},
        {"Portishead/Dummy/Portishead - 03 - Sour Times.mp3", "%{albumartist}/%{album}/%{artist} - %{track} - %{title}",
         F({{"albumartist", "Portishead"}, {"album", "Dummy"}, {"artist", "Portishead"}, {"track", "03"}, {"title", "Sour Times"}}), true},
        {"Various Artists/Café del Mar Vol. 5/07. Lamb - Gorecki.mp3", "%{albumartist}/%{album}/%{track}. %{artist} - %{title}",
         F({{"albumartist", "Various Artists"}, {"album", "Café del Mar Vol. 5"}, {"track", "07"}, {"artist", "Lamb"}, {"title", "Gorecki"}}), true},
        {"The Prodigy - The Fat of the Land (1997)/01 - Smack My Bitch Up.mp3", "%{artist} - %{album} (%{year})/%{track} - %{title}",
         F({{"artist", "The Prodigy"}, {"album", "The Fat of the Land"}, {"year", "1997"}, {"track", "01"}, {"title", "Smack My Bitch Up"}}), true},
        {"Sigur Rós/2002 - ( )/01 - Untitled 1.mp3", "%{artist}/%{year} - %{album}/%{track} - %{title}",
         F({{"artist", "Sigur Rós"}, {"year", "2002"}, {"album", "( )"}, {"track", "01"}, {"title", "Untitled 1"}}), true},
        {"Μίκης Θεοδωράκης - Ζορμπάς/01 - Ο Χορός του Ζορμπά.mp3", "%{artist} - %{album}/%{track} - %{title}",
         F({{"artist", "Μίκης Θεοδωράκης"}, {"album", "Ζορμπάς"}, {"track", "01"}, {"title", "Ο Χορός του Ζορμπά"}}), true},
        {"Pixies/Doolittle/01 - Debaser (Remastered) [Live].mp3", "%{artist}/%{album}/%{track} - %{title}",
         F({{"artist", "Pixies"}, {"album", "Doolittle"}, {"track", "01"}, {"title", "Debaser (Remastered) [Live]"}}), true},
        {"Dr. Dre/2001/01 - Lolo (Intro).mp3", "%{artist}/%{album}/%{track} - %{title}",
         F({{"artist", "Dr. Dre"}, {"album", "2001"}, {"track", "01"}, {"title", "Lolo (Intro)"}}), true},
        {"Abba - Gold/Dancing Queen.mp3", "%{artist} - %{album}/%[%{track}%( - %|. %)%]%{title}",
         F({{"artist", "Abba"}, {"album", "Gold"}, {"title", "Dancing Queen"}}), true},
        {"Abba - Gold/02. SOS.mp3", "%{artist} - %{album}/%[%{track}%( - %|. %)%]%{title}",
         F({{"artist", "Abba"}, {"album", "Gold"}, {"track", "02"}, {"title", "SOS"}}), true},
    };
    return rows;
}

} // namespace

// Every layout is read right by its pattern, at the end of a longer absolute path too.
TEST(NamePattern, ReadsTheLayoutsPeopleUse)
{
    // Counts the rows whose first suggestion reads exactly the expected fields.
    int suggestedFirst = 0;
    for (const Layout &row : layouts()) {
        const QString path = QString::fromUtf8(row.path);
        const QString pattern = QString::fromUtf8(row.pattern);
        bool matched = false;
        // Prefixing an absolute folder shows that the pattern's parts match the last folders of
        // the path, not the first ones.
        EXPECT_EQ(show(matchOf(pattern, QStringLiteral("/home/me/Music/") + path, &matched)), show(row.expected))
            << row.path;
        EXPECT_TRUE(matched) << row.path;

        // Suggest over the file as a folder walk gives it, relative to where it started.
        const QList<PatternSuggestion> s = SuggestPatterns({path});
        // ASSERT returns from the whole test, so a layout with no suggestions ends the loop before
        // s.first() is read from an empty list.
        ASSERT_FALSE(s.isEmpty()) << row.path;
        // Compares the fields the first suggestion read from this file, not its pattern text, so
        // any pattern that reads the same fields counts as a hit.
        const bool first = show(toMap(s.first().sample)) == show(row.expected);
        suggestedFirst += first;
        // The flag must agree in both directions: a row marked false would also fail if the
        // suggester started to read that row right.
        EXPECT_EQ(first, row.suggestedFirst)
            << row.path << ": suggested " << s.first().pattern.toStdString() << " reading " << show(toMap(s.first().sample));
    }
    // Stored as test properties so the report shows the hit count out of the number of layouts.
    RecordProperty("suggestedFirst", suggestedFirst);
    RecordProperty("layouts", int(layouts().size()));
}

TEST(NamePattern, MatchingRules)
{
    struct Case {
        const char *pattern, *path;
        bool matches;
        Fields fields;
    };
    // A case that does not match expects no fields at all, so a failed match must leave no partial
    // captures behind. Worked example for the first case: the blanks around "-" take up "__" and
    // "_  ", and trimming leaves "07" and "Song".
    const Case cases[] = {
        // A blank matches a run of blanks or underscores; values are trimmed.
        {"%{track} - %{title}", "/m/07__-_  Song  .mp3", true, F({{"track", "07"}, {"title", "Song"}})},
        // The shortest value that lets the rest match: the first " - " ends the artist.
        {"%{artist} - %{title}", "/m/A - B - C.mp3", true, F({{"artist", "A"}, {"title", "B - C"}})},
        // Numbers take digits only; a year four of them.
        {"%{track} %{title}", "/m/Speak to Me.mp3", false, {}},
        {"%{year} - %{album}/%{title}", "/m/73 - X/t.mp3", false, {}},
        // More parts than the path has: no match; fewer: the last ones.
        {"%{a}/%{b}/%{c}/%{title}", "x/y.mp3", false, {}},
        {"%{title}", "/a/b/c.d.mp3", true, F({{"title", "c.d"}})},
        // Plain brackets and dots are text; "%" quotes the pattern's own characters.
        {"%{title} (%{*})", "/m/Song (Live).mp3", true, F({{"title", "Song"}})},
        {"%{title} %%(x)", "/m/Song %(x).mp3", true, F({{"title", "Song"}})},
        // Literal text keeps its case.
        {"CD%{disc}/%{title}", "/m/cd1/t.mp3", false, {}},
        // A field is never empty and never crosses a "/".
        {"%{artist} - %{title}", "/m/ - Song.mp3", false, {}},
        {"%{artist} - %{title}", "/m/A - /B.mp3", false, {}},
        // Field names are the table's whatever their case; free captures keep theirs.
        {"%{Title} [%{Label}]", "/m/Song [Rec].mp3", true, F({{"title", "Song"}, {"Label", "Rec"}})},
        // A field named twice keeps the first value.
        {"%{artist}/%{artist} - %{title}", "/m/A/B - T.mp3", true, F({{"artist", "A"}, {"title", "T"}})},
        // Optional parts that hold a "/": as many parts as match.
        {"%[%{artist}/%]%{album}/%{title}", "/m/A/B/C.mp3", true, F({{"artist", "A"}, {"album", "B"}, {"title", "C"}})},
        {"%[%{artist}/%]%{album}/%{title}", "B/C.mp3", true, F({{"album", "B"}, {"title", "C"}})},
        // Alternatives: the first that lets the rest match.
        {"%{track}%( - %|. %|_%)%{title}", "/m/3. X.mp3", true, F({{"track", "3"}, {"title", "X"}})},
        // The regular-expression form: named groups over the path without its extension.
        {"re:/(?<artist>[^/]+)/(?<track>\\d+)_(?<title>[^/]+)$", "/m/Low/02_Words.mp3", true,
         F({{"artist", "Low"}, {"track", "02"}, {"title", "Words"}})},
        {"re:(?<TITLE>x+)$", "/m/axx.mp3", true, F({{"title", "xx"}})},
    };
    for (const Case &c : cases) {
        bool matched = false;
        const Fields got = matchOf(QString::fromUtf8(c.pattern), QString::fromUtf8(c.path), &matched);
        EXPECT_EQ(matched, c.matches) << c.pattern << " on " << c.path;
        EXPECT_EQ(show(got), show(c.fields)) << c.pattern << " on " << c.path;
    }
}

// For each bad pattern, isValid must be false, the error text must contain the given phrase (only
// the phrase is checked, with contains), and matching must fail.
TEST(NamePattern, RefusesWhatIsNoPatternWithAReason)
{
    const std::pair<const char *, const char *> cases[] = {
        {"", "empty"},
        {"%{title", "without its \"}\""},
        {"%{my title}", "no name"},
        {"%[%{title}", "\"%]\" missing"},
        {"%(a%|b", "\"%)\" missing"},
        {"a%]b", "without its opening"},
        {"%{title}%", "at the end"},
        {"re:(?<title>", "not a regular expression"},
        {"re:abc", "names no field"},
    };
    for (const auto &[text, why] : cases) {
        const NamePattern p(QString::fromUtf8(text));
        EXPECT_FALSE(p.isValid()) << text;
        EXPECT_TRUE(p.error().contains(QString::fromUtf8(why))) << text << ": " << p.error().toStdString();
        NameCaptures c;
        // An invalid pattern matches nothing, not even a plain path.
        EXPECT_FALSE(p.match(QStringLiteral("/a/b.mp3"), c));
    }
}

// MatchFirst tries the patterns in list order. It returns the index of the first one that matches
// and fills the captures from that pattern, or returns -1.
TEST(NamePattern, FirstMatchingPatternOfAListIsUsed)
{
    const QList<NamePattern> list = {NamePattern(QStringLiteral("%{track} - %{title}")),
                                     NamePattern(QStringLiteral("%{title}"))};
    NameCaptures c;
    // "01 - A" fits the first pattern, so the title is "A" rather than the whole name.
    EXPECT_EQ(MatchFirst(list, u"/m/01 - A.mp3", c), 0);
    EXPECT_EQ(CaptureValue(c, u"title"), QStringLiteral("A"));
    // "A" has no track number, so only the second pattern fits.
    EXPECT_EQ(MatchFirst(list, u"/m/A.mp3", c), 1);
    EXPECT_EQ(MatchFirst({NamePattern(QStringLiteral("%{track} %{title}"))}, u"/m/A.mp3", c), -1);
    // The captures from the earlier successful call must not survive the miss.
    EXPECT_TRUE(c.isEmpty());
}

// Suggest counts matches over the whole list: the pattern most files fit comes first,
// even where a more detailed one fits a few.
TEST(PatternSuggest, RanksByFilesMatched)
{
    // All three names fit the track-and-title pattern, but only the middle one holds a second " -
    // ". A pattern with more fields could read that file alone, so the number of files matched
    // decides the order.
    const QStringList paths = {QStringLiteral("Album/01 - Intro.mp3"), QStringLiteral("Album/02 - Speak - Breathe.mp3"),
                               QStringLiteral("Album/03 - Time.mp3")};
    const QList<PatternSuggestion> s = SuggestPatterns(paths);
    ASSERT_GE(s.size(), 2);
    EXPECT_EQ(s.first().pattern, QStringLiteral("%{album}/%{track} - %{title}"));
    EXPECT_EQ(s.first().matches, 3);
    // The sample is read from the first path in the list.
    EXPECT_EQ(s.first().samplePath, paths.first());
    EXPECT_EQ(CaptureValue(s.first().sample, u"title"), QStringLiteral("Intro"));
    // The rest of the list must go down by match count; entries with equal counts may come in any
    // order.
    for (int i = 1; i < s.size(); ++i)
        EXPECT_LE(s.at(i).matches, s.at(i - 1).matches);
}

// Suggest as it is used: on a whole album folder, where a pattern that fits every file
// must come first and read each file right, not one that fits the first file best.
TEST(PatternSuggest, WholeAlbumsGetAPatternThatReadsEveryFile)
{
    struct Track {
        const char *name; // the path below the album's folders
        Fields fields;    // what the file's own part should give
    };
    struct Album {
        const char *label;
        const char *folders; // the folders above the tracks
        Fields folderFields;
        std::vector<Track> tracks;
    };
    // Shorthands for each file's own fields, which are merged over the album's folder fields
    // before the comparison.
    const auto t = [](const char *track, const char *title) { return F({{"track", track}, {"title", title}}); };
    const auto va = [](const char *track, const char *artist, const char *title) {
        return F({{"track", track}, {"artist", artist}, {"title", title}});
    };
    const auto disc = [](const char *d, const char *track, const char *title) {
        return F({{"disc", d}, {"track", track}, {"title", title}});
    };
    // Each album sets a pattern that fits every file against one that fits only some files in more
    // detail. The traps are a title holding " - ", titles with dots, an artist named in every
    // file, the same " - Remaster" at the end of every title, disc folders, and disc-track numbers
    // in a single folder.
    const std::vector<Album> albums = {
        {"12 tracks NN - Title, one title with ' - '", "Pink Floyd/1973 - The Dark Side Of The Moon/",
         F({{"artist", "Pink Floyd"}, {"year", "1973"}, {"album", "The Dark Side Of The Moon"}}),
         {{"01 - Speak to Me", t("01", "Speak to Me")}, {"02 - Breathe", t("02", "Breathe")},
          {"03 - On the Run", t("03", "On the Run")}, {"04 - Time - Breathe (Reprise)", t("04", "Time - Breathe (Reprise)")},
          {"05 - The Great Gig in the Sky", t("05", "The Great Gig in the Sky")}, {"06 - Money", t("06", "Money")},
          {"07 - Us and Them", t("07", "Us and Them")}, {"08 - Any Colour You Like", t("08", "Any Colour You Like")},
          {"09 - Brain Damage", t("09", "Brain Damage")}, {"10 - Eclipse", t("10", "Eclipse")},
          {"11 - Money (Demo)", t("11", "Money (Demo)")}, {"12 - Us and Them (Live)", t("12", "Us and Them (Live)")}}},
        {"NN. Title with dots in titles", "Abba - Gold/", F({{"artist", "Abba"}, {"album", "Gold"}}),
         {{"01. Dancing Queen", t("01", "Dancing Queen")}, {"02. S.O.S.", t("02", "S.O.S.")},
          {"03. Mamma Mia", t("03", "Mamma Mia")}, {"04. Take a Chance on Me", t("04", "Take a Chance on Me")}}},
        {"various artists, NN - Artist - Title", "Various Artists/Café del Mar Vol. 5/",
         F({{"albumartist", "Various Artists"}, {"album", "Café del Mar Vol. 5"}}),
         {{"01 - Lamb - Gorecki", va("01", "Lamb", "Gorecki")},
          {"02 - Mr. Oizo - Flat Beat", va("02", "Mr. Oizo", "Flat Beat")},
          {"03 - Afterlife - Blue Bar - Remix", va("03", "Afterlife", "Blue Bar - Remix")},
          {"04 - Björk - Jóga", va("04", "Björk", "Jóga")}}},
        {"one artist named in every file, NN - Artist - Title", "Abba - Gold/",
         F({{"albumartist", "Abba"}, {"album", "Gold"}}),
         {{"01 - Abba - Dancing Queen", va("01", "Abba", "Dancing Queen")},
          {"02 - Abba - Knowing Me, Knowing You", va("02", "Abba", "Knowing Me, Knowing You")},
          {"03 - Abba - Take a Chance on Me", va("03", "Abba", "Take a Chance on Me")}}},
        // Every title ends in the same " - Remaster": no various-artists pattern reads it.
        {"a remastered edition, ' - Remaster' on every title", "Led Zeppelin - IV/",
         F({{"artist", "Led Zeppelin"}, {"album", "IV"}}),
         {{"01 - Black Dog - Remaster", t("01", "Black Dog - Remaster")},
          {"02 - Rock and Roll - Remaster", t("02", "Rock and Roll - Remaster")},
          {"03 - The Battle of Evermore - Remaster", t("03", "The Battle of Evermore - Remaster")},
          {"04 - Stairway to Heaven - Remaster", t("04", "Stairway to Heaven - Remaster")}}},
        {"a CD1/CD2 pair", "Pink Floyd/The Wall/", F({{"artist", "Pink Floyd"}, {"album", "The Wall"}}),
         {{"CD1/01 - In the Flesh", disc("1", "01", "In the Flesh")},
          {"CD1/02 - The Thin Ice", disc("1", "02", "The Thin Ice")},
          {"CD2/01 - Hey You", disc("2", "01", "Hey You")},
          {"CD2/02 - Is There Anybody Out There", disc("2", "02", "Is There Anybody Out There")}}},
        {"Disc 1/Disc 2 below 'Artist - Album (Year)'", "The Beatles - The White Album (1968)/",
         F({{"artist", "The Beatles"}, {"album", "The White Album"}, {"year", "1968"}}),
         {{"Disc 1/01. Back in the U.S.S.R", disc("1", "01", "Back in the U.S.S.R")},
          {"Disc 1/02. Dear Prudence", disc("1", "02", "Dear Prudence")},
          {"Disc 2/01. Birthday", disc("2", "01", "Birthday")}}},
        {"disc-track numbers in one folder", "Massive Attack - Mezzanine/",
         F({{"artist", "Massive Attack"}, {"album", "Mezzanine"}}),
         {{"1-01 Angel", disc("1", "01", "Angel")}, {"1-02 Risingson", disc("1", "02", "Risingson")},
          {"2-01 Teardrop", disc("2", "01", "Teardrop")}}},
    };
    for (const Album &album : albums) {
        QStringList paths;
        for (const Track &track : album.tracks)
            paths << QString::fromUtf8(album.folders) + QString::fromUtf8(track.name) + QStringLiteral(".mp3");
        const QList<PatternSuggestion> s = SuggestPatterns(paths);
        ASSERT_FALSE(s.isEmpty()) << album.label;
        // The first suggestion must match every file, not just most of them.
        EXPECT_EQ(s.first().matches, paths.size()) << album.label << ": " << s.first().pattern.toStdString();
        const NamePattern first(s.first().pattern);
        for (size_t i = 0; i < album.tracks.size(); ++i) {
            // The folder fields go in first and the file's own fields are inserted over them, so a
            // file field would replace a folder field of the same name.
            Fields expected = album.folderFields;
            for (auto it = album.tracks[i].fields.cbegin(); it != album.tracks[i].fields.cend(); ++it)
                expected.insert(it.key(), it.value());
            NameCaptures c;
            // The match result is not checked here; a failed match shows up as missing fields in
            // the comparison below.
            first.match(paths.at(int(i)), c);
            EXPECT_EQ(show(toMap(c)), show(expected)) << album.label << ": " << s.first().pattern.toStdString();
        }
    }
}
