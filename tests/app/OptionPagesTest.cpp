// The tag options page, the two field pages and their insert buttons.
#include "WizardHarness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace orv::test {
namespace {

// The exact text the numeric-only buttons show when a macro is refused. The whole prompt list is
// compared against it.
const QString Refusal = QStringLiteral("This macro cannot be assigned because it is not numeric.");

// Walks every insert button against four macros from the shared list. This checks each button's
// append or replace mode and its numeric rule with both numeric and non-numeric macros.
TEST(InsertButtons, AppendReplaceAndNumericRule)
{
    // In each row, replace means the field's text becomes the macro alone. numericRule means a
    // non-numeric macro is refused with a prompt and the field is left as it was.
    struct Button {
        const char *button;
        const char *field;
        bool replace;
        bool numericRule;
    };
    // The ID3v2 year button replaces but has no numeric rule, unlike the ID3v1 year button, so any
    // macro replaces its text.
    const QList<Button> buttons = {
        {"cmdID3v1ADDTITLEMACRO", "ID3v1TITLE", false, false},
        {"cmdID3v1ADDARTISTMACRO", "ID3v1ARTIST", false, false},
        {"cmdID3v1ADDALBUMMACRO", "ID3v1ALBUM", false, false},
        {"cmdID3v1ADDTRACKMACRO", "ID3v1TRACK", true, true},
        {"cmdID3v1ADDYEARMACRO", "ID3v1YEAR", true, true},
        {"cmdID3v2ADDTITLEMACRO", "ID3v2TITLE", false, false},
        {"cmdID3v2ADDARTISTMACRO", "ID3v2ARTIST", false, false},
        {"cmdID3v2ADDALBUMMACRO", "ID3v2ALBUM", false, false},
        {"cmdID3v2ADDTRACKMACRO", "ID3v2TRACK", true, true},
        {"cmdID3v2ADDYEARMACRO", "ID3v2YEAR", true, false},
        // The later ID3v2 fields add any macro, like the text fields.
        {"cmdID3v2ADDALBUMARTISTMACRO", "ID3v2ALBUMARTIST", false, false},
        {"cmdID3v2ADDDISCMACRO", "ID3v2DISC", false, false},
        {"cmdID3v2ADDCOMMENTMACRO", "ID3v2COMMENT", false, false},
        {"cmdID3v2ADDCOMPOSERMACRO", "ID3v2COMPOSER", false, false},
        {"cmdID3v2ADDCOMPILATIONMACRO", "ID3v2COMPILATION", false, false},
    };
    // List rows: 0 "%fclear" (numeric), 4 "%posm3u" (numeric), 12 "%filname", 17 "%sizeb".
    const QList<std::pair<int, QString>> macros = {
        {0, QStringLiteral("%fclear")}, {4, QStringLiteral("%posm3u")},
        {12, QStringLiteral("%filname")}, {17, QStringLiteral("%sizeb")}};
    WizardHarness h;
    for (const Button &b : buttons) {
        // The first five characters of the field name ("ID3v1" or "ID3v2") pick the page's own
        // macro list, for example "ID3v2MACROLIST".
        const QByteArray version = QByteArray(b.field).left(5);
        auto *list = h.child<QComboBox>((version + "MACROLIST").constData());
        auto *field = h.child<QLineEdit>(b.field);
        for (const auto &[row, code] : macros) {
            // Only rows 0 and 4 hold numeric macros, as the row list above says.
            const bool numeric = row == 0 || row == 4;
            list->setCurrentIndex(row);
            // The field is reset before each click, so an append shows as "01 %filname" and a
            // refusal leaves "01 " untouched.
            field->setText(QStringLiteral("01 "));
            // Clearing the recorded prompts means the checks below see only this click's prompt.
            h.prompts.shown.clear();
            h.click(b.button);
            const bool refused = b.numericRule && !numeric;
            // Worked case: the ID3v1 track button with "%filname" is refused and leaves "01 ".
            // With "%posm3u" it gives "%posm3u". The title button appends and gives "01 %filname".
            const QString expected = refused ? QStringLiteral("01 ") : b.replace ? code : QStringLiteral("01 ") + code;
            EXPECT_EQ(field->text(), expected) << b.button << " " << code.toStdString();
            EXPECT_EQ(h.prompts.texts(), refused ? QStringList{Refusal} : QStringList())
                << b.button << " " << code.toStdString();
            if (refused) {
                // A refusal is shown as an information prompt, not as an error.
                EXPECT_EQ(h.prompts.shown[0].icon, MessageIcon::Information);
            }
        }
    }
}

// Checks that appending keeps earlier insertions, and that a replacing button discards the whole
// text, not only a macro inside it.
TEST(InsertButtons, AppendTwiceAndReplaceWholeText)
{
    WizardHarness h;
    h.child<QComboBox>("ID3v1MACROLIST")->setCurrentIndex(12); // "Filename - filename"
    h.click("cmdID3v1ADDTITLEMACRO");
    h.click("cmdID3v1ADDTITLEMACRO");
    // Two clicks append the same macro twice, with nothing between them.
    EXPECT_EQ(h.child<QLineEdit>("ID3v1TITLE")->text(), QStringLiteral("%filname%filname"));

    // The field holds text plus a numeric macro, and the track button replaces all of it.
    h.child<QLineEdit>("ID3v1TRACK")->setText(QStringLiteral("01 %posm3u"));
    h.child<QComboBox>("ID3v1MACROLIST")->setCurrentIndex(3); // "Data - Current Year"
    h.click("cmdID3v1ADDTRACKMACRO");
    // Row 3 passes the numeric rule, so the whole text is replaced without a prompt.
    EXPECT_EQ(h.child<QLineEdit>("ID3v1TRACK")->text(), QStringLiteral("%year"));
    // The ID3v2 page has its own list: its selection is untouched by the ID3v1 one.
    EXPECT_EQ(h.child<QComboBox>("ID3v2MACROLIST")->currentIndex(), 0);
}

// The same checks run for both tag versions, with each widget name built from the version digit.
TEST(TagOptions, InitialStateAndIncludeEnabling)
{
    WizardHarness h;
    for (const char *v : {"1", "2"}) {
        const QByteArray n(v);
        auto *include = h.child<QCheckBox>(("chkID3V" + n).constData());
        auto *edit = h.child<QRadioButton>(("optEDITID3V" + n).constData());
        auto *copy = h.child<QRadioButton>(("optCOPYTOID3V" + n).constData());
        auto *del = h.child<QRadioButton>(("optDELID3V" + n).constData());
        EXPECT_EQ(include->checkState(), Qt::Checked);
        EXPECT_TRUE(edit->isChecked());
        EXPECT_EQ(del->toolTip(), QStringLiteral("Removes the ID3v%1 Tag.").arg(v));

        // A non-default option is picked first, so the test can see whether it survives the
        // include box being turned off and on.
        copy->setChecked(true);
        // Unchecking by a click disables all three options, but their choice is kept.
        include->click();
        for (QRadioButton *o : {edit, copy, del})
            EXPECT_FALSE(o->isEnabled()) << v;
        EXPECT_TRUE(copy->isChecked()) << v;
        // Enabling follows the box's state, not only clicks, so a setChecked call must re-enable
        // the options too.
        include->setChecked(true); // a script load sets the box without a click: same rule
        for (QRadioButton *o : {edit, copy, del})
            EXPECT_TRUE(o->isEnabled()) << v;
        EXPECT_TRUE(copy->isChecked()) << v;
        // The radio buttons are exclusive, so edit stays off while copy keeps the choice.
        EXPECT_FALSE(edit->isChecked()) << v;
    }
    for (const char *name : {"ID3v1TRACK", "ID3v1TITLE", "ID3v2YEAR"})
        EXPECT_TRUE(h.child<QLineEdit>(name)->text().isEmpty());
    EXPECT_TRUE(h.child<QRadioButton>("optTESTPROCESS")->isChecked());
    // Only the ID3v2 album button carries a tooltip.
    EXPECT_EQ(h.button("cmdID3v1ADDALBUMMACRO")->toolTip(), QString());
    EXPECT_EQ(h.button("cmdID3v2ADDALBUMMACRO")->toolTip(), QStringLiteral("Insert macro into field."));
}

TEST(TagOptions, TemplatesTakeAnyLength)
{
    WizardHarness h;
    // A 40000-character template must come back whole, so the field sets no length limit below
    // that.
    const QString longText(40000, QLatin1Char('x'));
    h.child<QLineEdit>("ID3v1TITLE")->setText(longText);
    EXPECT_EQ(h.child<QLineEdit>("ID3v1TITLE")->text().size(), longText.size());
}

// The ID3v2 version chosen on the options page reaches the files.
TEST(VersionChoice, TagsAreWrittenAsTheVersionChosen)
{
    WizardHarness h;
    const QString folder = h.makeMusicFolder(2);
    auto *version = h.child<QComboBox>("cboV2VERSION");
    ASSERT_NE(version, nullptr);
    // Index 0 keeps each file's own ID3v2 version, and that is the default.
    EXPECT_EQ(version->currentIndex(), 0) << "the file's own by default";
    version->setCurrentIndex(2); // 2.4
    h.child<QLineEdit>("ID3v2TITLE")->setText(QStringLiteral("New"));
    // The continue option makes the run write the files, not only test them.
    h.child<QRadioButton>("optCONTPROCESS")->setChecked(true);
    h.loadFolder(folder);
    ASSERT_TRUE(h.nextUntil(12));
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        // An ID3v2 tag begins with "ID3" followed by its major version byte, so the first four
        // bytes show which version was written.
        const QByteArray head = readAll(folder + QLatin1Char('/') + name).left(4);
        EXPECT_EQ(head, QByteArray("ID3\x04", 4)) << name.toStdString();
    }
}

