/*
 * Checks how macro values are derived from the current file in a RunContext. UpdateFolderValues
 * and UpdateFileValues fill a MacroValues from the path and the disk, and the tests call them in
 * that order. Each helper is also tested on its own: the folder-part split, the artist, album and
 * label split, the base name, size, folder mp3 count, first number, disc number, folder run
 * length, number padding and size formatting. Where a value cannot be measured, the tests show the
 * earlier value kept or zero reported.
 */
#include "macros/MacroValues.h"

#include "OddNames.h"
#include "TestSupport.h"
#include "platform/PathCodec.h"

#include "QStringPrinter.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace orv;

namespace {
// Pads with empty strings to nine entries, matching the fixed nine FolderParts entries the tests
// expect.
QStringList parts(std::initializer_list<const char *> names)
{
    QStringList l;
    for (const char *n : names)
        l << QString::fromUtf8(n);
    while (l.size() < 9)
        l << QString();
    return l;
}
} // namespace

TEST(MacroValues, FolderPartsAreTheNineInnermostFolders)
{
    struct Case {
        const char *path;
        QStringList expected;
    };
    // Entries run from the innermost folder outward, so an eleven-deep path keeps 11 down to 3 and
    // drops 2 and 1.
    const Case cases[] = {
        {"/Music/Rock/Band - Album [Label]/01.mp3", parts({"Band - Album [Label]", "Rock", "Music"})},
        // A file in the root: nothing but the root, which is never an entry.
        {"/a.mp3", parts({})},
        {"/1/2/3/4/5/6/7/8/9/10/11/x.mp3", parts({"11", "10", "9", "8", "7", "6", "5", "4", "3"})},
        // Two leading slashes: the empty component between them is the outermost entry.
        {"//server/share/x.mp3", parts({"share", "server", ""})},
        {"x.mp3", parts({})},
    };
    for (const Case &c : cases) {
        RunContext context;
        context.CurrentFile = QString::fromUtf8(c.path);
        MacroValues values;
        // The stale entry shows that SplitFolderParts replaces the list rather than adding to it.
        values.FolderParts = QStringList{QStringLiteral("stale")};
        SplitFolderParts(context, values);
        EXPECT_EQ(values.FolderParts, c.expected) << c.path;
    }
}

TEST(MacroValues, NameSplits)
{
    struct Case {
        const char *source, *artist, *album, *label;
    };
    // When a bracketed label follows, the album is trimmed ("Album"). Otherwise it keeps its
    // blanks up to the next dash (" B "). A name with no dash, like "Song [Label]", gives three
    // empty parts. If some dash has a blank beside it, only such dashes split, so "Run-DMC" stays
    // whole. With none, a bare hyphen splits, as in "A-B-C".
    const Case cases[] = {
        {"Artist - Album [Label]", "Artist", "Album", "Label"},
        {"Artist - Album", "Artist", " Album", ""},
        {"Artist-Album", "Artist", "Album", ""},
        {"A - B - C", "A", " B ", ""},
        {"Artist - Album [Label] - Extra", "Artist", "Album", "Label"},
        {"Song", "", "", ""},
        {"Song [Label]", "", "", ""},
        {"[Label] Song - X", "[Label] Song", " X", ""},
        {"Artist - Album [La]bel] [x]", "Artist", "Album", "Label"},
        {"-", "", "", ""},
        // Hyphens inside words stay when the name has a dash with a blank beside it.
        {"Run-DMC - Raising Hell [Profile]", "Run-DMC", "Raising Hell", "Profile"},
        {"02 - Re-Entry", "02", " Re-Entry", ""},
        {"Jay-Z - The Blueprint", "Jay-Z", " The Blueprint", ""},
        {"01 - Song - Live", "01", " Song ", ""},
        {"Artist -Album", "Artist", "Album", ""},
        {"A-B -C-D", "A-B", "C-D", ""},
        {"A-B-C", "A", "B", ""},
    };
    for (const Case &c : cases) {
        const NameParts p = SplitName(QString::fromUtf8(c.source));
        EXPECT_EQ(p.artist, QString::fromUtf8(c.artist)) << c.source;
        EXPECT_EQ(p.album, QString::fromUtf8(c.album)) << c.source;
        EXPECT_EQ(p.label, QString::fromUtf8(c.label)) << c.source;
    }
}

