// Jobs saved and loaded as job files (*.ovj) and script records (*.ovs), through the
// functions both fronts call.
#include "run/JobOptions.h"
#include "script/JobFile.h"
#include "script/ScriptRecord.h"
#include "tags/TagAccess.h"

#include "TestSupport.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace orv;
using orv::test::readAll;
using orv::test::TempDir;

namespace {

// Every setting, as text, in one list: two jobs are equal when these are.
QStringList fields(const JobOptions &j)
{
    // Holds the settings a script record has, then the later ID3v2 fields, v2Version and
    // keepModificationTime. A setting left out of this list could be lost in a round trip without
    // any test failing.
    return {QString::number(j.includeV1), QString::number(j.includeV2), QString::number(j.editV1),
            QString::number(j.copyV1),    QString::number(j.removeV1),  QString::number(j.editV2),
            QString::number(j.copyV2),    QString::number(j.removeV2),  j.v1Track, j.v1Title, j.v1Artist,
            j.v1Album,                    j.v1Year,                     QString::number(j.v1Genre),
            j.v2Track,                    j.v2Title,                    j.v2Artist, j.v2Album, j.v2Year,
            QString::number(j.v2Genre),   QString::number(j.testProcess), QString::number(j.proceedWithoutTest),
            QString::number(j.clearReadOnly), QString::number(j.resetReadOnly), QString::number(j.resetArchive),
            j.v2AlbumArtist, j.v2Disc, j.v2Comment, j.v2Composer, j.v2Compilation, QString::number(j.v2Version), QString::number(j.keepModificationTime)};
}

// A job unlike a fresh one in every setting, with texts no script record can hold.
JobOptions everyCharacter()
{
    JobOptions o;
    // includeV1 is off while the actions are still set (remove for v1, copy for v2), so the action
    // and the include flag are stored apart.
    o.includeV1 = false;
    o.editV1 = false;
    o.removeV1 = true;
    o.editV2 = false;
    o.copyV2 = true;
    o.v1Track = QStringLiteral("  %posfol/%foltotal  "); // outer blanks kept
    o.v1Title = QStringLiteral("Кино – %filname");      // Cyrillic
    o.v1Artist = QStringLiteral("東京事変 %folsart");   // CJK
    o.v1Album = QStringLiteral("😀 %folsalb 🎵");       // outside the BMP
    o.v1Year = QStringLiteral("café € „quoted“ ‰ \"\\ \t"); // Windows-1252, JSON escapes
    o.v2Track = QString(300, QLatin1Char('7'));         // past a record's field width
    o.v2Title = QStringLiteral("%filnum $upp");
    // A null string: QString compares null and empty as equal, so an empty value read back from
    // the file still matches.
    o.v2Artist = QString();
    o.v2Album = QStringLiteral("Ünïcode");
    o.v2Year = QStringLiteral("%year");
    o.v2AlbumArtist = QStringLiteral("Разные исполнители");
    o.v2Disc = QStringLiteral("%foldisc/2");
    o.v2Comment = QStringLiteral("  note 🎵 ");
    o.v2Composer = QStringLiteral("%fclear");
    o.v2Compilation = QStringLiteral("1");
    o.v1Genre = 2 + 17; // Rock
    // Position 1 is "%fclear", which the file writes under that name (see TheFileReadsAsTheJob).
    o.v2Genre = 1;      // "%fclear"
    o.testProcess = false;
    o.proceedWithoutTest = true;
    o.clearReadOnly = o.resetReadOnly = o.resetArchive = true;
    // A record has nowhere to keep this or keepModificationTime; ScriptRecordsLoadAsBefore relies
    // on them staying as they were when a record loads.
    o.v2Version = 4;
    o.keepModificationTime = true;
    return o;
}

QJsonObject parse(const char *json)
{
    // Text that is not valid JSON gives an empty object; the cases here pass only valid JSON.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

TEST(JobFileOptions, EveryCharacterAndSettingRoundTripsThroughAFile)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("job.ovj"));
    const JobOptions saved = everyCharacter();
    const ScriptSaveResult save = SaveJobScript(path, saved);
    ASSERT_EQ(save.outcome, ScriptSaveResult::Saved) << save.detail.toStdString();
    // A job file is JSON text, so it begins with "{", unlike the fixed-size record.
    EXPECT_TRUE(readAll(path).startsWith("{"));

