// The installed program takes its arguments only as the argument text: "-register" or a
// playlist to load. No argument makes it write a file on its own.
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace orv::test {
namespace {

TEST(Arguments, NoArgumentWritesAFile)
{
    TempDir dir;
    const QString song = dir.copyFixture(QStringLiteral("both.mp3"), QStringLiteral("music/01 - Song.mp3"));
    const QByteArray songBefore = readAll(song);
    const QString target = dir.path() + QStringLiteral("/victim.png");
    dir.write(QStringLiteral("victim.png"), "keep me");
    const QString out = dir.path() + QStringLiteral("/shots");

    const QList<QStringList> argumentLists = {
        {QStringLiteral("--write-icon"), target},
        {QStringLiteral("--screenshots"), out, dir.path() + QStringLiteral("/music")},
        {QStringLiteral("--screenshots"), out, dir.path() + QStringLiteral("/music"), QStringLiteral("3")},
    };
    for (const QStringList &arguments : argumentLists) {
        QProcess program;
        program.setProgram(QStringLiteral(ORVANTIS_BINARY_DIR "/orvantis"));
        program.setArguments(arguments);
        program.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start();
        ASSERT_TRUE(program.waitForStarted(10000));
        // The window comes up and waits for the user; whatever a mode would do is done by now.
        program.waitForFinished(1500);
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
        const std::string what = arguments.join(' ').toStdString();
        EXPECT_EQ(readAll(target), "keep me") << what;
        EXPECT_FALSE(QDir(out).exists()) << what;
        EXPECT_EQ(readAll(song), songBefore) << what;
    }
}

// An installer or a package script runs "-register" where there is no display.
TEST(Arguments, RegisterNeedsNoDisplay)
{
    TempDir dir;
    QProcess program;
    program.setProgram(QStringLiteral(ORVANTIS_BINARY_DIR "/orvantis"));
    program.setArguments({QStringLiteral("-register")});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    program.setProcessEnvironment(env);
    program.start();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    const QByteArray store = readAll(dir.path() + QStringLiteral("/Kelvora/Kelvora Plugins.ini"));
    EXPECT_TRUE(store.contains("name=Orvantis")) << store.toStdString();
    EXPECT_TRUE(store.contains("insl=")) << store.toStdString();
}

} // namespace
} // namespace orv::test
