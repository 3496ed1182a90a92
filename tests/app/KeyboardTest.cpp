// The keyboard: access keys on every page without clashes, labels that lead to their
// fields, and the focus starting in the page.
#include "WizardHarness.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace orv::test {
namespace {

// The access key of a caption ("&Next>>" -> 'n'), 0 when it has none.
QChar AccessKey(const QString &caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (caption[i + 1] != QLatin1Char('&'))
                return caption[i + 1].toLower();
            ++i;
        }
    }
    return QChar();
}

// The captions with an access key on what is on screen now: the page and the footer.
QMultiMap<QChar, QString> KeysOnScreen(QWidget &window)
{
    QMultiMap<QChar, QString> keys;
    for (QAbstractButton *b : window.findChildren<QAbstractButton *>()) {
        if (b->isVisibleTo(&window) && !AccessKey(b->text()).isNull())
            keys.insert(AccessKey(b->text()), b->text());
    }
    for (QLabel *l : window.findChildren<QLabel *>()) {
        if (l->buddy() && l->isVisibleTo(&window) && !AccessKey(l->text()).isNull())
            keys.insert(AccessKey(l->text()), l->text());
    }
    return keys;
}

TEST(Keyboard, EveryPageHasDistinctAccessKeys)
{
    WizardHarness h;
    h.loadFolder(h.makeMusicFolder(1));
    h.back();
    // Welcome, files, tag options, both field pages, summary, report, ready, complete.
    QList<int> seen;
    for (int i = 0; i < 12 && !seen.contains(12); ++i) {
        const int page = h.visiblePage();
        seen << h.wizard().CurStep;
        const QMultiMap<QChar, QString> keys = KeysOnScreen(h.wizard());
        for (const QChar &key : keys.uniqueKeys())
            EXPECT_EQ(keys.count(key), 1) << "page " << page << ": '" << QString(key).toStdString() << "' for "
                                          << QStringList(keys.values(key)).join(QStringLiteral(", ")).toStdString();
        h.next();
    }
    EXPECT_EQ(seen, (QList<int>{1, 2, 3, 5, 7, 8, 10, 11, 12}));

    // The controls that had none before.
    for (const char *name : {"cmdABOUT", "cmdLOADSCRIPT", "cmdSAVESCRIPT", "cmdPROCESSUNDO", "cmdEXPANDALL",
                             "cmdCOLLAPSEALL", "chkONLYCHANGED", "optEDITID3V1", "optCOPYTOID3V1", "optDELID3V1",
                             "optEDITID3V2", "optCOPYTOID3V2", "optDELID3V2", "optTESTPROCESS", "optCONTPROCESS",
                             "chkID3V1", "chkID3V2"})
        EXPECT_FALSE(AccessKey(h.button(name)->text()).isNull()) << name;
}

TEST(Keyboard, FocusStartsInThePageAndLabelsLeadToTheirFields)
{
    WizardHarness h;
    QApplication::setActiveWindow(&h.wizard());
    EXPECT_EQ(QApplication::focusWidget(), h.button("cmdLOADSCRIPT")) << "the Welcome page's first control";
    h.next();
    EXPECT_EQ(QApplication::focusWidget(), h.button("cmdLOADDIR"));
    h.loadFolder(h.makeMusicFolder(1));
    h.next();
    ASSERT_EQ(h.visiblePage(), 3);
    EXPECT_EQ(QApplication::focusWidget(), h.button("chkID3V1"));
    h.next();
    ASSERT_EQ(h.visiblePage(), 11);
    EXPECT_EQ(QApplication::focusWidget(), h.child<QLineEdit>("ID3v1TRACK")) << "the first field, not the footer";

    const struct {
        Qt::Key key;
        const char *field;
    } keys[] = {{Qt::Key_T, "ID3v1TITLE"}, {Qt::Key_R, "ID3v1ARTIST"}, {Qt::Key_L, "ID3v1ALBUM"},
                {Qt::Key_Y, "ID3v1YEAR"},  {Qt::Key_K, "ID3v1TRACK"},  {Qt::Key_G, "ID3v1GENRE"},
                {Qt::Key_M, "ID3v1MACROLIST"}};
    for (const auto &k : keys) {
        QTest::keyClick(h.wizard().windowHandle(), k.key, Qt::AltModifier);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(k.field));
    }
    // Alt+A still opens About from a field page.
    QTest::keyClick(h.wizard().windowHandle(), Qt::Key_A, Qt::AltModifier);
    // A button's access key presses it the way a click looks: a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !h.dialogs.modals.isEmpty(); }, 2000));
    ASSERT_EQ(h.dialogs.modals.size(), 1);
    EXPECT_EQ(h.dialogs.modals[0].source.fragment(), QStringLiteral("about"));
}

} // namespace
} // namespace orv::test
