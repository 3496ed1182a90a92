#include "macros/TemplateExpansion.h"
#include "patterns/NamePattern.h"
#include "patterns/PatternJob.h"
#include "tags/TagAccess.h"

#include <gtest/gtest.h>

using namespace orv;

namespace {

TagRecord editBoth()
{
    TagRecord job;
    ClearTagRecord(job);
    job.V1MODIFY = job.V1TAGEXIST = job.V2MODIFY = job.V2TAGEXIST = true;
    job.v1Genre = 0; // the genre list's empty entry: keep the file's genre
    return job;
}

// The new record of a file whose old record is old, with the job and the captures.
TagRecord build(const TagRecord &job, const NameCaptures &captures, const TagRecord &old)
{
    RunContext context;
    MacroValues values;
    values.FileBaseName = QStringLiteral("base");
    const MacroEnvironment env{context, values, old, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)), nullptr, &captures};
    TagRecord out;
    ClearTagRecord(out);
    BuildNewRecord(old, out, JobWithCaptures(job, captures), env);
    return out;
}

} // namespace

// A capture fills its field in both tags where the job edits them and has no template;
// a template decides where there is one, and may use any capture.
TEST(PatternJob, CapturesFillFieldsWithoutTemplates)
{
    TagRecord old;
    ClearTagRecord(old);
    old.V1TAGEXIST = old.V2TAGEXIST = true;
    old.v1title = "old1";
    old.v2title = "old2";
    old.v2album = "kept";
    const NameCaptures captures = {{"title", "Song"}, {"artist", "Band"}, {"genre", "Jazz"}, {"label", "Rec"}};

    TagRecord job = editBoth();
    job.v2artist = "%{artist} & %{label} (%{missing})";
    const TagRecord both = build(job, captures, old);
    EXPECT_EQ(both.v1title.text(), QStringLiteral("Song"));
    EXPECT_EQ(both.v2title.text(), QStringLiteral("Song"));
    EXPECT_EQ(both.v1Artist.text(), QStringLiteral("Band"));
    EXPECT_EQ(both.v2artist.text(), QStringLiteral("Band & Rec ()"));
    EXPECT_EQ(both.v2album.text(), QStringLiteral("kept"));
    EXPECT_EQ(both.v1Genre, GenreIndex(QStringLiteral("Jazz")));
    EXPECT_EQ(both.v2genre.text(), QStringLiteral("Jazz"));

    // ID3v1 left alone: its fields stay, captures or not.
    TagRecord v2only = editBoth();
    v2only.V1MODIFY = false;
    const TagRecord kept = build(v2only, captures, old);
    EXPECT_EQ(kept.v1title.text(), QStringLiteral("old1"));
    EXPECT_EQ(kept.v2title.text(), QStringLiteral("Song"));

    // A chosen genre wins; a captured one the list does not have leaves ID3v1's as it is.
    TagRecord chosen = editBoth();
    chosen.v1Genre = 2 + 17;
    chosen.v2genre = "Rock";
    const TagRecord g = build(chosen, {{"genre", "Nonesuch"}}, old);
    EXPECT_EQ(g.v1Genre, 17);
    EXPECT_EQ(g.v2genre.text(), QStringLiteral("Rock"));
    EXPECT_EQ(build(editBoth(), {{"genre", "Nonesuch"}}, old).v1Genre, old.v1Genre);
}

// Text from a path is text: no code, modifier or text tool in it is acted on, and
// "%fclear" in a name clears nothing. The template's own modifiers act on it.
TEST(PatternJob, CapturedTextIsNeverExpanded)
{
    TagRecord old;
    ClearTagRecord(old);
    old.V2TAGEXIST = true;
    const NameCaptures hostile = {{"title", "100% %filname $upp $tit %fclear %{artist}"}, {"artist", "A"}};
    TagRecord job = editBoth();
    EXPECT_EQ(build(job, hostile, old).v2title.text(), QStringLiteral("100% %filname $upp $tit %fclear %{artist}"));
    job.v2title = "%{title}$upp";
    EXPECT_EQ(build(job, hostile, old).v2title.text(), QStringLiteral("100% %FILNAME $UPP $TIT %FCLEAR %{ARTIST}"));
    job.v2title = "%filname %{title}";
    EXPECT_EQ(build(job, {{"title", "%filname"}}, old).v2title.text(), QStringLiteral("base %filname"));

    // Without a pattern "%{name}" is plain text, as it always was.
    RunContext context;
    MacroValues values;
    const MacroEnvironment plain{context, values, old, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))};
    EXPECT_EQ(ExpandTemplate(QStringLiteral("%{title}"), plain), QStringLiteral("%{title}"));
}
