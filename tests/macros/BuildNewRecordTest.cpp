/*
 * Checks how BuildNewRecord builds a new tag record from three inputs: the file's old record, a
 * job record and a MacroEnvironment. The job says for each tag version whether to leave it, fill
 * it from templates, copy it from the other version or remove it. oldRecord gives each version
 * distinct values, so a result shows which version it came from. job turns a Choice per version
 * into the modify, exist and copy flags, and Builder runs BuildNewRecord against that old record
 * with empty run state. The tests cover per-field templates, genres, carried-over and removed
 * versions, copies, long results, a real file fixture and the later ID3v2 fields.
 */
#include "macros/TemplateExpansion.h"

#include "tags/TagAccess.h"
#include "TestSupport.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

using namespace orv;

namespace {

// Both versions are present with different text, and the genre is a number in ID3v1 and text in
// ID3v2, so each expectation can name the source of a value.
TagRecord oldRecord()
{
    TagRecord r;
    r.V1TAGEXIST = true;
    r.v1title = QStringLiteral("V1 Title");
    r.v1Artist = QStringLiteral("V1 Artist");
    r.v1Album = QStringLiteral("V1 Album");
    r.v1Year = QStringLiteral("2001");
    r.v1Track = QStringLiteral("7");
    r.v1Genre = 17;
    r.V2TAGEXIST = true;
    r.v2title = QStringLiteral("V2 Title");
    r.v2artist = QStringLiteral("V2 Artist");
    r.v2album = QStringLiteral("V2 Album");
    r.v2year = QStringLiteral("2003");
    r.v2track = QStringLiteral("3/12");
    r.v2genre = QStringLiteral("Jazz");
    return r;
}

// What the job holds for each choice a tag version can get.
enum class Choice { Leave, NewData, Copy, Remove };

// Leave clears MODIFY, and every other choice sets it. TAGEXIST is set only for NewData and Copy,
// so Remove gives MODIFY true with TAGEXIST false. The copy flag of a version is set only for
// Copy.
TagRecord job(Choice v1, Choice v2)
{
    TagRecord j;
    // GenreChoices shows that list position 0 keeps the old ID3v1 genre, so a job built here
    // leaves that genre unless a test sets a position.
    j.v1Genre = 0;
    j.V1MODIFY = v1 != Choice::Leave;
    j.V1TAGEXIST = v1 == Choice::NewData || v1 == Choice::Copy;
    j.v2tov1copy = v1 == Choice::Copy;
    j.V2MODIFY = v2 != Choice::Leave;
    j.V2TAGEXIST = v2 == Choice::NewData || v2 == Choice::Copy;
    j.v1tov2copy = v2 == Choice::Copy;
    return j;
}

// Tests may change old or values before calling build, because build reads the members as they are
// at that point.
struct Builder {
    RunContext context;
    MacroValues values;
    TagRecord old = oldRecord();

    TagRecord build(const TagRecord &job) const
    {
        TagRecord out;
        // The environment gets the same old record that BuildNewRecord reads, so %id3v1… and
        // %id3v2… codes expand to the old values; a default QDateTime is passed as the last
        // member.
        BuildNewRecord(old, out, job, MacroEnvironment{context, values, old, QDateTime()});
        return out;
    }
};

// Compares through text() because the tag fields are not plain QStrings; the ID3v1 genre is
// compared as a number.
void expectV1(const TagRecord &r, const char *title, const char *artist, const char *album,
              const char *year, const char *track, int genre)
{
    EXPECT_EQ(r.v1title.text(), QString::fromUtf8(title));
    EXPECT_EQ(r.v1Artist.text(), QString::fromUtf8(artist));
    EXPECT_EQ(r.v1Album.text(), QString::fromUtf8(album));
    EXPECT_EQ(r.v1Year.text(), QString::fromUtf8(year));
    EXPECT_EQ(r.v1Track.text(), QString::fromUtf8(track));
    EXPECT_EQ(r.v1Genre, genre);
}

void expectV2(const TagRecord &r, const char *title, const char *artist, const char *album,
              const char *year, const char *track, const char *genre)
{
    EXPECT_EQ(r.v2title.text(), QString::fromUtf8(title));
    EXPECT_EQ(r.v2artist.text(), QString::fromUtf8(artist));
    EXPECT_EQ(r.v2album.text(), QString::fromUtf8(album));
    EXPECT_EQ(r.v2year.text(), QString::fromUtf8(year));
    EXPECT_EQ(r.v2track.text(), QString::fromUtf8(track));
    EXPECT_EQ(r.v2genre.text(), QString::fromUtf8(genre));
}

} // namespace

