/*
 * Tests the text tools that templates use. RepairMisdecoded must return well-formed text unchanged
 * and must restore text whose bytes were read with the wrong code page. TitleCase must follow the
 * capitalisation rules that the examples fix. The template modifiers must apply these tools to a
 * tag's old value through ApplyTemplate. The shared list of clean texts feeds the no-change check,
 * and the expand helper builds a new, blank environment with a fixed clock for every call, so only
 * the template and the old value decide each result.
 */
#include "macros/TemplateExpansion.h"
#include "macros/TextTools.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace orv;

namespace {

// Every value the fidelity tests write into tags, and names in twenty languages: clean
// text that every tool that repairs or cases text must treat right.
const QStringList &cleanTexts()
{
    // Built once on the first call as a function-local static and shared by every test that asks
    // for it. The texts mix plain ASCII, accented Latin, Cyrillic, Greek, CJK and right-to-left
    // scripts with blanks, tabs, brackets, slashes and guillemets, so the no-change check covers
    // far more than ASCII.
    static const QStringList texts = {
        // fidelity fixtures
        "Old Title", "Ann", "Album", "99", "(17)(6)", "3/9", "Ann/Bob", "c.1999", "(Live) Rock", "03", "May 17",
        "12345", QStringLiteral("\u041a\u0438\u043d\u043e"), QStringLiteral("Bj\u00f6rk"), "0", "((Live)) Rock", "sub",
        "(200)", "V1 Title", "199x", "2001", "1999", "  Title  ", " ", "7", QStringLiteral("Caf\u00E9"), "Cafe",
        QStringLiteral("Snow\u20AC"), QStringLiteral("Snow\u2603"), "Tab\t", "Titl", "Title junk", "Title", "title",
        "1999-05-17", "3", "Calm", "Rock", "Pop", "Happy", QStringLiteral("Old Title \u00e9"),
        // twenty languages
        QString::fromUtf8("Sigur Rós – Ágætis byrjun"),            // Icelandic
        QString::fromUtf8("Björk Guðmundsdóttir"),                  // Icelandic
        QString::fromUtf8("Édith Piaf - Non, je ne regrette rien"), // French
        QString::fromUtf8("Die Ärzte – Schrei nach Liebe"),         // German
        QString::fromUtf8("Maná - Señorita"),                       // Spanish
        QString::fromUtf8("João Gilberto - Garota de Ipanema"),     // Portuguese
        QString::fromUtf8("Lucio Dalla – Caruso (più)"),            // Italian
        QString::fromUtf8("Åsa Jinder - Fäbodpsalm"),               // Swedish
        QString::fromUtf8("Kaizers Orchestra – Kvite Søndag"),      // Norwegian
        QString::fromUtf8("Tarkan – Şımarık"),                      // Turkish
        QString::fromUtf8("Kult – Baranek (Łódź)"),                 // Polish
        QString::fromUtf8("Kabát – Pivo je zlato"),                 // Czech
        QString::fromUtf8("Omega – Gyöngyhajú lány"),               // Hungarian
        QString::fromUtf8("Кино – Группа крови"),                    // Russian
        QString::fromUtf8("Οκτώβριος – Μάνος Χατζιδάκις"),           // Greek
        QString::fromUtf8("坂本龍一 – 戦場のメリークリスマス"),       // Japanese
        QString::fromUtf8("王菲 – 红豆"),                              // Chinese
        QString::fromUtf8("아이유 – 좋은 날"),                         // Korean
        QString::fromUtf8("עומר אדם – תל אביב"),                      // Hebrew
        QString::fromUtf8("فيروز – نسم علينا الهوى"),                   // Arabic
        QString::fromUtf8("Trịnh Công Sơn – Diễm xưa"),              // Vietnamese
        QString::fromUtf8("Kari Tapio – Myrskyn jälkeen"),          // Finnish
        QString::fromUtf8("«CAFÉ»"), QString::fromUtf8("CAFÉ»"), QString::fromUtf8("Þú ert"),
    };
    return texts;
}

// The context, macro values and cleared tag record are all blank, so any macro code in a template
// expands from empty data. The date and time are pinned, so a result never depends on when the
// test runs. Each call builds its own environment, so nothing carries from one case to the next.
QString expand(const QString &templ, const QString &oldValue = QString())
{
    RunContext context;
    MacroValues values;
    TagRecord old;
    // Cleared explicitly so that the ID3 codes in a template read blank fields.
    ClearTagRecord(old);
    const MacroEnvironment env{context, values, old, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))};
    // ApplyTemplate takes the old value first and the template second. A template made only of
    // modifiers reworks the old value, and the InTemplates cases depend on that.
    return ApplyTemplate(oldValue, templ, env);
}

} // namespace

// Every clean text must come back character for character; a repair that changed any of them would
// alter correct tags wherever it ran.
TEST(TextTools, RepairLeavesCleanTextExactlyAlone)
{
    for (const QString &text : cleanTexts())
        EXPECT_EQ(RepairMisdecoded(text), text) << text.toStdString();
}