TEST(MacroValues, FileValuesForOneFile)
{
    test::TempDir dir;
    RunContext context;
    // dir.write creates the file with the given content and returns its path, here a one-byte
    // file.
    context.CurrentFile = dir.write(QStringLiteral("Band - Album [Label]/Artist - Title.mp3"), "x");
    MacroValues values;
    UpdateFolderValues(context, values);
    UpdateFileValues(context, values);
    EXPECT_EQ(values.FolderParts.at(0), QStringLiteral("Band - Album [Label]"));
    EXPECT_EQ(values.FolderFileCount, 1);
    EXPECT_EQ(values.FileBaseName, QStringLiteral("Artist - Title"));
    EXPECT_EQ(values.FileSize, 1);
    EXPECT_EQ(values.FileArtist, QStringLiteral("Artist"));
    EXPECT_EQ(values.FileAlbum, QStringLiteral(" Title"));
    EXPECT_EQ(values.FileLabel, QString());
    EXPECT_EQ(values.FolderArtist, QStringLiteral("Band"));
    EXPECT_EQ(values.FolderAlbum, QStringLiteral("Album"));
    EXPECT_EQ(values.FolderLabel, QStringLiteral("Label"));

    // A name without "-" empties every split left from the previous file.
    context.CurrentFile = dir.write(QStringLiteral("Band - Album [Label]/Song [x].mp3"), "");
    // Only file values are updated, so the folder split stays "Band".
    UpdateFileValues(context, values);
    // The second file is written empty, so its size is 0, not the previous 1.
    EXPECT_EQ(values.FileSize, 0);
    EXPECT_EQ(values.FileArtist + values.FileAlbum + values.FileLabel, QString());
    EXPECT_EQ(values.FolderArtist, QStringLiteral("Band"));
}