TEST(BuildNewRecord, NewDataAppliesEachTemplateToItsOwnField)
{
    Builder b;
    TagRecord j = job(Choice::NewData, Choice::NewData);
    // A modifier with no macro formats the field's old value, so "V1 Title" becomes "V1 TITLE".
    j.v1title = QStringLiteral("$upp");
    // A template of blanks only keeps the old artist.
    j.v1Artist = QStringLiteral("   ");
    j.v1Album = QStringLiteral("%fclear");
    j.v1Year = QStringLiteral("%id3v2year");
    // Blanks around the result are dropped, so " 9 " gives the track "9".
    j.v1Track = QStringLiteral(" 9 ");
    // Macros read the old record, not the new one, giving "V1 Title - V2 Title".
    j.v2title = QStringLiteral("%id3v1title - %id3v2title");
    j.v2year = QStringLiteral("$trm");
    const TagRecord r = b.build(j);
    EXPECT_TRUE(r.V1TAGEXIST);
    EXPECT_TRUE(r.V2TAGEXIST);
    expectV1(r, "V1 TITLE", "V1 Artist", "", "2003", "9", 17);
    // The ID3v2 fields the job leaves empty keep their old values; "$trm" alone keeps "2003".
    expectV2(r, "V1 Title - V2 Title", "V2 Artist", "V2 Album", "2003", "3/12", "Jazz");
    EXPECT_TRUE(r.V1MODIFY && r.V2MODIFY);
    // MODIFY comes through from the job, and neither copy flag is set because neither version was
    // Copy.
    EXPECT_FALSE(r.v1tov2copy || r.v2tov1copy);
}

TEST(BuildNewRecord, GenreChoices)
{
    Builder b;
    // ID3v1: list position 0 keeps, 1 clears (254), 2 + n is genre n.
    const std::pair<int, int> v1[] = {{0, 17}, {1, 254}, {2, 0}, {19, 17}, {-1, 17}};
    for (const auto &[position, genre] : v1) {
        TagRecord j = job(Choice::NewData, Choice::Leave);
        j.v1Genre = int16_t(position);
        // Position 19 is 2 + 17, so it gives genre 17. The negative position, like 0, keeps the
        // old 17.
        EXPECT_EQ(b.build(j).v1Genre, genre) << "position " << position;
    }
    // ID3v2: the text as chosen, never expanded; blank keeps, "%fclear" clears.
    const std::pair<const char *, const char *> v2[] = {
        {"", "Jazz"}, {"   ", "Jazz"}, {" %fclear ", ""}, {"Rock", "Rock"}, {"%filname", "%filname"}};
    // "%filname" comes back as typed, which shows the genre text is not expanded. " %fclear "
    // still clears despite its blanks, and blank text keeps "Jazz".
    for (const auto &[chosen, genre] : v2) {
        TagRecord j = job(Choice::Leave, Choice::NewData);
        j.v2genre = QString::fromUtf8(chosen);
        EXPECT_EQ(b.build(j).v2genre.text(), QString::fromUtf8(genre)) << chosen;
    }
}

TEST(BuildNewRecord, VersionLeftAloneIsCarriedOverAndRemovedVersionIsEmpty)
{
    Builder b;
    b.old.V2TAGEXIST = false; // presence is carried as well
    TagRecord j = job(Choice::NewData, Choice::Leave);
    j.v1title = QStringLiteral("New");
    TagRecord r = b.build(j);
    expectV2(r, "V2 Title", "V2 Artist", "V2 Album", "2003", "3/12", "Jazz");
    // With Leave, even the old record's false TAGEXIST is copied across unchanged.
    EXPECT_FALSE(r.V2TAGEXIST);
    EXPECT_FALSE(r.V2MODIFY);

    // Remove empties every ID3v1 text field and sets the genre to 254, the value the clear
    // position gives, while MODIFY stays true.
    r = b.build(job(Choice::Remove, Choice::Leave));
    EXPECT_FALSE(r.V1TAGEXIST);
    EXPECT_TRUE(r.V1MODIFY);
    expectV1(r, "", "", "", "", "", 254);
    // Removing ID3v2 does not touch ID3v1, which is left alone here.
    expectV1(b.build(job(Choice::Leave, Choice::Remove)), "V1 Title", "V1 Artist", "V1 Album", "2001",
             "7", 17);
}

