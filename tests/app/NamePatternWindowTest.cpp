// Name patterns in the window: the pattern box and Suggest on the field pages, the live
// preview of the first files, the counts on the ready page and the run, on real MP3 copies.
#include "WizardHarness.h"

#include "app/NamePatternPanel.h"
#include "app/ReportView.h"
#include "tags/TagAccess.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace orv::test {
namespace {

TagRecord tagsOf(const QString &path)
{
    TagRecord r;
    EXPECT_TRUE(ReadTagRecord(path, r));
    return r;
}

struct Album {
    QString root, speak, breathe, bonus;
    QByteArray bonusBytes;
    explicit Album(WizardHarness &h)
    {
        root = h.dir.path() + QStringLiteral("/music");
        speak = h.dir.copyFixture("both.mp3", QStringLiteral("music/Pink Floyd/1973 - Dark Side/01 Speak to Me.mp3"));
        breathe = h.dir.copyFixture("notag.mp3", QStringLiteral("music/Pink Floyd/1973 - Dark Side/02 Breathe.mp3"));
        bonus = h.dir.copyFixture("both.mp3", QStringLiteral("music/Pink Floyd/1973 - Dark Side/Bonus.mp3"));
        bonusBytes = readAll(bonus);
    }
};

// The preview row of a file: its cells' texts by column header.
QMap<QString, QString> previewRow(QTableWidget *table, const QString &fileStart)
{
    QMap<QString, QString> row;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (!table->item(r, 0)->text().startsWith(fileStart))
            continue;
        for (int c = 0; c < table->columnCount(); ++c)
            row.insert(table->horizontalHeaderItem(c)->text(), table->item(r, c)->text());
    }
    return row;
}

} // namespace

TEST(NamePatternWindow, PreviewFollowsThePatternAndTheTemplatesAndMarksWhatIsLost)
{
    WizardHarness h;
    Album a(h);
    h.loadFolder(a.root);
    ASSERT_TRUE(h.nextUntil(frmWizard::StateV2Page));
    auto *box = h.child<QPlainTextEdit>("txtNAMEPATTERN2");
    auto *table = h.child<QTableWidget>("lstPREVIEW2");
    auto *panel = h.child<NamePatternPanel>("frameNAMEPATTERN2");
    ASSERT_TRUE(box && table && panel);

    box->setPlainText(QStringLiteral("%{artist}/%{year} - %{album}/%{track} %{title}"));
    panel->refresh();
    ASSERT_EQ(table->rowCount(), 3);
    QMap<QString, QString> speak = previewRow(table, "01 Speak");
    EXPECT_EQ(speak.value("Title"), QStringLiteral("Both V2 Title \u2192 Speak to Me"));
    EXPECT_EQ(speak.value("Artist"), QStringLiteral("Both V2 Artist \u2192 Pink Floyd"));
    EXPECT_EQ(speak.value("Track"), QStringLiteral("5 \u2192 01"));
    EXPECT_TRUE(previewRow(table, "Bonus").value("File").contains(QStringLiteral("no pattern matches")));
    // The box of the other page shows the same patterns.
    EXPECT_EQ(h.child<QPlainTextEdit>("txtNAMEPATTERN1")->toPlainText(), box->toPlainText());

    // A template wins over the capture and can use it; one that comes out empty is marked.
    h.child<QLineEdit>("ID3v2TITLE")->setText(QStringLiteral("%{title} [%{year}]"));
    h.child<QLineEdit>("ID3v2ALBUM")->setText(QStringLiteral("%filsalb"));
    panel->refresh();
    speak = previewRow(table, "01 Speak");
    EXPECT_EQ(speak.value("Title"), QStringLiteral("Both V2 Title \u2192 Speak to Me [1973]"));
    EXPECT_EQ(speak.value("Album"), QStringLiteral("Both V2 Album \u2192 (empty)"));
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, 0)->text().startsWith(QStringLiteral("01 Speak"))) {
            EXPECT_EQ(table->item(r, 4)->toolTip(), QStringLiteral("This value would be emptied."));
        }
    }
    EXPECT_TRUE(h.child<QLabel>("lblPREVIEWSTATE2")->text().contains(QStringLiteral("1 of them match no name pattern")));

    // A pattern being typed that is not one yet says why and previews without it.
    box->setPlainText(QStringLiteral("%{artist"));
    panel->refresh();
    EXPECT_TRUE(h.child<QLabel>("lblPREVIEWSTATE2")->text().startsWith(QStringLiteral("Not a pattern")));
    EXPECT_FALSE(previewRow(table, "Bonus").value("File").contains(QStringLiteral("no pattern matches")));
}

TEST(NamePatternWindow, SuggestThenTestAndRunTagsFromNamesAndLeavesUnmatchedFilesAlone)
{
    WizardHarness h;
    Album a(h);
    h.loadFolder(a.root);
    ASSERT_TRUE(h.nextUntil(frmWizard::StateV2Page));
    h.click("cmdSUGGEST2");
    auto *proposals = h.child<QComboBox>("cboSUGGESTIONS2");
    ASSERT_GT(proposals->count(), 1);
    // Bonus.mp3 has no number: the pattern that fits all three reads no track.
    EXPECT_EQ(h.child<QPlainTextEdit>("txtNAMEPATTERN2")->toPlainText(), QStringLiteral("%{artist}/%{year} - %{album}/%{title}"));
    // The next proposal reads the track and fits two of three files.
    const int withTrack = proposals->findData(QStringLiteral("%{artist}/%{year} - %{album}/%{track} %{title}"));
    ASSERT_GE(withTrack, 0);
    EXPECT_TRUE(proposals->itemText(withTrack).endsWith(QStringLiteral("(2 of 3 files)")));
    proposals->setCurrentIndex(withTrack);
    emit proposals->activated(withTrack);
    EXPECT_EQ(h.child<QPlainTextEdit>("txtNAMEPATTERN2")->toPlainText(), proposals->itemData(withTrack).toString());

    ASSERT_TRUE(h.nextUntil(frmWizard::StateReady));
    // The test report marks the file no pattern reads.
    ReportViewModel &report = h.wizard().reportView().model();
    QStringList notes;
    for (int r = 0; r < report.rowCount(); ++r)
        notes << report.data(report.index(r, ReportViewModel::NoteColumn)).toString();
    EXPECT_EQ(notes.count(QStringLiteral("no name pattern matches: left as it is")), 1) << notes.join('|').toStdString();
    const QString guards = h.child<QLabel>("lblGUARDS")->text();
    EXPECT_TRUE(guards.contains(QStringLiteral("1 file would gain an ID3v1 tag"))) << guards.toStdString();
    EXPECT_TRUE(guards.contains(QStringLiteral("1 file matches no name pattern and will be left as it is")))
        << guards.toStdString();

    ASSERT_TRUE(h.nextUntil(frmWizard::StateComplete));
    const TagRecord speak = tagsOf(a.speak);
    EXPECT_EQ(speak.v2title.text(), QStringLiteral("Speak to Me"));
    EXPECT_EQ(speak.v1title.text(), QStringLiteral("Speak to Me"));
    EXPECT_EQ(speak.v2year.text(), QStringLiteral("1973"));
    EXPECT_EQ(tagsOf(a.breathe).v2artist.text(), QStringLiteral("Pink Floyd"));
    EXPECT_EQ(readAll(a.bonus), a.bonusBytes);
}

} // namespace orv::test
