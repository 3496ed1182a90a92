#include "macros/TemplateExpansion.h"

#include "macros/MacroCatalogue.h"
#include "tags/TagAccess.h"
#include "TestSupport.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>
#include <random>

using namespace orv;

namespace {

// The 3rd of 12 files, 2,500,000 bytes, in /Music/Rock/Band - Album [Label]/.
struct Fixture {
    RunContext context;
    MacroValues values;
    TagRecord old;
    QDateTime now{QDate(2026, 3, 4), QTime(17, 6, 7)};

    Fixture()
    {
        context.CurrentFile = QStringLiteral("/Music/Rock/Band - Album [Label]/Artist - Title.mp3");
        context.ListPosition = 3;
        context.FolderPosition = 3;
        context.ListCount = 12;
        SplitFolderParts(context, values);
        values.FolderFileCount = 12;
        UpdateFileBaseName(context, values);
        values.FileSize = 2500000;
        SplitNames(values);
        old.v1title = QStringLiteral("  my song  ");
        old.v1Genre = 17;
        old.v2title = QStringLiteral("%filname");
        old.v2year = QStringLiteral("1999");
    }
    MacroEnvironment env() const { return MacroEnvironment{context, values, old, now}; }
    QString expand(const QString &t) const { return ExpandTemplate(t, env()); }
};

} // namespace

TEST(ExpandTemplate, CodesModifiersAndLiterals)
{
    const Fixture f;
    const std::pair<const char *, const char *> cases[] = {
        {"%filname", "Artist - Title"},
        {"Track %posm3u of %sizea", "Track 03 of 2,441 Kb"},
        {"%posfol/%sizeb", "03/2500000"},
        {"%folp10", "Band - Album [Label]0"}, // "%folp1" is replaced first
        {"%folp3|%folp4|%folp9", "Music||"},
        {"%folsart|%folsalb|%folslab", "Band|Album|Label"},
        {"%FILNAME", "%FILNAME"},
        {"100%", "100%"},
        {"%unknown %", "%unknown %"},
        {"Best of %fclear", ""},
        {"%filsalb", " Title"},
        {"%filsalb$trm", "Title"},
        {"[%id3v1title] %id3v1genre %id3v2year", "[my song] Rock 1999"},
        {"%id3v1artist%id3v2genre%id3v2track", ""},
        {"%date %time %year", "3/4/26 5:06:07 PM 2026"},
        // Modifiers act on the whole text wherever they stand, in the order
        // proper, upper, lower, trim.
        {"$upp$low%filname", "artist - title"},
        {"$low$upp%filname", "artist - title"},
        {"x $upp %filsart", "X  ARTIST"},
        {"$pro%folp1 iN tHE mIX", "Band - Album [label] In The Mix"},
        {"  $pro mY sONG   $trm  ", "My Song"},
        {"$pro\u00e9COLE stra\u00dfe \u01c6ungla\tqUINN", "\u00c9cole Stra\u00dfe \u01c5ungla\tQuinn"},
        {"$pro\u00e9COLE \u00dfTRASSE\u00a0\u00ffes", "\u00c9cole \u00dftrasse\u00a0\u0178es"},
        {"$uppstra\u00dfe", "STRASSE"},
    };
    for (const auto &[t, expected] : cases)
        EXPECT_EQ(f.expand(QString::fromUtf8(t)), QString::fromUtf8(expected)) << t;
}

TEST(ExpandTemplate, PositionsHaveAtLeastTwoDigits)
{
    // position, list count or MP3 files in the folder, padded text
    const struct {
        int position, count;
        const char *text;
    } cases[] = {{3, 12, "03"}, {3, 7, "03"}, {3, 120, "003"}, {5, 9, "05"}, {5, 250, "005"},
                 {100, 100, "100"}, {1, 0, "01"}};
    for (const auto &c : cases) {
        Fixture f;
        f.context.ListPosition = int16_t(c.position);
        f.context.ListCount = int16_t(c.count);
        f.context.FolderPosition = int16_t(c.position);
        f.values.FolderFileCount = c.count;
        const QString expected = QString::fromLatin1(c.text);
        EXPECT_EQ(f.expand(QStringLiteral("%posm3u|%posfol")), expected + QLatin1Char('|') + expected)
            << c.position << " of " << c.count;
    }
}

