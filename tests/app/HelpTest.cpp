// Help per page, the macro reference, About, and the help document itself.
#include "WizardHarness.h"

#include "app/AppIdentity.h"
#include "app/HelpWindow.h"
#include "macros/MacroCatalogue.h"

#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeView>
#include <QSet>
#include <QAbstractButton>
#include <gtest/gtest.h>

namespace orv::test {
namespace {

TEST(Help, PageAnchorsFollowTheState)
{
    WizardHarness h;
    h.loadFolder(h.makeMusicFolder(1));
    // (state the wizard rests in, anchor Help opens)
    const QList<std::pair<int, QString>> rows = {
        {1, "1"}, {2, "2"}, {3, "3"}, {5, "5"}, {7, "5"}, {8, "8"}, {10, "10"}, {11, "11"}, {12, "12"}};
    for (const auto &[state, anchor] : rows) {
        ASSERT_TRUE(h.nextUntil(state)) << state;
        h.dialogs.modals.clear();
        h.click("cmdHELP");
        ASSERT_EQ(h.dialogs.modals.size(), 1) << state;
        const FakeDialogs::Modal &help = h.dialogs.modals[0];
        EXPECT_EQ(help.objectName, QStringLiteral("frmHELP"));
        EXPECT_EQ(help.title, QStringLiteral("Help System"));
        EXPECT_EQ(help.source.fragment(), anchor) << state;
        EXPECT_EQ(help.source.toLocalFile(), h.programFolder + QStringLiteral("/KVORTA10.htm"));
        EXPECT_EQ(h.wizard().CurStep, state); // help changes nothing
    }
    EXPECT_TRUE(h.prompts.texts().filter(QStringLiteral("help file")).isEmpty());
}

TEST(Help, MacroButtonsAndAboutOpenTheirSections)
{
    WizardHarness h;
    for (const auto &[button, anchor] : {std::pair{"cmdPARSHELP1", "parameter"}, std::pair{"cmdPARSHELP2", "parameter"},
                                         std::pair{"cmdABOUT", "about"}}) {
        h.dialogs.modals.clear();
        h.click(button);
        ASSERT_EQ(h.dialogs.modals.size(), 1) << button;
        EXPECT_EQ(h.dialogs.modals[0].source.fragment(), QString::fromLatin1(anchor)) << button;
    }
    EXPECT_TRUE(h.prompts.shown.isEmpty());
}

TEST(Help, MissingDocument)
{
    WizardHarness h(QString(), /*withHelp=*/false);
    const QString notFound =
        QStringLiteral("The help file resource was not found, please re-install this application.  ");
    const QList<std::tuple<const char *, QString, MessageIcon>> rows = {
        {"cmdHELP", notFound, MessageIcon::Critical},
        {"cmdPARSHELP1", notFound, MessageIcon::Critical},
        {"cmdPARSHELP2", notFound, MessageIcon::Critical},
        {"cmdABOUT", QStringLiteral("[Kelvora] Orvantis Mass-tagging Wizard v1.0 build: 99"), MessageIcon::Information},
    };
    for (const auto &[button, text, icon] : rows) {
        h.prompts.shown.clear();
        h.click(button);
        ASSERT_EQ(h.prompts.shown.size(), 1) << button;
        EXPECT_EQ(h.prompts.shown[0].text, text) << button;
        EXPECT_EQ(h.prompts.shown[0].icon, icon) << button;
    }
    EXPECT_TRUE(h.dialogs.modals.isEmpty());
    EXPECT_EQ(h.wizard().CurStep, 1);
}

TEST(Help, WindowPlacementAndBrowserFillsIt)
{
    WizardHarness h;
    h.wizard().move(300, 200);
    h.click("cmdHELP");
    ASSERT_EQ(h.dialogs.modals.size(), 1);
    EXPECT_EQ(h.dialogs.modals[0].position, h.wizard().pos() - QPoint(20, 13));
    EXPECT_EQ(h.dialogs.modals[0].clientSize, HelpWindow::DefaultSize(h.wizard().helpWindow()->fontMetrics()));
    EXPECT_TRUE(h.dialogs.modals[0].fillsClient);
    // Not modal: it stays open beside the wizard, which goes on working.
    ASSERT_NE(h.wizard().helpWindow(), nullptr);
    EXPECT_TRUE(h.wizard().helpWindow()->isVisible());
    EXPECT_FALSE(h.wizard().helpWindow()->isModal());
    h.next();
    EXPECT_EQ(h.wizard().CurStep, 2);
    // The macro table fits without a horizontal scroll bar.
    h.click("cmdABOUT");
    h.wizard().helpWindow()->open(h.dialogs.modals.last().source.adjusted(QUrl::RemoveFragment).toString() + "#parameter");
    QApplication::processEvents();
    EXPECT_EQ(h.wizard().helpWindow()->browser()->horizontalScrollBar()->maximum(), 0);

    // Its size is remembered for the next opening.
    h.wizard().helpWindow()->resize(700, 500);
    h.wizard().helpWindow()->close();
    HelpWindow again(&h.wizard(), h.windowSettings);
    EXPECT_EQ(again.size(), QSize(700, 500));

    HelpWindow help(&h.wizard());
    help.show();
    for (const QSize size : {QSize(640, 480), QSize(90, 40)}) {
        help.resize(size);
        EXPECT_EQ(help.browser()->geometry(), help.rect());
    }
}

// The section of the document from one anchor to the next.
QString SectionOf(const QString &html, const QString &anchor)
{
    const QRegularExpression start(QStringLiteral("(name|id)=\"%1\"").arg(QRegularExpression::escape(anchor)));
    const auto m = start.match(html);
    if (!m.hasMatch())
        return QString();
    const QRegularExpression next(QStringLiteral("<h2"));
    const auto n = next.match(html, m.capturedEnd());
    return html.mid(m.capturedEnd(), n.hasMatch() ? n.capturedStart() - m.capturedEnd() : -1);
}

// A build tree has the document beside the program; an installed prefix has it in
// share/orvantis beside bin/.
TEST(HelpDocument, FoundBesideTheProgramOrInTheInstalledPrefix)
{
    TempDir dir;
    const QString bin = dir.file(QStringLiteral("prefix/bin/x")).chopped(2);
    const QString beside = bin + QStringLiteral("/KVORTA10.htm");
    const QString shared = dir.path() + QStringLiteral("/prefix/share/orvantis/KVORTA10.htm");
    EXPECT_EQ(HelpDocumentPath(bin), beside); // neither: the path the message is about
    dir.write(QStringLiteral("prefix/share/orvantis/KVORTA10.htm"), "<html></html>");
    EXPECT_EQ(HelpDocumentPath(bin), shared);
    dir.write(QStringLiteral("prefix/bin/KVORTA10.htm"), "<html></html>");
    EXPECT_EQ(HelpDocumentPath(bin), beside);
}

TEST(HelpDocument, HasEveryAnchorAndEveryMacroCode)
{
    QFile file(SourceHelpDocument());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    for (const char *anchor : {"1", "2", "3", "5", "8", "10", "11", "12", "parameter", "about"})
        EXPECT_FALSE(SectionOf(html, QString::fromLatin1(anchor)).trimmed().isEmpty()) << anchor;

    const QString parameters = SectionOf(html, QStringLiteral("parameter"));
    for (const MacroInfo &macro : MacroTable())
        EXPECT_TRUE(parameters.contains(QStringLiteral("<code>") + macro.code + QStringLiteral("</code>")))
            << macro.code.toStdString();
    // The about section names the version the program reports.
    EXPECT_TRUE(SectionOf(html, QStringLiteral("about")).contains(QStringLiteral("1.0")));
}

// The document names a control in bold, exactly as its caption reads (access key aside):
// every bold name is a control of the window, and every captioned control is named, so
// the help follows the window when a control is added, renamed or removed.
TEST(HelpDocument, NamesEveryControlAndNoOther)
{
    QFile file(SourceHelpDocument());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    QSet<QString> documented;
    const QRegularExpression bold(QStringLiteral("<b>(.*?)</b>"), QRegularExpression::DotMatchesEverythingOption);
    for (const QRegularExpressionMatch &m : bold.globalMatch(html)) {
        QTextDocument text;
        text.setHtml(m.captured(1));
        documented << text.toPlainText().simplified();
    }

    WizardHarness h;
    QSet<QString> controls;
    for (QAbstractButton *b : h.wizard().findChildren<QAbstractButton *>()) {
        QString caption = b->text();
        caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        if (!caption.isEmpty())
            controls << caption;
    }
    ASSERT_TRUE(controls.contains(QStringLiteral("Cancel"))) << "the progress window's controls are counted";
    for (const QString &c : controls)
        EXPECT_TRUE(documented.contains(c)) << "not in the help: " << c.toStdString();
    for (const QString &d : documented)
        EXPECT_TRUE(controls.contains(d)) << "no such control: " << d.toStdString();

    // The report's columns are explained where the report is.
    const QString report = SectionOf(html, QStringLiteral("10"));
    const QAbstractItemModel *model = h.child<QTreeView>("treeTEST")->model();
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString title = model->headerData(column, Qt::Horizontal).toString();
        EXPECT_TRUE(report.contains(title)) << title.toStdString();
    }
}

TEST(HelpDocument, BrowserJumpsToTheAnchor)
{
    WizardHarness h;
    HelpWindow help(&h.wizard());
    help.resize(400, 200);
    help.show();
    QUrl address = QUrl::fromLocalFile(h.programFolder + QStringLiteral("/KVORTA10.htm"));
    address.setFragment(QStringLiteral("about"));
    help.open(address);
    QApplication::processEvents();
    EXPECT_GT(help.browser()->verticalScrollBar()->value(), 0); // scrolled down to the last section
    EXPECT_FALSE(help.browser()->toPlainText().isEmpty());
}

} // namespace
} // namespace orv::test