// Each input is text whose bytes were decoded with another code page, and the repair must turn it
// into exactly the shown output.
TEST(TextTools, RepairDecodesTextReadWithTheWrongCodePage)
{
    const std::pair<const char *, const char *> cases[] = {
        // UTF-8 bytes shown as Windows-1252
        {"CafÃ© del Mar", "Café del Mar"},
        {"BjÃ¶rk", "Björk"},
        {"Sigur RÃ³s â€“ Ã\u0081gÃ¦tis byrjun", "Sigur Rós – Ágætis byrjun"},
        {"ÐšÐ¸Ð½Ð¾", "Кино"},
        {"å\u009d‚æœ¬é¾\u008dä¸€", "坂本龍一"},
        {"Snowâ˜ƒ", "Snow☃"},
        // Windows-1251 bytes shown as Windows-1252
        {"Êèíî - Ãðóïïà êðîâè", "Кино - Группа крови"},
        {"Ëþáý - Ñìåëîå (1999)", "Любэ - Смелое (1999)"},
        {"Äåëüôèí", "Дельфин"},
    };
    for (const auto &[in, out] : cases) {
        EXPECT_EQ(RepairMisdecoded(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
        // Repaired text is clean: a second pass leaves it.
        EXPECT_EQ(RepairMisdecoded(QString::fromUtf8(out)), QString::fromUtf8(out)) << out;
    }
}

// The cases fix the rules by example. The first word and the last word always get a capital. Short
// joining words such as in, the, of, a and and stay lower case elsewhere. A word with capitals
// inside it keeps them, and Roman numerals become upper case. An apostrophe does not start a new
// word, but a hyphen or an opening bracket does. A fully upper-case input is recased from scratch.
// Runs of blanks, including leading and trailing ones, stay exactly as given, and an empty input
// stays empty.
TEST(TextTools, TitleCase)
{
    const std::pair<const char *, const char *> cases[] = {
        {"something (remastered 2009)", "Something (Remastered 2009)"},
        {"AC-DC - hells bells", "AC-DC - Hells Bells"},
        {"made in the USA", "Made in the USA"},
        {"the end of the world", "The End of the World"},
        {"a day in the life", "A Day in the Life"},
        {"what is it for", "What Is It For"},
        {"rocky ii - eye of the tiger", "Rocky II - Eye of the Tiger"},
        {"part iv: the return", "Part IV: The Return"},
        {"jay-z - hard knock life", "Jay-Z - Hard Knock Life"},
        {"don't stop me now", "Don't Stop Me Now"},
        {"my iPod and McCartney", "My iPod and McCartney"},
        {"like A Rolling Stone", "Like a Rolling Stone"},
        {"SOMETHING IN THE WAY", "Something in the Way"},
        {"back in black [live at the o2]", "Back in Black [Live at the O2]"},
        {"björk - jóga", "Björk - Jóga"},
        {"кино - группа крови", "Кино - Группа Крови"},
        {"", ""},
        {"  spaced  out  ", "  Spaced  Out  "},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(TitleCase(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

// The tools in templates: acting on the value like the original modifiers, alone or with
// them, and in their fixed order; the original modifiers keep their exact behaviour.
TEST(TextTools, InTemplates)
{
    // Each case runs the template against the old value and compares the whole result.
    struct Case {
        const char *templ, *oldValue, *expected;
    };
    // The cases show how the modifiers work. $pro capitalises only after a blank and lowers the
    // rest, so a letter after a hyphen or a bracket stays small, while $tit applies TitleCase.
    // $und turns underscores into blanks, $col collapses runs of blanks, and $fix runs the
    // code-page repair. $rep{from}{to} replaces literal text, with a backslash to escape a brace.
    // $rex{expr}{repl} substitutes a regular expression and accepts \2 or $2 for groups. Worked
    // case: "x $rep{x}{y} $trm" holds text besides its modifiers, so the old value is ignored; "x
    // " becomes "y  ", and the trim leaves "y".
    const Case cases[] = {
        {"$tit", "something (remastered 2009)", "Something (Remastered 2009)"},
        {"$pro", "something (remastered 2009)", "Something (remastered 2009)"},
        {"$pro", "AC-DC", "Ac-dc"},
        {"$und", "01_hells_bells", "01 hells bells"},
        {"$und$col$trm", "__a___b_", "a b"},
        {"$col", "a   b    c", "a b c"},
        {"$fix", "CafÃ©", "Café"},
        {"$fix$tit", "Êèíî - ãðóïïà êðîâè", "Кино - Группа Крови"},
        {"$rep{feat.}{ft.}", "A feat. B feat. C", "A ft. B ft. C"},
        {"$rep{\\{x\\}}{y}", "a{x}b", "ayb"},
        {"$rex{^(\\d+)\\.? *}{}", "01. Title", "Title"},
        {"$rex{(\\w+), (\\w+)}{\\2 \\1}", "Cash, Johnny", "Johnny Cash"},
        {"$rex{(.+), (.+)}{$2 $1}", "Cash, Johnny", "Johnny Cash"},
        {"$rex{([}{x}", "keep (me", "keep (me"}, // not an expression: nothing changes
        {"$und$upp", "a_b", "A B"},
        {"$tit$low", "a b", "A B"}, // title case comes after the case modifiers
        {"x $rep{x}{y} $trm", "old", "y"},
        {"$rep{a}", "old", "$rep{a}"}, // no second argument: plain text
        {"Ke$ha", "old", "Ke$ha"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(expand(QString::fromUtf8(c.templ), QString::fromUtf8(c.oldValue)), QString::fromUtf8(c.expected))
            << c.templ << " on " << c.oldValue;
}