    JobOptions loaded;
    const ScriptLoadResult load = LoadJobScript(path, loaded);
    ASSERT_EQ(load.outcome, ScriptLoadResult::Loaded) << load.detail.toStdString();
    EXPECT_TRUE(load.jobFile);
    EXPECT_EQ(fields(loaded), fields(saved));
    // And what a fresh job holds comes back too (nothing is only the reader's default).
    ASSERT_EQ(SaveJobScript(path, JobOptions{}).outcome, ScriptSaveResult::Saved);
    ASSERT_EQ(LoadJobScript(path, loaded).outcome, ScriptLoadResult::Loaded);
    EXPECT_EQ(fields(loaded), fields(JobOptions{}));
}

TEST(JobFileOptions, TheFileReadsAsTheJob)
{
    // The JSON has an "id3v1" and an "id3v2" object, each with an action word, the genre by name
    // and a templates object, plus "summary" at the top level.
    const QJsonObject json = JobOptionsToJson(everyCharacter());
    const QJsonObject v1 = json.value(QStringLiteral("id3v1")).toObject();
    EXPECT_EQ(v1.value(QStringLiteral("action")).toString(), QStringLiteral("remove"));
    EXPECT_EQ(v1.value(QStringLiteral("genre")).toString(), QStringLiteral("Rock"));
    EXPECT_EQ(v1.value(QStringLiteral("templates")).toObject().value(QStringLiteral("title")).toString(),
              QStringLiteral("Кино – %filname"));
    EXPECT_EQ(json.value(QStringLiteral("id3v2")).toObject().value(QStringLiteral("genre")).toString(),
              QStringLiteral("%fclear"));
    // testProcess off with proceedWithoutTest on is written as "process".
    EXPECT_EQ(json.value(QStringLiteral("summary")).toString(), QStringLiteral("process"));
    // The later fields sit beside the six, under the names the field table gives them.
    const QJsonObject v2 = json.value(QStringLiteral("id3v2")).toObject().value(QStringLiteral("templates")).toObject();
    // The key names here are the later fields' names, in lower case.
    EXPECT_EQ(v2.value(QStringLiteral("albumartist")).toString(), QStringLiteral("Разные исполнители"));
    EXPECT_EQ(v2.value(QStringLiteral("compilation")).toString(), QStringLiteral("1"));
    // The later fields are written only under id3v2; the v1 templates have no "comment".
    EXPECT_FALSE(json.value(QStringLiteral("id3v1")).toObject().value(QStringLiteral("templates")).toObject().contains(
        QStringLiteral("comment")));
}

TEST(JobFileOptions, MissingKeysAreAFreshJobsAndUnknownKeysAreIgnored)
{
    // o starts unlike a fresh job, yet ends equal to a fresh job with only the title set: a key
    // that is absent resets its setting rather than keeping o's value. The unknown "later" and
    // "renaming" keys are accepted.
    JobOptions o = everyCharacter();
    QString error;
    ASSERT_TRUE(JobOptionsFromJson(parse(R"({"id3v2": {"templates": {"title": "%filname"}, "later": [1]},
                                             "renaming": {"pattern": "%{artist}"}})"),
                                   o, error))
        << error.toStdString();
    JobOptions expected;
    expected.v2Title = QStringLiteral("%filname");
    EXPECT_EQ(fields(o), fields(expected));
    // A genre is named in any case, as on the command line.
    ASSERT_TRUE(JobOptionsFromJson(parse(R"({"id3v1": {"genre": "rock"}})"), o, error));
    // "rock" in lower case finds the genre at position 2 + 17.
    EXPECT_EQ(o.v1Genre, 2 + 17);
}