TEST(ExpandTemplate, TotalsArePaddedLikeThePositions)
{
    // position, entries in the folder's run and in the list, MP3 files in the folder on disk
    const struct {
        int position, run, list, onDisk;
        const char *text;
    } cases[] = {{3, 12, 12, 12, "03/12 03/12"}, {3, 7, 7, 7, "03/07 03/07"},
                 {3, 120, 250, 120, "003/120 003/250"}, {3, 4, 9, 120, "003/004 03/09"},
                 {1, 1, 1, 0, "01/01 01/01"}};
    for (const auto &c : cases) {
        Fixture f;
        f.context.ListPosition = f.context.FolderPosition = int16_t(c.position);
        f.context.FolderCount = int16_t(c.run);
        f.context.ListCount = int16_t(c.list);
        f.values.FolderFileCount = c.onDisk;
        EXPECT_EQ(f.expand(QStringLiteral("%posfol/%foltotal %posm3u/%m3utotal")), QString::fromLatin1(c.text))
            << c.position << " of " << c.run;
    }
}

TEST(ExpandTemplate, FileNumberAndDiscFromTheNames)
{
    Fixture f;
    f.values.FileBaseName = QStringLiteral("07 - Intro 2");
    f.values.FolderParts[0] = QStringLiteral("Disc 02");
    EXPECT_EQ(f.expand(QStringLiteral("%foldisc/%filnum")), QStringLiteral("2/07"));
    // The codes only look at the file's own folder and name.
    f.values.FileBaseName = QStringLiteral("Intro");
    f.values.FolderParts[0] = QStringLiteral("Album");
    f.values.FolderParts[1] = QStringLiteral("CD2");
    EXPECT_EQ(f.expand(QStringLiteral("[%foldisc|%filnum]")), QStringLiteral("[|]"));
}

TEST(ExpandTemplate, AValueIsSearchedOnlyForTheCodesAfterIts)
{
    Fixture f;
    // The base name comes before the tag fields: its "%id3v1title" is expanded.
    f.values.FileBaseName = QStringLiteral("%id3v1title");
    EXPECT_EQ(f.expand(QStringLiteral("%filname")), QStringLiteral("my song"));
    // A value can also complete a later code with the text in front of it.
    f.values.FolderParts[0] = QStringLiteral("name");
    EXPECT_EQ(f.expand(QStringLiteral("%fil%folp1")), QStringLiteral("my song"));
    // The ID3v2 title comes after the base name: its "%filname" stays literal.
    EXPECT_EQ(f.expand(QStringLiteral("%id3v2title")), QStringLiteral("%filname"));
    // "%fclear" only counts in the template itself.
    f.old.v1title = QStringLiteral("%fclear");
    EXPECT_EQ(f.expand(QStringLiteral("%id3v1title!")), QStringLiteral("%fclear!"));
}

TEST(ExpandTemplate, AgreesWithReplacingEachCodeInTurn)
{
    // The plain reading of the rules: every code over the whole text in expansion order,
    // then every modifier removed in turn, then the case changes and the trim.
    const auto reference = [](const QString &templ, const MacroEnvironment &env) {
        if (templ.contains(QStringLiteral("%fclear")))
            return QString();
        QString t = templ;
        for (const MacroInfo *info : ExpansionCodes())
            t.replace(info->code, info->value(env));
        bool has[4];
        const char *const order[4] = {"$pro", "$upp", "$low", "$trm"};
        for (int m = 0; m < 4; ++m) {
            has[m] = t.contains(QLatin1String(order[m]));
            t.remove(QLatin1String(order[m]));
        }
        if (has[0])
            t = ProperCase(t);
        if (has[1])
            t = t.toUpper();
        if (has[2])
            t = t.toLower();
        if (has[3])
            t = TrimBlanks(t);
        return t;
    };
    // Values that bring codes, parts of codes and modifiers of their own, and plain ones.
    Fixture tricky;
    tricky.values.FolderParts[0] = QStringLiteral("name");
    tricky.values.FileBaseName = QStringLiteral("Mix %id3v1title");
    tricky.old.v1title = QStringLiteral("w$up");
    tricky.old.v2title = QStringLiteral("p$lo%");
    Fixture plain;
    plain.old.v2title = QStringLiteral("Some Title");
    const char *const pieces[] = {"%filname", "%fil", "name", "%folp1", "%folp10", "%", "$", "$pro",
                                  "$upp", "$low", "$trm", "pro", "upp", "w", " ", "x Y",
                                  "%id3v1title", "%id3v2title", "%posm3u", "%date", "%sizea", "%fclear"};
    std::mt19937 random(20261217);
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 8);
    // With a run's cache too: it must not confuse a new template with an earlier one
    // (freed texts make room for new ones at the same address).
    ExpansionCache cache;
    for (const Fixture *f : {&tricky, &plain}) {
        const MacroEnvironment env = f->env();
        MacroEnvironment cached = env;
        cached.cache = &cache;
        for (int n = 0; n < 3000; ++n) {
            QString templ;
            for (int k = length(random); k > 0; --k)
                templ += QString::fromLatin1(pieces[pick(random)]);
            const QString expected = reference(templ, env);
            ASSERT_EQ(ExpandTemplate(templ, env), expected) << templ.toStdString();
            ASSERT_EQ(ExpandTemplate(templ, cached), expected) << templ.toStdString();
        }
    }
}

