/*
 * Checks how a JobOptions becomes a printed summary and a TagRecord through BuildJobSettings, how
 * genre positions map to names, and how options pass to and from a ScriptRecord. The summary cases
 * compare whole line lists, so the order, the count and the separators all matter. The record
 * tests check which flags each choice sets and that templates are cut to 256 characters or
 * trimmed. The script tests go through ApplyScriptRecord, where options of one group are applied
 * in load order and a bad genre position ends the load part way.
 */
#include "run/JobOptions.h"
#include "script/ScriptRecord.h"
#include "tags/TagAccess.h"

#include <gtest/gtest.h>

using namespace orv;

namespace {

// The summary's separator line; it must match exactly, since each case compares whole lists.
const QString SEP = QString(93, QLatin1Char('-'));

// Takes the defaults from JobOptions and then excludes both versions, so each case turns on only
// the part it checks.
JobOptions neither()
{
    JobOptions o;
    o.includeV1 = false;
    o.includeV2 = false;
    return o;
}

// The name is printed when a case fails; the expected lines are compared as one list, so a line
// that is missing, extra or out of order fails the case.
struct SummaryCase {
    const char *name;
    JobOptions options;
    QStringList lines;
};

} // namespace

TEST(BuildJobSettings, SummaryLinesFollowTheChoices)
{
    // Including ID3v1 with no templates gives all six field lines as "Unchanged".
    JobOptions allEmptyV1 = neither();
    allEmptyV1.includeV1 = true;

    JobOptions clearGenre = allEmptyV1;
    // Position 1 is the "%fclear" entry (see GenreEntryText), so it is summarised by that name and
    // not as a genre.
    clearGenre.v1Genre = 1;
    clearGenre.v1Title = QStringLiteral("  "); // blanks are a value, not "Unchanged"

    JobOptions removeV2 = neither();
    removeV2.includeV2 = true;
    // With remove chosen, the summary shows only the removal line, and the title set below does
    // not appear.
    removeV2.editV2 = false;
    removeV2.removeV2 = true;
    removeV2.v2Title = QStringLiteral("ignored");

    // Starts from a default job, so both versions are included by default; only the action
    // changes, to copy.
    JobOptions bothCopy;
    bothCopy.editV1 = bothCopy.editV2 = false;
    bothCopy.copyV1 = bothCopy.copyV2 = true;

    JobOptions v2Data = neither();
    v2Data.includeV2 = true;
    v2Data.v2Album = QStringLiteral("%folp1");
    // Genre names start at position 2; position 2 + 17 is the one the GenreEntryText test checks
    // as "Rock".
    v2Data.v2Genre = 2 + 17; // "Rock"

    // Each version gives a separator, a heading and a separator; new data adds ALBUM, ARTIST,
    // TITLE, TRACK, YEAR, GENRE in that order and a closing separator.
    const SummaryCase cases[] = {
        {"neither", neither(),
         {SEP, "The ID3v1 Tag will not be modified.", SEP, SEP, "The ID3v2 Tag will not be modified.", SEP}},
        {"v1 all empty", allEmptyV1,
         {SEP, "New Data specified for the ID3v1 Tag...", SEP, "ALBUM = Unchanged", "ARTIST = Unchanged",
          "TITLE = Unchanged", "TRACK = Unchanged", "YEAR = Unchanged", "GENRE = Unchanged", SEP, SEP,
          "The ID3v2 Tag will not be modified.", SEP}},
        {"v1 %fclear genre, blank title", clearGenre,
         {SEP, "New Data specified for the ID3v1 Tag...", SEP, "ALBUM = Unchanged", "ARTIST = Unchanged",
          "TITLE =   ", "TRACK = Unchanged", "YEAR = Unchanged", "GENRE = %fclear", SEP, SEP,
          "The ID3v2 Tag will not be modified.", SEP}},
        {"v2 remove", removeV2,
         {SEP, "The ID3v1 Tag will not be modified.", SEP, SEP, "The ID3v2 Tag will be removed.", SEP}},
        {"both copy", bothCopy,
         {SEP, "ID3v1 data will be copied from the ID3v2 Tag.", SEP, SEP,
          "ID3v2 data will be copied from the ID3v1 Tag.", SEP}},
        {"v2 data", v2Data,
         {SEP, "The ID3v1 Tag will not be modified.", SEP, SEP, "New Data specified for the ID3v2 Tag...", SEP,
          "ALBUM = %folp1", "ARTIST = Unchanged", "TITLE = Unchanged", "TRACK = Unchanged", "YEAR = Unchanged",
          "GENRE = Rock", SEP}},
    };
    for (const SummaryCase &c : cases)
        EXPECT_EQ(BuildJobSettings(c.options).lines, c.lines) << c.name;
}

TEST(BuildJobSettings, RecordFlagsAndFields)
{
    // With both versions excluded, no flag is set, the v1 genre stays at position 0 and the v2
    // genre text is empty.
    const TagRecord none = BuildJobSettings(neither()).settings;
    EXPECT_FALSE(none.V1MODIFY || none.V2MODIFY || none.V1TAGEXIST || none.V2TAGEXIST || none.v1tov2copy
                 || none.v2tov1copy);
    EXPECT_EQ(none.v1Genre, 0);
    EXPECT_TRUE(none.v2genre.text().isEmpty());

    // A default job includes and edits ID3v1, so V1MODIFY and V1TAGEXIST are set. Removing ID3v2
    // sets V2MODIFY but not V2TAGEXIST.
    JobOptions o;
    o.editV2 = false;
    o.removeV2 = true;
    o.v2Title = QStringLiteral("dropped");
    o.v1Genre = 1;
    const TagRecord s = BuildJobSettings(o).settings;
    EXPECT_TRUE(s.V1MODIFY && s.V1TAGEXIST);
    EXPECT_EQ(s.v1Genre, 1);
    EXPECT_TRUE(s.V2MODIFY);
    EXPECT_FALSE(s.V2TAGEXIST || s.v1tov2copy);
    EXPECT_TRUE(s.v2title.text().isEmpty()); // templates of a removed version are not kept

    JobOptions both;
    both.editV1 = both.editV2 = false;
    both.copyV1 = both.copyV2 = true;
    const TagRecord c = BuildJobSettings(both).settings;
    EXPECT_TRUE(c.v1tov2copy && c.v2tov1copy);
}