TEST(JobFileOptions, AWrongValueNamesItsKeyAndChangesNothing)
{
    // Each message must match exactly, with the key path written as in the JSON.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"id3v1": []})", "\"id3v1\" must be an object"},
        {R"({"id3v1": {"include": "yes"}})", "\"id3v1.include\" must be true or false"},
        {R"({"id3v2": {"action": "rename"}})", "\"id3v2.action\" must be one of edit, copy, remove, none"},
        {R"({"id3v2": {"templates": {"title": 5}}})", "\"id3v2.templates.title\" must be text"},
        {R"({"id3v2": {"templates": "%filname"}})", "\"id3v2.templates\" must be an object"},
        {R"({"id3v1": {"genre": 17}})", "\"id3v1.genre\" must be text"},
        {R"({"id3v1": {"genre": "No Such Genre"}})",
         "\"id3v1.genre\": \"No Such Genre\" is not a genre of the list (\"\" keeps the genre, \"%fclear\" clears it)"},
        {R"({"summary": true})", "\"summary\" must be text"},
        {R"({"summary": "later"})", "\"summary\" must be one of test, process, none"},
        {R"({"writing": {"resetArchive": 1}})", "\"writing.resetArchive\" must be true or false"},
        {R"({"writing": {"keepModificationTime": "yes"}})", "\"writing.keepModificationTime\" must be true or false"},
    };
    for (const auto &[json, message] : cases) {
        JobOptions o = everyCharacter();
        QString error;
        EXPECT_FALSE(JobOptionsFromJson(parse(json), o, error)) << json;
        EXPECT_EQ(error, QString::fromUtf8(message)) << json;
        // o must still equal everyCharacter, so a refused object changes no setting, not even one
        // that an earlier, valid key would have set.
        EXPECT_EQ(fields(o), fields(everyCharacter())) << json;
    }
}

TEST(JobFileOptions, ABrokenFileIsRefusedAndChangesNothing)
{
    TempDir dir;
    // Truncated JSON, a wrong value type, and a version above the one the reader knows; the detail
    // need only contain the reason.
    const std::pair<QByteArray, const char *> cases[] = {
        {"{\"format\": \"orvantis-job\", \"version\": 1, \"id3v1\": {", "not valid JSON"},
        {"{\"format\": \"orvantis-job\", \"version\": 1, \"id3v1\": {\"include\": 0}}", "\"id3v1.include\""},
        {"{\"format\": \"orvantis-job\", \"version\": 7}", "newer version"},
    };
    for (const auto &[bytes, reason] : cases) {
        // A .ovs name holding JSON is still read as a job file (jobFile is true).
        const QString path = dir.write(QStringLiteral("broken.ovs"), bytes); // content decides, not the name
        JobOptions o = everyCharacter();
        const ScriptLoadResult load = LoadJobScript(path, o);
        EXPECT_EQ(load.outcome, ScriptLoadResult::Refused) << bytes.toStdString();
        EXPECT_TRUE(load.jobFile);
        EXPECT_TRUE(load.detail.contains(QString::fromUtf8(reason))) << load.detail.toStdString();
        EXPECT_EQ(fields(o), fields(everyCharacter()));
    }
}

TEST(JobFileOptions, ScriptRecordsLoadAsBefore)
{
    // A record as the original format stores it, loaded by content whatever its name.
    TempDir dir;
    JobOptions job;
    job.v1Title = QStringLiteral("  café €  ");
    // Position 2 + 8, a genre within the list, so it survives the record.
    job.v2Genre = 2 + 8;
    ScriptRecord record = ToScriptRecord(job);
    const QString path = dir.file(QStringLiteral("old.ovj"));
    // The record is written in its own fixed-size form; the size check confirms this is not JSON.
    ASSERT_TRUE(WriteScriptFile(path, record));
    ASSERT_EQ(QFileInfo(path).size(), ScriptRecord::FileSize);
    // loaded starts as everyCharacter, so the settings a record cannot hold keep those values.
    JobOptions loaded = everyCharacter();
    const ScriptLoadResult load = LoadJobScript(path, loaded);
    EXPECT_EQ(load.outcome, ScriptLoadResult::Loaded);
    EXPECT_FALSE(load.jobFile);
    JobOptions expected = job;
    // The record loads the title with its outer blanks trimmed.
    expected.v1Title = QStringLiteral("café €");
    // Settings a record has no place for stay as they were, as the window's controls do.
    expected.v2Version = everyCharacter().v2Version;
    expected.keepModificationTime = everyCharacter().keepModificationTime;
    EXPECT_EQ(fields(loaded), fields(expected));

    // Another version's stamp is refused; a genre the list lacks stops the load there.
    QByteArray bytes = readAll(path);
    // Changing the first two bytes, the version stamp, gets the file refused.
    bytes.replace(0, 2, "11");
    EXPECT_EQ(LoadJobScript(dir.write(QStringLiteral("other.ovs"), bytes), loaded).outcome, ScriptLoadResult::Refused);
    // Puts back a stamp the loader accepts, so this case comes back Partly rather than Refused.
    bytes.replace(0, 2, "10");
    bytes[1298] = char(0xE7);
    bytes[1299] = char(0x03);
    EXPECT_EQ(LoadJobScript(dir.write(QStringLiteral("genre.ovs"), bytes), loaded).outcome, ScriptLoadResult::Partly);
}