TEST(BuildNewRecord, CopiesReadTheNewRecord)
{
    Builder b;
    // ID3v2 gets new data, ID3v1 copies it with the templates applied.
    TagRecord j = job(Choice::Copy, Choice::NewData);
    j.v2title = QStringLiteral("$upp");
    j.v2genre = QStringLiteral("Rock");
    TagRecord r = b.build(j);
    // The copy takes the expanded new ID3v2 title "V2 TITLE", not the old one; the genre lands as
    // 17.
    expectV1(r, "V2 TITLE", "V2 Artist", "V2 Album", "2003", "3/12", 17);
    EXPECT_TRUE(r.V1TAGEXIST);
    EXPECT_TRUE(r.v2tov1copy);

    // Both copies: only ID3v2 to ID3v1 is made.
    r = b.build(job(Choice::Copy, Choice::Copy));
    expectV1(r, "V2 Title", "V2 Artist", "V2 Album", "2003", "3/12", GenreIndex(QStringLiteral("Jazz")));
    expectV2(r, "V2 Title", "V2 Artist", "V2 Album", "2003", "3/12", "Jazz");
    EXPECT_TRUE(r.v1tov2copy && r.v2tov1copy);

    r = b.build(job(Choice::Leave, Choice::Copy));
    // Copying ID3v1 into ID3v2 turns the genre number 17 into the text "Rock".
    expectV2(r, "V1 Title", "V1 Artist", "V1 Album", "2001", "7", "Rock");
}

TEST(BuildNewRecord, CopyFromAVersionBeingRemovedTakesTheFilesValues)
{
    Builder b;
    // Move ID3v1 into ID3v2 and drop ID3v1.
    TagRecord r = b.build(job(Choice::Remove, Choice::Copy));
    EXPECT_FALSE(r.V1TAGEXIST);
    expectV1(r, "", "", "", "", "", 254);
    EXPECT_TRUE(r.V2TAGEXIST);
    expectV2(r, "V1 Title", "V1 Artist", "V1 Album", "2001", "7", "Rock");

    // And the other way round.
    r = b.build(job(Choice::Copy, Choice::Remove));
    EXPECT_FALSE(r.V2TAGEXIST);
    // The removed ID3v2 has every field empty, including the genre text.
    expectV2(r, "", "", "", "", "", "");
    EXPECT_TRUE(r.V1TAGEXIST);
    expectV1(r, "V2 Title", "V2 Artist", "V2 Album", "2003", "3/12", GenreIndex(QStringLiteral("Jazz")));
}

TEST(BuildNewRecord, LongResultsAreKeptWhole)
{
    Builder b;
    b.values.FileBaseName = QStringLiteral("n").repeated(200);
    TagRecord j = job(Choice::Leave, Choice::NewData);
    j.v2title = QStringLiteral("%filname%filname");
    // Two 200-character expansions give a 400-character title, which is kept in full.
    EXPECT_EQ(b.build(j).v2title.text(), QStringLiteral("n").repeated(400));
}