TEST(MacroValues, NamesThatAreNotUtf8GiveReadableText)
{
    test::TempDir dir;
    // The path is built as raw bytes that are not UTF-8. The literal is split after \xE1 because a
    // hex escape would otherwise also take the b as a hex digit.
    const QByteArray file = EncodePath(dir.path()) + "/Caf\xE9 - Alb\xFAm [L\xE1" "bel]/01 - caf\xE9.mp3";
    test::WriteExact(file, "xyz");
    RunContext context;
    // DecodePath turns the raw bytes into the QString the macro code reads; every derived value
    // must come back as the Unicode text the test expects.
    context.CurrentFile = DecodePath(file);
    MacroValues values;
    UpdateFolderValues(context, values);
    UpdateFileValues(context, values);
    EXPECT_EQ(values.FolderParts.at(0), QStringLiteral("Caf\u00e9 - Alb\u00fam [L\u00e1bel]"));
    EXPECT_EQ(values.FolderArtist, QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(values.FolderAlbum, QStringLiteral("Alb\u00fam"));
    EXPECT_EQ(values.FolderLabel, QStringLiteral("L\u00e1bel"));
    EXPECT_EQ(values.FileBaseName, QStringLiteral("01 - caf\u00e9"));
    EXPECT_EQ(values.FileAlbum, QStringLiteral(" caf\u00e9"));
    EXPECT_EQ(values.FolderFileCount, 1);
    EXPECT_EQ(values.FileSize, 3);
}

TEST(MacroValues, BaseNameDropsOnlyTheLastExtension)
{
    // Only the text after the last dot is dropped: ".hidden" becomes empty, "name." becomes
    // "name", and a dot in a folder name has no effect.
    const std::pair<const char *, const char *> cases[] = {
        {"/m/01 - Intro.mp3", "01 - Intro"},
        {"/m/a.b.mp3", "a.b"},
        {"/m/track.mp3.mp3", "track.mp3"},
        {"/m/noext", "noext"},
        {"/m.d/noext", "noext"},
        {"/m/.hidden", ""},
        {"/m/name.", "name"},
        {"bare.mp3", "bare"},
    };
    for (const auto &[path, base] : cases) {
        RunContext context;
        context.CurrentFile = QString::fromUtf8(path);
        MacroValues values;
        UpdateFileBaseName(context, values);
        EXPECT_EQ(values.FileBaseName, QString::fromUtf8(base)) << path;
    }
}

TEST(MacroValues, SizeIsKeptWhenThereIsNoFileToMeasure)
{
    test::TempDir dir;
    RunContext context;
    MacroValues values;
    context.CurrentFile = dir.write(QStringLiteral("a.mp3"), QByteArray(1234, 'x'));
    UpdateFileSize(context, values);
    EXPECT_EQ(values.FileSize, 1234);
    // Neither a missing file nor a directory gives a size, so the earlier 1234 is kept.
    for (const QString &path : {dir.file(QStringLiteral("missing.mp3")), dir.path()}) {
        context.CurrentFile = path;
        UpdateFileSize(context, values);
        EXPECT_EQ(values.FileSize, 1234) << path.toStdString();
    }
    // A hidden name is still this file, not the previous one.
    context.CurrentFile = dir.write(QStringLiteral(".hidden.mp3"), "xy");
    UpdateFileSize(context, values);
    EXPECT_EQ(values.FileSize, 2);
}

TEST(MacroValues, SizePastTwoGibibytesStaysPositive)
{
    test::TempDir dir;
    RunContext context;
    context.CurrentFile = dir.write(QStringLiteral("big.mp3"), "");
    // 3 GiB plus 5 bytes is past the 2 GiB limit of a signed 32-bit int.
    const qint64 size = (qint64(3) << 30) + 5;
    QFile file(context.CurrentFile);
    if (!file.resize(size)) // sparse: takes no room on disk
        GTEST_SKIP() << "the temporary folder cannot hold a sparse 3 GiB file";
    MacroValues values;
    UpdateFileSize(context, values);
    EXPECT_EQ(values.FileSize, size);
    // 3 GiB is 3072 MiB, and the 5 extra bytes do not change the rounding.
    EXPECT_EQ(FormatSize(values.FileSize), QStringLiteral("3,072 Mb"));
}

TEST(MacroValues, FolderCountIsTheMp3FilesOnDisk)
{
    test::TempDir dir;
    dir.write(QStringLiteral("d/a.mp3"), "");
    dir.write(QStringLiteral("d/B.MP3"), "");
    dir.write(QStringLiteral("d/.hidden.mp3"), "");
    dir.write(QStringLiteral("d/c.txt"), "");
    dir.write(QStringLiteral("d/sub/e.mp3"), "");
    RunContext context;
    context.CurrentFile = dir.file(QStringLiteral("d/a.mp3"));
    MacroValues values;
    CountFolderFiles(context, values);
    // Only a.mp3 and B.MP3 count: the extension match ignores case, while the hidden file, the
    // .txt and the file in the subfolder are left out.
    EXPECT_EQ(values.FolderFileCount, 2);
    // A folder that cannot be listed counts 0.
    context.CurrentFile = dir.file(QStringLiteral("gone/a.mp3"));
    // Removing the folder makes sure it does not exist before counting.
    QDir(dir.path()).rmdir(QStringLiteral("gone"));
    CountFolderFiles(context, values);
    EXPECT_EQ(values.FolderFileCount, 0);
    // A bare name counts the current folder.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.file(QStringLiteral("d"))));
    context.CurrentFile = QStringLiteral("a.mp3");
    CountFolderFiles(context, values);
    // The working folder is restored before checking, so a failed expectation does not leave it
    // changed for later tests.
    QDir::setCurrent(saved);
    EXPECT_EQ(values.FolderFileCount, 2);
}

TEST(MacroValues, FirstNumberOfAName)
{
    const std::pair<const char *, const char *> cases[] = {
        {"07 - Intro", "07"},        {"Intro", ""},         {"", ""},
        {"Track 3 of 12", "3"},      {"a1b22", "1"},        {"2001 - A Space Odyssey 02", "2001"},
        {"Side A-007", "007"},       {"Нос 12", "12"},       {"０７ full width", ""}, // ASCII digits only
    };
    // The first run of ASCII digits is taken with its leading zeros: "a1b22" gives "1" and "Side
    // A-007" gives "007". Full-width digits give nothing.
    for (const auto &[name, number] : cases)
        EXPECT_EQ(FirstNumber(QString::fromUtf8(name)), QString::fromUtf8(number)) << name;
}

TEST(MacroValues, DiscNumberOfAFolderName)
{
    const std::pair<const char *, const char *> cases[] = {
        {"CD 2", "2"},   {"Disc2", "2"},   {"Disk 2", "2"},  {"CD2", "2"},       {"cd 2", "2"},
        {"CD10", "10"},  {"Disc 02", "2"}, {"DISC_3", "3"},  {"disc-4", "4"},    {"Disc 0", "0"},
        {"Album [CD 3]", "3"},             {"Album (Disc 2 of 3)", "2"},         {"Best Of - CD1", "1"},
        {"DiscoVolante", ""}, {"Disco 2", ""}, {"ABCD2", ""},   {"CD", ""},        {"CD 2b", ""},
        {"CDs 2", ""},   {"Album", ""},    {"", ""},
    };
    // "CD", "Disc" or "Disk" in any case, then an optional blank, underscore or hyphen, then
    // digits, gives the number without leading zeros. A match inside a longer word ("ABCD2",
    // "Disco 2", "CDs 2") or digits followed by a letter ("CD 2b") gives nothing.
    for (const auto &[name, disc] : cases)
        EXPECT_EQ(DiscNumber(QString::fromUtf8(name)), QString::fromLatin1(disc)) << name;
}

TEST(MacroValues, FolderRunLengthCountsTheEntriesSharingTheFolder)
{
    const QStringList list = {"/a/1.mp3", "/a/2.mp3", "/a/b/3.mp3", "/a/4.mp3", "/A/5.mp3", "6.mp3", "7.mp3"};
    const int expected[] = {2, 1, 1, 1, 1, 2, 1};
    // The count runs from index i forward while the folder stays the same. Index 0 gives 2 because
    // /a/b/3 ends the run, and /a/4 gives 1 because /A differs in case. The two bare names share a
    // folder and give 2.
    for (qsizetype i = 0; i < list.size(); ++i)
        EXPECT_EQ(FolderRunLength(list, i), expected[i]) << i;
    // An index just past the end gives 0.
    EXPECT_EQ(FolderRunLength(list, list.size()), 0);
}

TEST(MacroValues, PadNumber)
{
    const struct {
        qint64 number, reference;
        const char *text;
    } cases[] = {{7, 10, "07"}, {7, 150, "007"}, {123, 10, "123"}, {5, 9, "5"}, {0, 10, "00"},
                 {32767, 32767, "32767"}};
    // Zeros are added until the number has as many digits as the reference: 7 against 150 gives
    // "007". A number that is already longer, like 123 against 10, is kept, and 0 against 10 gives
    // "00".
    for (const auto &c : cases)
        EXPECT_EQ(PadNumber(c.number, c.reference), QString::fromLatin1(c.text)) << c.number << "/" << c.reference;
}

TEST(MacroValues, FormatSizeSwitchesUnitsAndGroupsDigits)
{
    const struct {
        qint64 size;
        const char *text;
    } cases[] = {
        {0, "0 Bytes"},
        {1, "1 Bytes"},
        {1000, "1,000 Bytes"},
        {16384, "16,384 Bytes"},
        {16385, "16 Kb"},
        {20992, "21 Kb"}, // 20.5 Kb: halves round away from zero
        {2500000, "2,441 Kb"},
        {5000000, "4,883 Kb"},
        {16777216, "16,384 Kb"},
        {16777217, "16 Mb"},
        {17301504, "17 Mb"}, // 16.5 Mb
        {52428800, "50 Mb"},
        {qint64(3) << 30, "3,072 Mb"}, // past 2 GiB
    };
    // Sizes up to 16384 are shown in Bytes, up to 16384 Kb in Kb, and above that in Mb, each
    // divided by 1024 per step and rounded. 20992 / 1024 = 20.5 becomes 21, and 5000000 / 1024 ≈
    // 4882.8 becomes 4,883.
    for (const auto &c : cases)
        EXPECT_EQ(FormatSize(c.size), QString::fromLatin1(c.text)) << c.size;
}

TEST(MacroValues, FormatSizeFollowsTheLocaleSeparator)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString text = FormatSize(5000000);
    // The default locale is restored before checking, so the German grouping dot does not leak
    // into other tests.
    QLocale::setDefault(saved);
    EXPECT_EQ(text, QStringLiteral("4.883 Kb"));
}