// The summary line shows all 300 characters, but the TagRecord field keeps only the first 256.
TEST(BuildJobSettings, LongTemplateLineShowsAllButFieldKeeps256)
{
    JobOptions o = neither();
    o.includeV1 = true;
    const QString title = QString(300, QLatin1Char('t'));
    o.v1Title = title;
    const JobSummary s = BuildJobSettings(o);
    EXPECT_TRUE(s.lines.contains(QStringLiteral("TITLE = ") + title));
    EXPECT_EQ(s.settings.v1title.text(), title.left(256));
}

// Position 0 (unchanged) gives empty text, 1 gives "%fclear", and names run from 2 up to 1 +
// GenreNames().size(); one past that gives empty text again.
TEST(GenreEntryText, Positions)
{
    EXPECT_EQ(GenreEntryText(0), QString());
    EXPECT_EQ(GenreEntryText(1), QStringLiteral("%fclear"));
    EXPECT_EQ(GenreEntryText(2), QStringLiteral("Blues"));
    EXPECT_EQ(GenreEntryText(2 + 17), QStringLiteral("Rock"));
    EXPECT_EQ(GenreEntryText(2 + int(GenreNames().size())), QString());
}

// After encoding and decoding, the only changes are the trimmed outer blanks and the year cut from
// 300 to 256 characters.
TEST(ScriptOptions, RoundTripTrimsTemplates)
{
    JobOptions o;
    o.includeV2 = false;
    o.editV1 = false;
    o.copyV1 = true;
    o.v1Title = QStringLiteral("  %filname$upp  ");
    o.v2Year = QString(300, QLatin1Char('9'));
    o.v1Genre = 19;
    o.v2Genre = 1;
    o.testProcess = false;
    o.proceedWithoutTest = true;
    o.resetArchive = true;

    ScriptRecord stored;
    // The decode result is not checked here; a failed decode shows up in the field comparison
    // below.
    DecodeScriptRecord(EncodeScriptRecord(ToScriptRecord(o)), stored);
    const JobOptions back = FromScriptRecord(stored);

    JobOptions expected = o;
    expected.v1Title = QStringLiteral("%filname$upp");
    expected.v2Year = QString(256, QLatin1Char('9'));
    // Lists only the settings a script record holds, in a fixed order.
    const auto fields = [](const JobOptions &j) {
        return QStringList{QString::number(j.includeV1), QString::number(j.includeV2), QString::number(j.editV1),
                           QString::number(j.copyV1), QString::number(j.removeV1), QString::number(j.editV2),
                           QString::number(j.copyV2), QString::number(j.removeV2), j.v1Track, j.v1Title,
                           j.v1Artist, j.v1Album, j.v1Year, QString::number(j.v1Genre), j.v2Track, j.v2Title,
                           j.v2Artist, j.v2Album, j.v2Year, QString::number(j.v2Genre),
                           QString::number(j.testProcess), QString::number(j.proceedWithoutTest),
                           QString::number(j.clearReadOnly), QString::number(j.resetReadOnly),
                           QString::number(j.resetArchive)};
    };
    EXPECT_EQ(fields(back), fields(expected));
}

TEST(ScriptOptions, OptionGroupsSelectAndClear)
{
    // Two options of a group set: the later one in load order wins (copy after edit);
    // a group with none set ends with none selected (each clear clears only itself).
    ScriptRecord r;
    // -1 is the value these tests use to mark an option as set in a record.
    r.IncludeID3v1 = -1;
    r.IncludeID3v2 = -1;
    r.EditID3v1 = -1;
    r.CopyToID3v1 = -1;
    JobOptions o;
    o.editV2 = false;
    o.removeV2 = true;
    // Returns true when the whole record is applied. ID3v1 ends with copy, and ID3v2, with no
    // option set in the record, ends with none selected, even though o had remove chosen before.
    ASSERT_TRUE(ApplyScriptRecord(r, o));
    EXPECT_TRUE(o.copyV1);
    EXPECT_FALSE(o.editV1 || o.removeV1);
    EXPECT_FALSE(o.editV2 || o.copyV2 || o.removeV2);
}

TEST(ScriptOptions, GenrePositionPastTheListStopsTheLoad)
{
    ScriptRecord r;
    r.IncludeID3v1 = -1;
    r.ID3v1Title = QStringLiteral("kept");
    r.ID3v1Genre = int16_t(2 + GenreNames().size()); // one past the end
    r.ID3v2Title = QStringLiteral("never reached");
    JobOptions o;
    o.v2Title = QStringLiteral("before");
    // A position one past the list stops the load: fields before the genre (the v1 title) are
    // already applied, the v1 genre keeps 0, and the v2 title is never reached.
    EXPECT_FALSE(ApplyScriptRecord(r, o));
    EXPECT_EQ(o.v1Title, QStringLiteral("kept"));
    EXPECT_EQ(o.v1Genre, 0);
    EXPECT_EQ(o.v2Title, QStringLiteral("before"));

    // A negative position is refused as well.
    r.ID3v1Genre = -3;
    EXPECT_FALSE(ApplyScriptRecord(r, o));
}