TEST(BuildNewRecord, FromARealFileInAnArtistAlbumFolder)
{
    test::TempDir dir;
    const QString path =
        dir.copyFixture(QStringLiteral("both.mp3"), QStringLiteral("Band - Album [Label]/Artist - Title.mp3"));
    // The second file makes the folder hold two mp3 files, which the last check reads back as
    // FolderFileCount.
    dir.copyFixture(QStringLiteral("notag.mp3"), QStringLiteral("Band - Album [Label]/other.mp3"));

    RunContext context;
    context.CurrentFile = path;
    context.ListCount = 1;
    context.ListPosition = 1;
    context.FolderPosition = 1;
    MacroValues values;
    // Folder values are filled before file values, the same order as in MacroValuesTest.
    UpdateFolderValues(context, values);
    UpdateFileValues(context, values);
    TagRecord old;
    // ASSERT stops the test here if the fixture cannot be read, since every later value depends on
    // old.
    ASSERT_TRUE(ReadTagRecord(path, old));

    TagRecord j = job(Choice::Copy, Choice::NewData);
    j.v2track = QStringLiteral("%posfol");
    j.v2artist = QStringLiteral("%folsart");
    j.v2album = QStringLiteral("%folsalb (%folslab)");
    j.v2title = QStringLiteral("%filsalb$trm");
    j.v2year = QStringLiteral("%id3v1year");
    j.v2genre = QStringLiteral("%fclear");
    TagRecord r;
    // This environment is built from three members only, without the QDateTime that Builder
    // passes.
    BuildNewRecord(old, r, j, MacroEnvironment{context, values, old});
    // The folder "Band - Album [Label]" splits into Band, Album and Label, and %filsalb gives "
    // Title", which $trm trims to "Title". The year is read from the fixture.
    expectV2(r, "Title", "Band", "Album (Label)", "1997", "01", "");
    // ID3v1 copies the new ID3v2 values, and the cleared ID3v2 genre becomes 254 in ID3v1.
    expectV1(r, "Title", "Band", "Album (Label)", "1997", "01", 254);
    EXPECT_EQ(values.FolderFileCount, 2);
}

// The later ID3v2 fields take templates with macros and modifiers like the six: an empty
// one keeps, "%fclear" clears, a modifier alone formats the old value, and their old values
// have codes of their own. A job on ID3v1 alone leaves them as they are.
TEST(BuildNewRecord, LaterFieldsTakeTemplatesLikeTheSix)
{
    Builder b;
    b.old.v2albumartist = QStringLiteral("various artists");
    b.old.v2disc = QStringLiteral("1/2");
    b.old.v2comment = QStringLiteral("old note");
    b.old.v2composer = QStringLiteral("Bach");
    b.old.v2compilation = QStringLiteral("1");
    b.old.v1Comment = QStringLiteral("v1 note");
    TagRecord j = job(Choice::Leave, Choice::NewData);
    // The modifier alone formats the old value, so "various artists" becomes "Various Artists".
    j.v2albumartist = QStringLiteral("$pro");
    j.v2disc = QStringLiteral("   ");
    // The trailing $upp applies to the whole expanded text, giving "V1 NOTE / OLD NOTE".
    j.v2comment = QStringLiteral("%id3v1comment / %id3v2comment $upp");
    j.v2composer = QStringLiteral("%fclear");
    j.v2compilation = QStringLiteral("%id3v2compilation");
    const TagRecord r = b.build(j);
    EXPECT_EQ(r.v2albumartist.text(), QStringLiteral("Various Artists"));
    EXPECT_EQ(r.v2disc.text(), QStringLiteral("1/2"));
    EXPECT_EQ(r.v2comment.text(), QStringLiteral("V1 NOTE / OLD NOTE"));
    EXPECT_EQ(r.v2composer.text(), QString());
    EXPECT_EQ(r.v2compilation.text(), QStringLiteral("1"));
    // ID3v1 is left alone, so its comment keeps the old text even though ID3v2 reads it.
    EXPECT_EQ(r.v1Comment.text(), QStringLiteral("v1 note"));

    // A tag whose only fields are later ones is not taken for empty: clearing the title
    // keeps it, clearing every field removes it.
    TagRecord onlyLater = job(Choice::Leave, Choice::NewData);
    for (FixedText TagRecord::*f : {&TagRecord::v2title, &TagRecord::v2artist, &TagRecord::v2album, &TagRecord::v2year,
                                    &TagRecord::v2track, &TagRecord::v2genre})
        onlyLater.*f = QStringLiteral("%fclear");
    // The later fields still hold the old values, so the tag counts as present.
    EXPECT_TRUE(b.build(onlyLater).V2TAGEXIST);
    for (FixedText TagRecord::*f : {&TagRecord::v2albumartist, &TagRecord::v2disc, &TagRecord::v2comment,
                                    &TagRecord::v2composer, &TagRecord::v2compilation})
        onlyLater.*f = QStringLiteral("%fclear");
    // Once every field is empty, TAGEXIST comes back false even though the job set it for NewData.
    EXPECT_FALSE(b.build(onlyLater).V2TAGEXIST);
}