TEST(JobFileOptions, ARecordSaveOfAJobItCannotHoldIsRefused)
{
    const struct {
        const char *name;
        // A pointer to the one template each case sets on a fresh job.
        QString JobOptions::*field;
        QString text;
        const char *loss; // "" when a record holds it
    } cases[] = {
        {"Windows-1252", &JobOptions::v1Title, QStringLiteral("café € „“ ‰ Ÿ"), ""},
        {"field width", &JobOptions::v1Title, QString(256, QLatin1Char('x')) + QStringLiteral("   "), ""},
        {"Cyrillic", &JobOptions::v2Album, QStringLiteral("Кино %folsalb"),
         "ID3v2 Album template \"Кино %folsalb\": the characters К и н о would become \"?\""},
        {"CJK", &JobOptions::v1Artist, QStringLiteral("東京"), "ID3v1 Artist template \"東京\": the characters 東 京"},
        {"emoji", &JobOptions::v2Title, QStringLiteral("a😀b😀"), "ID3v2 Title template \"a😀b😀\": the characters 😀 "},
        {"too long", &JobOptions::v2Year, QString(257, QLatin1Char('9')),
         "ID3v2 Year template: 257 characters, of which a script keeps 256"},
        // A later field has no place in a script at all; blanks alone keep it, as empty does.
        {"album artist", &JobOptions::v2AlbumArtist, QStringLiteral("Various"),
         "ID3v2 Album Artist template \"Various\": a script has no place for it"},
        {"disc", &JobOptions::v2Disc, QStringLiteral("1/2"), "ID3v2 Disc template \"1/2\": a script has no place"},
        {"comment", &JobOptions::v2Comment, QStringLiteral("x"), "ID3v2 Comment template \"x\""},
        {"composer", &JobOptions::v2Composer, QStringLiteral("%fclear"), "ID3v2 Composer template \"%fclear\""},
        {"compilation", &JobOptions::v2Compilation, QStringLiteral("1"), "ID3v2 Compilation template \"1\""},
        {"blank comment", &JobOptions::v2Comment, QStringLiteral("   "), ""},
    };
    TempDir dir;
    // For each case: a loss of "" means no refusal. Otherwise the refusal names the loss and
    // points to .ovj, and saving must refuse without touching the file.
    for (const auto &c : cases) {
        JobOptions o;
        o.*c.field = c.text;
        const QString path = dir.file(QStringLiteral("job.ovs"));
        const QString lossText = QString::fromUtf8(c.loss);
        // Gives an empty string when the path and the job can be saved; otherwise it gives the
        // text that SaveJobScript reports.
        const QString refusal = ScriptSaveRefusal(path, o);
        if (lossText.isEmpty()) {
            EXPECT_TRUE(refusal.isEmpty()) << c.name << ": " << refusal.toStdString();
            continue;
        }
        EXPECT_TRUE(refusal.contains(lossText)) << c.name << ": " << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QStringLiteral(".ovj"))) << c.name;
        // Nothing is written over what was there; the job file takes the same job.
        dir.write(QStringLiteral("job.ovs"), "before");
        const ScriptSaveResult save = SaveJobScript(path, o);
        EXPECT_EQ(save.outcome, ScriptSaveResult::Refused) << c.name;
        EXPECT_EQ(save.detail, refusal);
        EXPECT_EQ(readAll(path), QByteArray("before")) << c.name;
        // The same job saved to a .ovj path is not refused, so the refusal depends on the chosen
        // format.
        EXPECT_TRUE(ScriptSaveRefusal(dir.file(QStringLiteral("job.ovj")), o).isEmpty());
    }
    // Every template is looked at, and each loss gets its line.
    JobOptions both;
    // Two templates, each with one character a record cannot hold, give two entries: one for each
    // template, not one for the whole job.
    both.v1Track = QStringLiteral("№");
    both.v2Year = QStringLiteral("Ω");
    EXPECT_EQ(ScriptRecordLosses(both).size(), 2);
}
