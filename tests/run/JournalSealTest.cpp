#include "TestSupport.h"

#include "platform/PathCodec.h"
#include "run/JournalIndex.h"
#include "run/JournalSeal.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orv;
using namespace orv::test;

// The key is made once, private, and taken only while it stays private to the user: a key
// others can read lets them forge the checks.
TEST(JournalSeal, KeyIsMadeOnceAndTakenOnlyWhilePrivate)
{
    const QString keyFile = DefaultJournalFolder() + QStringLiteral("/journal.key");
    QFile::remove(keyFile);
    QString error;
    EXPECT_TRUE(UserJournalKey(false, &error).isEmpty()) << "not made unless asked";
    const QByteArray key = UserJournalKey(true, &error);
    ASSERT_EQ(key.size(), 32) << error.toStdString();
    EXPECT_EQ(UserJournalKey(true), key);
    struct stat st {};
    ASSERT_EQ(::stat(EncodePath(keyFile).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    ASSERT_EQ(::chmod(EncodePath(keyFile).constData(), 0644), 0);
    EXPECT_TRUE(UserJournalKey(true, &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("not a private 32-byte file"))) << error.toStdString();
    ASSERT_EQ(::chmod(EncodePath(keyFile).constData(), 0600), 0);
    EXPECT_EQ(UserJournalKey(false), key);
}

// A sealed line reads back as it was; one changed byte, another journal's id or another key
// and it no longer matches.
TEST(JournalSeal, ALineMatchesOnlyUnchangedInItsOwnJournal)
{
    const QByteArray key(32, 'k');
    const QByteArray line = R"({"type":"before","position":3,"mode":420})";
    const QByteArray sealed = SealLine(key, "journal-1", line);
    bool found = false, ok = false;
    EXPECT_EQ(UnsealLine(key, "journal-1", sealed, found, ok), line);
    EXPECT_TRUE(found && ok);

    QByteArray changed = sealed;
    changed.replace("420", "421");
    struct Case {
        const char *name;
        QByteArray key, id, line;
        bool found;
    };
    const Case cases[] = {
        {"a changed byte", key, "journal-1", changed, true},
        {"another journal", key, "journal-2", sealed, true},
        {"another key", QByteArray(32, 'x'), "journal-1", sealed, true},
        {"no check", key, "journal-1", line, false},
    };
    for (const Case &c : cases) {
        UnsealLine(c.key, c.id, c.line, found, ok);
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_FALSE(ok) << c.name;
    }
}
