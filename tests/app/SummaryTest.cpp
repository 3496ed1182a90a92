// The summary page: what the option pages turn into, line by line and in the job record.
#include "WizardHarness.h"

#include "app/GuardCounter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace orv::test {
namespace {

const QString Sep(93, QLatin1Char('-'));

QStringList Lines(WizardHarness &h)
{
    auto *list = h.child<QListWidget>("lstMASSTAGGSUMMARY");
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// Walks from the Welcome page to the summary with one file loaded.
void ToSummary(WizardHarness &h)
{
    h.loadFolder(h.makeMusicFolder(1));
    ASSERT_TRUE(h.nextUntil(8));
    ASSERT_EQ(h.visiblePage(), 4);
}

TEST(Summary, BothVersionsExcluded)
{
    WizardHarness h;
    h.child<QCheckBox>("chkID3V1")->setChecked(false);
    h.child<QCheckBox>("chkID3V2")->setChecked(false);
    ToSummary(h);
    EXPECT_EQ(Lines(h), (QStringList{Sep, QStringLiteral("The ID3v1 Tag will not be modified."), Sep, Sep,
                                     QStringLiteral("The ID3v2 Tag will not be modified."), Sep}));
    const TagRecord &job = h.session.JobSettings;
    EXPECT_FALSE(job.V1MODIFY || job.V2MODIFY || job.V1TAGEXIST || job.V2TAGEXIST || job.v1tov2copy ||
                 job.v2tov1copy);
    EXPECT_TRUE(job.v1title.text().isEmpty() && job.v2genre.text().isEmpty());
    EXPECT_EQ(job.v1Genre, 0);
}

TEST(Summary, NewDataLinesFromTheFieldPages)
{
    WizardHarness h;
    const QString title300(300, QLatin1Char('t'));
    h.child<QLineEdit>("ID3v1TITLE")->setText(title300);
    h.child<QLineEdit>("ID3v1YEAR")->setText(QStringLiteral("   "));
    h.child<QComboBox>("ID3v1GENRE")->setCurrentIndex(1); // "%fclear"
    h.child<QRadioButton>("optDELID3V2")->setChecked(true);
    ToSummary(h);
    EXPECT_EQ(Lines(h), (QStringList{Sep, QStringLiteral("New Data specified for the ID3v1 Tag..."), Sep,
                                     QStringLiteral("ALBUM = Unchanged"), QStringLiteral("ARTIST = Unchanged"),
                                     QStringLiteral("TITLE = ") + title300, QStringLiteral("TRACK = Unchanged"),
                                     QStringLiteral("YEAR =    "), QStringLiteral("GENRE = %fclear"), Sep, Sep,
                                     QStringLiteral("The ID3v2 Tag will be removed."), Sep}));
    const TagRecord &job = h.session.JobSettings;
    EXPECT_EQ(job.v1title.text(), title300.left(256));
    EXPECT_EQ(job.v1Genre, 1);
    EXPECT_TRUE(job.V1MODIFY && job.V1TAGEXIST && job.V2MODIFY);
    EXPECT_FALSE(job.V2TAGEXIST || job.v1tov2copy);
}

TEST(Summary, CopiesBothWaysAndGenreText)
{
    WizardHarness h;
    h.child<QRadioButton>("optCOPYTOID3V1")->setChecked(true);
    h.child<QComboBox>("ID3v2GENRE")->setCurrentIndex(2 + 17); // genre 17
    ToSummary(h);
    QStringList lines = Lines(h);
    EXPECT_EQ(lines.mid(0, 3), (QStringList{Sep, QStringLiteral("ID3v1 data will be copied from the ID3v2 Tag."), Sep}));
    EXPECT_EQ(lines.at(11), QStringLiteral("GENRE = Rock"));
    EXPECT_EQ(h.session.JobSettings.v2genre.text(), QStringLiteral("Rock"));

    // Back to the options, change, forward again: both the list and the record are rebuilt.
    h.back();
    h.back();
    h.child<QRadioButton>("optCOPYTOID3V2")->setChecked(true);
    h.next();
    EXPECT_EQ(h.wizard().CurStep, 8);
    EXPECT_EQ(Lines(h), (QStringList{Sep, QStringLiteral("ID3v1 data will be copied from the ID3v2 Tag."), Sep, Sep,
                                     QStringLiteral("ID3v2 data will be copied from the ID3v1 Tag."), Sep}));
    EXPECT_TRUE(h.session.JobSettings.v1tov2copy && h.session.JobSettings.v2tov1copy);
    EXPECT_TRUE(h.session.JobSettings.v2genre.text().isEmpty());
}

// The later ID3v2 fields: a line each where a template is given, after the genre; none
// where they are left empty, so a job of the six reads as it did.
TEST(Summary, LaterFieldsThatAreSetGetALine)
{
    WizardHarness h;
    h.child<QCheckBox>("chkID3V1")->setChecked(false);
    h.child<QLineEdit>("ID3v2COMPOSER")->setText(QStringLiteral("%id3v2composer $upp"));
    h.child<QLineEdit>("ID3v2COMPILATION")->setText(QStringLiteral("%fclear"));
    ToSummary(h);
    const QStringList lines = Lines(h);
    ASSERT_EQ(lines.size(), 15);
    EXPECT_EQ(lines.mid(11, 4), (QStringList{QStringLiteral("GENRE = Unchanged"), QStringLiteral("COMPOSER = %id3v2composer $upp"),
                                             QStringLiteral("COMPILATION = %fclear"), Sep}));
    const TagRecord &job = h.session.JobSettings;
    EXPECT_EQ(job.v2composer.text(), QStringLiteral("%id3v2composer $upp"));
    EXPECT_EQ(job.v2compilation.text(), QStringLiteral("%fclear"));
    EXPECT_TRUE(job.v2comment.text().isEmpty());
}

// The page's count of what the job does beyond its templates, given time on the event loop.
QString CountedText(WizardHarness &h)
{
    auto *label = h.child<QLabel>("lblSUMMARYGUARDS");
    QElapsedTimer clock;
    clock.start();
    while (label->text().startsWith(QStringLiteral("Counting")) && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return label->text();
}

// The counts are read from the files on a thread of their own: the page is up and says
// it is counting before they come; they follow a changed job, reach the ready page when
// no test is run, and nothing is written.
TEST(Summary, CountsWhatTheJobEmptiesAndAddsBeyondItsTemplates)
{
    WizardHarness h;
    const QString titled = h.dir.copyFixture("both.mp3", QStringLiteral("music/01 Titled.mp3"));
    const QString noV1 = h.dir.copyFixture("v23only.mp3", QStringLiteral("music/02 No ID3v1.mp3"));
    const QByteArray before = readAll(titled) + readAll(noV1);
    h.child<QLineEdit>("ID3v2TITLE")->setText(QStringLiteral("%fclear"));
    h.loadFolder(h.dir.path() + QStringLiteral("/music"));
    ASSERT_TRUE(h.nextUntil(frmWizard::StateSummary));
    auto *label = h.child<QLabel>("lblSUMMARYGUARDS");
    EXPECT_EQ(label->text(), QStringLiteral("Counting what the job does to the 2 files beyond its templates…"));
    QString counted = CountedText(h);
    EXPECT_TRUE(counted.contains(QStringLiteral("2 files would lose their title"))) << counted.toStdString();
    EXPECT_TRUE(counted.contains(QStringLiteral("1 file would gain an ID3v1 tag"))) << counted.toStdString();

    // A name pattern neither file's name fits: both are left as they are.
    h.back();
    h.child<QLineEdit>("ID3v2TITLE")->clear();
    auto *patterns = h.child<QPlainTextEdit>("txtNAMEPATTERN2");
    patterns->setPlainText(QStringLiteral("%{track} - %{title}"));
    ASSERT_TRUE(h.nextUntil(frmWizard::StateSummary));
    counted = CountedText(h);
    EXPECT_EQ(counted, QStringLiteral("Beyond its templates, the job does this:\n"
                                      "2 files match no name pattern and will be left as they are"));

    // The default job only adds the missing ID3v1 tag.
    h.back();
    patterns->clear();
    ASSERT_TRUE(h.nextUntil(frmWizard::StateSummary));
    counted = CountedText(h);
    EXPECT_EQ(counted, QStringLiteral("Beyond its templates, the job does this:\n1 file would gain an ID3v1 tag"));

    // Without a test the ready page says what the summary counted.
    h.child<QRadioButton>("optCONTPROCESS")->setChecked(true);
    h.next();
    ASSERT_EQ(h.wizard().CurStep, frmWizard::StateReady);
    EXPECT_EQ(h.child<QLabel>("lblGUARDS")->text(),
              QStringLiteral("Not tested. Beyond its templates, the job does this:\n1 file would gain an ID3v1 tag"));
    EXPECT_EQ(readAll(titled) + readAll(noV1), before);
}

// Leaving the page ends the count at once, and a count that was under way never lands
// on the page later; coming back to the page counts again.
TEST(Summary, LeavingThePageDropsTheCount)
{
    WizardHarness h;
    h.loadFolder(h.makeMusicFolder(40));
    ASSERT_TRUE(h.nextUntil(frmWizard::StateSummary));
    auto *counter = h.wizard().findChild<GuardCounter *>(QStringLiteral("guardCounter"));
    ASSERT_TRUE(counter);
    EXPECT_TRUE(counter->running());
    h.back();
    EXPECT_FALSE(counter->running());
    EXPECT_FALSE(counter->done());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(h.child<QLabel>("lblSUMMARYGUARDS")->text().startsWith(QStringLiteral("Counting")));

    // The test run stops the count; back from its report, the count is taken up again.
    ASSERT_TRUE(h.nextUntil(frmWizard::StateSummary));
    h.next();
    ASSERT_EQ(h.wizard().CurStep, frmWizard::StateReport);
    EXPECT_FALSE(counter->running());
    h.back();
    EXPECT_TRUE(counter->running());
    EXPECT_TRUE(CountedText(h).startsWith(QStringLiteral("Beyond its templates")));

    // Without a finished count the ready page knows nothing.
    h.back();
    ASSERT_TRUE(h.nextUntil(frmWizard::StateSummary));
    h.child<QRadioButton>("optCONTPROCESS")->setChecked(true);
    h.next();
    EXPECT_TRUE(h.child<QLabel>("lblGUARDS")->text().startsWith(QStringLiteral("Not tested:")));
}

} // namespace
} // namespace orv::test
