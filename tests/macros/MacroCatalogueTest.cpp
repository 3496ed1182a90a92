/*
 * Checks the macro catalogue offered to the user, its parallel Descriptions and Codes lists, which
 * catalogue positions are numeric, the order in which value codes are expanded, and exact lookups
 * in the macro table. Positions are 1-based, and FindMacro reports position 0 for a code the
 * catalogue does not offer.
 */
#include "macros/MacroCatalogue.h"

#include <QSet>
#include "QStringPrinter.h"

#include <gtest/gtest.h>

using namespace orv;

TEST(MacroCatalogue, HoldsTheThirtyFourEntriesInListOrderThenTheNumberingAndLaterFieldCodes)
{
    MacroCatalogue catalogue;
    BuildMacroCatalogue(catalogue);
    // Both lists hold 50 entries: the 34 named in the test, four numbering codes, six field codes
    // and the text tools after them.
    ASSERT_EQ(catalogue.Descriptions.size(), 50);
    ASSERT_EQ(catalogue.Codes.size(), 50);
    struct Row {
        int position;
        const char *description;
        const char *code;
    };
    const Row rows[] = {
        {1, "Data - Clear field", "%fclear"},
        {2, "Data - Current Date", "%date"},
        {7, "Folder - 1st folder name", "%folp1"},
        {13, "Filename - filename", "%filname"},
        {17, "Size - Size (Autoformatted)", "%sizea"},
        {22, "Copy fields - Id3v1 Genre", "%id3v1genre"},
        {30, "Copy fields - Id3v2 Track", "%id3v2track"},
        // The modifiers are listed ProperCase, LowerCase, UpperCase, Trim.
        {31, "Formatting - Make ProperCase", "$pro"},
        {32, "Formatting - Make LowerCase", "$low"},
        {33, "Formatting - Make UpperCase", "$upp"},
        {34, "Formatting - Trim Spaces", "$trm"},
        // Added after the original entries, which keep their positions.
        {35, "Number - Files in folder", "%foltotal"},
        {36, "Number - Files in whole list", "%m3utotal"},
        {37, "Filename - First number", "%filnum"},
        {38, "Folder - Disc number", "%foldisc"},
        // The current values of the later ID3v2 fields, and of the ID3v1 comment.
        {39, "Copy fields - Id3v2 Album Artist", "%id3v2albartist"},
        {40, "Copy fields - Id3v2 Disc", "%id3v2disc"},
        {41, "Copy fields - Id3v2 Comment", "%id3v2comment"},
        {42, "Copy fields - Id3v2 Composer", "%id3v2composer"},
        {43, "Copy fields - Id3v2 Compilation", "%id3v2compilation"},
        {44, "Copy fields - Id3v1 Comment", "%id3v1comment"},
        // Text tools after them.
        {45, "Formatting - Title Case", "$tit"},
        {49, "Formatting - Replace text", "$rep{old}{new}"},
    };
    for (const Row &r : rows) {
        // Positions are 1-based, hence the subtraction before at().
        EXPECT_EQ(catalogue.Descriptions.at(r.position - 1), QString::fromLatin1(r.description)) << r.position;
        EXPECT_EQ(catalogue.Codes.at(r.position - 1), QString::fromLatin1(r.code)) << r.position;
    }
    // The hand-typed deeper folder levels are not offered.
    EXPECT_FALSE(catalogue.Codes.contains(QStringLiteral("%folp4")));
    // A set of the same 50 codes keeps size 50 only if no code appears twice.
    EXPECT_EQ(QSet<QString>(catalogue.Codes.begin(), catalogue.Codes.end()).size(), 50);
}

TEST(MacroCatalogue, NumericPositionsAreExactlyTheTrackAndYearOnes)
{
    // Among the rows listed in the first test, 1 (%fclear), 30 (%id3v2track), 35 to 38 (the
    // numbering codes), 40 (%id3v2disc) and 43 (%id3v2compilation) count as numeric.
    const QSet<int> numeric = {1, 4, 5, 6, 23, 24, 29, 30, 35, 36, 37, 38, 40, 43};
    // The range covers -1 and 0, outside the catalogue, which must report false; positions 47 to
    // 50 are not checked.
    for (int p = -1; p <= 46; ++p)
        EXPECT_EQ(IsNumericMacro(p), numeric.contains(p)) << "position " << p;
}

TEST(MacroCatalogue, ExpansionOrderCoversEveryValueCodeOnce)
{
    const char *const order[] = {
        "%posm3u", "%posfol", "%sizea", "%sizeb", "%date", "%time", "%year", "%folp1", "%folp2",
        "%folp3", "%folp4", "%folp5", "%folp6", "%folp7", "%folp8", "%folp9", "%folsart", "%folsalb",
        "%folslab", "%filname", "%filsart", "%filsalb", "%filslab", "%id3v1title", "%id3v1artist",
        "%id3v1album", "%id3v1genre", "%id3v1track", "%id3v1year", "%id3v2title", "%id3v2artist",
        "%id3v2album", "%id3v2genre", "%id3v2track", "%id3v2year",
        // The numbering codes come last, so the original order is untouched.
        "%foltotal", "%m3utotal", "%filnum", "%foldisc",
        // Then the current values of the later fields.
        "%id3v2albartist", "%id3v2disc", "%id3v2comment", "%id3v2composer", "%id3v2compilation", "%id3v1comment"};
    const auto &codes = ExpansionCodes();
    // The order lists 45 codes, so ExpansionCodes must hold exactly that many, in that order.
    ASSERT_EQ(codes.size(), std::size(order));
    for (size_t i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(codes[i]->code, QString::fromLatin1(order[i])) << i;
        // Every expansion code needs a value function and a non-empty explanation.
        EXPECT_NE(codes[i]->value, nullptr) << order[i];
        EXPECT_FALSE(codes[i]->explanation.isEmpty()) << order[i];
    }
    // Everything in the table is either offered, replaced, or both; lookups are exact.
    EXPECT_EQ(MacroTable().size(), 56u);
    ASSERT_NE(FindMacro(QStringLiteral("%folp9")), nullptr);
    // %folp9 is expanded but not offered, which shows as catalogue position 0.
    EXPECT_EQ(FindMacro(QStringLiteral("%folp9"))->cataloguePosition, 0);
    // Lookup is case-sensitive, so the upper-case form is not found.
    EXPECT_EQ(FindMacro(QStringLiteral("%FILNAME")), nullptr);
}