TEST(ExpandTemplate, ClockIsReadWhenNotPinned)
{
    Fixture f;
    f.now = QDateTime();
    const QString year = f.expand(QStringLiteral("%year"));
    EXPECT_EQ(year, QString::number(QDate::currentDate().year()));
    EXPECT_FALSE(f.expand(QStringLiteral("%time")).isEmpty());

    // A run's shared clock gives the same values as reading it anew.
    ExpansionCache cache;
    MacroEnvironment env = f.env();
    env.cache = &cache;
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(ExpandTemplate(QStringLiteral("%year"), env), year);
        EXPECT_EQ(ExpandTemplate(QStringLiteral("%date"), env),
                  QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    }
}

TEST(ExpandTemplate, VeryLongResultIsStoredWholeAndShownAtTheFieldWidth)
{
    const Fixture f;
    QString templ;
    while (templ.size() < 10000)
        templ += QStringLiteral("%filname $upp");
    templ.truncate(10000);
    const QString result = ApplyTemplate(QString(), templ, f.env());
    EXPECT_GT(result.size(), 10000);
    EXPECT_TRUE(result.startsWith(QStringLiteral("ARTIST - TITLE ARTIST")));
    TagRecord stored;
    stored.v2title = result;
    EXPECT_EQ(stored.v2title.text(), TrimBlanks(result));
    EXPECT_EQ(stored.v2title.padded(), result.left(FixedText::Width));
}

TEST(ExpandTemplate, TagsThatExpandIntoEachOtherStayBounded)
{
    // Each value holds the next code many times over: replaced in turn, the text would
    // grow past 10^10 characters.
    Fixture f;
    f.values.FileBaseName = QStringLiteral("%id3v2title").repeated(23);
    f.old.v2title = QStringLiteral("%id3v2artist").repeated(21);
    f.old.v2artist = QStringLiteral("%id3v2album").repeated(23);
    f.old.v2album = QStringLiteral("%id3v2genre").repeated(23);
    f.old.v2genre = QStringLiteral("%id3v2track").repeated(23);
    f.old.v2track = QStringLiteral("%id3v2year").repeated(25);
    f.old.v2year = QStringLiteral("y").repeated(250);
    // The modifier ends up far past the cut and still applies.
    const QString result = f.expand(QStringLiteral("%filname$upp"));
    EXPECT_TRUE(result.startsWith(QStringLiteral("Y").repeated(FixedText::Width)));
    EXPECT_FALSE(result.contains(QLatin1Char('y')));
}

TEST(PrepareTemplate, ModifierOnlyTemplatesWorkOnTheOldValue)
{
    const struct {
        const char *old, *templ, *expected;
    } cases[] = {
        {"my song", "$upp", "my song$upp"},
        {"  my song ", "  $trm $upp ", "my song$upp$trm"},
        {"my song", "$low$pro$low", "my song$pro$low"},
        {"my song", "  x$upp ", "x$upp"},
        {"my song", " %filname ", "%filname"},
        {" my song ", "   ", "my song"},
        {"my song", "$upp$pro$upp", "my song$pro$upp"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PrepareTemplate(QString::fromUtf8(c.old), QString::fromUtf8(c.templ)),
                  QString::fromUtf8(c.expected))
            << c.templ;
}

TEST(ApplyTemplate, BlankKeepsModifierOnlyReworksTheOldValue)
{
    const Fixture f;
    const MacroEnvironment env = f.env();
    const struct {
        const char *old, *templ, *expected;
    } cases[] = {
        {" my song ", "", " my song "},
        {" my song ", "    ", " my song "},
        {"my song", "$upp", "MY SONG"},
        {"my song", " $pro ", "My Song"},
        {"about %filname", "$trm", "about Artist - Title"}, // the old value is expanded too
        {"Best of %fclear", "$upp", ""},
        {"old", " %posm3u ", "03"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ApplyTemplate(QString::fromUtf8(c.old), QString::fromUtf8(c.templ), env),
                  QString::fromUtf8(c.expected))
            << c.old << " / " << c.templ;
}