// The check box beside it keeps each written file's modification time through the run.
TEST(VersionChoice, KeepModificationTimeReachesTheFiles)
{
    // Runs once with the box on and once with it off. Each pass uses a fresh harness and folder,
    // so nothing carries over.
    for (const bool keep : {true, false}) {
        WizardHarness h;
        const QString folder = h.makeMusicFolder(2);
        auto *box = h.child<QCheckBox>("chkKEEPMTIME");
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isChecked()) << "off by default";
        box->setChecked(keep);
        // A fixed time is set on every file before the run, so a kept time can be told apart from
        // the time of the write.
        const QDateTime old = QDateTime::fromSecsSinceEpoch(1234567890);
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            QFile f(folder + QLatin1Char('/') + name);
            // setFileTime works on an open file, so the file is opened for reading and writing
            // first.
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        h.child<QLineEdit>("ID3v2TITLE")->setText(QStringLiteral("New"));
        h.child<QRadioButton>("optCONTPROCESS")->setChecked(true);
        h.loadFolder(folder);
        ASSERT_TRUE(h.nextUntil(12));
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            const QFileInfo info(folder + QLatin1Char('/') + name);
            // The time matches the old one only when the box was on. The title check confirms each
            // file was written in both passes.
            EXPECT_EQ(info.lastModified() == old, keep) << name.toStdString();
            EXPECT_TRUE(readAll(info.filePath()).contains("New")) << name.toStdString();
        }
    }
}

} // namespace
} // namespace orv::test
