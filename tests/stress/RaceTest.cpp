// Two runs of ours at once on the same files: each file ends with exactly one run's tags,
// never a mix, its audio untouched; each run's report says which files it wrote; and the
// two journals, undone, give every file back byte for byte.
#include "StressSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace orv;
using namespace orv::stress;
using orv::test::TempDir;

TEST(RaceTest, TwoRunsAtOnceOnTheSameFiles)
{
    TempDir dir;
    const QString lib = dir.file(QStringLiteral("lib"));
    QMap<QString, QByteArray> original;
    const char *const kinds[] = {"both.mp3", "v23only.mp3", "v1only.mp3", "notag.mp3"};
    for (int i = 0; i < 60; ++i) {
        const QString rel = QStringLiteral("A - B [C]/%1.mp3").arg(i, 2, 10, QLatin1Char('0'));
        original.insert(rel, GrownFixture(QLatin1String(kinds[i % 4]), 30));
        dir.write(QStringLiteral("lib/") + rel, original.value(rel));
    }
    // Two jobs that write different titles (long enough that most tags must grow).
    const auto args = [&](const QString &name) {
        return QStringList{QStringLiteral("run"), QStringLiteral("--yes"), QStringLiteral("--json"),
                           QStringLiteral("--journal"), dir.file(name + QStringLiteral(".jsonl")),
                           QStringLiteral("--folder"), lib, QStringLiteral("--v2-title"),
                           name + QStringLiteral(" wrote this title, long enough to move the audio")};
    };
    QProcess a, b;
    a.start(test::cliPath(), args(QStringLiteral("first")));
    b.start(test::cliPath(), args(QStringLiteral("second")));
    ASSERT_TRUE(a.waitForFinished(120000) && b.waitForFinished(120000));
    const auto writtenBy = [](QProcess &p) {
        QSet<QString> written;
        for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value(QStringLiteral("written")).toBool())
                written.insert(o.value(QStringLiteral("path")).toString());
        }
        return written;
    };
    const QSet<QString> byFirst = writtenBy(a), bySecond = writtenBy(b);

    int first = 0, second = 0;
    for (auto it = original.cbegin(); it != original.cend(); ++it) {
        const QString path = lib + QLatin1Char('/') + it.key();
        const QByteArray now = test::readAll(path);
        EXPECT_EQ(AudioOf(now), AudioOf(it.value())) << it.key().toStdString();
        const QString tags = TagsOf(path);
        const bool isFirst = tags.contains(QStringLiteral("first wrote"));
        const bool isSecond = tags.contains(QStringLiteral("second wrote"));
        EXPECT_TRUE(isFirst != isSecond) << "not exactly one run's tags: " << it.key().toStdString() << " " << tags.toStdString();
        // The run whose tags the file carries reported it written.
        if (isFirst) {
            EXPECT_TRUE(byFirst.contains(path)) << it.key().toStdString();
        }
        if (isSecond) {
            EXPECT_TRUE(bySecond.contains(path)) << it.key().toStdString();
        }
        first += isFirst;
        second += isSecond;
    }
    std::printf("two runs at once: %d files end with the first run's tags, %d with the second's; the first "
                "reported %d written, the second %d\n",
                first, second, int(byFirst.size()), int(bySecond.size()));

    // Undo both, in either order, until nothing changes: every file as it was.
    for (int pass = 0; pass < 2; ++pass)
        for (const char *name : {"first", "second"})
            test::runCli({QStringLiteral("undo"), dir.file(QLatin1String(name) + QStringLiteral(".jsonl"))});
    const QMap<QString, QByteArray> after = Snapshot(lib);
    EXPECT_TRUE(Differences(original, after).isEmpty()) << Differences(original, after).join(' ').toStdString();
}
