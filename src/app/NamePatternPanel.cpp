/*
 * Edits the name patterns, one per line, and previews how the job would tag the first RowsShown
 * files of the session's list. Changes to the box or to a watched widget call schedule. It starts
 * a zero-interval single-shot timer only while the panel is visible, so a burst of changes leads
 * to one refresh. showEvent clears the preview cache and refreshes at once. Suggest fills a
 * proposal list and applies its first entry. A panel set as mirror gets a copy of the box's text,
 * and m_syncing keeps that copy from coming back.
 */
#include "app/NamePatternPanel.h"

#include "app/AppIdentity.h"
#include "app/WizardParts.h"
#include "patterns/PatternSuggest.h"
#include "run/Session.h"
#include "tags/TagAccess.h"
#include "tags/TagFields.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

namespace orv {

namespace {

// Cell colours: one marks a value the job would empty, one a value cut to fit ID3v1, one the cells
// of a file no pattern matched.
const QColor EmptiedColour(0xf8, 0xd7, 0xda);
const QColor CutColour(0xff, 0xe8, 0xb0);
const QColor MissedColour(0x80, 0x80, 0x80);

// For ID3v1, a field with no v1Text member is read as the genre. Genre 254 shows as empty, and any
// other number as its GenreName.
QString fieldText(const TagRecord &r, const TagFieldInfo &f, int version)
{
    if (version == 1) {
        if (f.v1Text)
            return (r.*f.v1Text).trimmed();
        return r.v1Genre == 254 ? QString() : GenreName(r.v1Genre);
    }
    return (r.*f.v2Text).trimmed();
}

bool hasTag(const TagRecord &r, int version)
{
    return version == 1 ? r.V1TAGEXIST : r.V2TAGEXIST;
}

} // namespace

NamePatternPanel::NamePatternPanel(int version, Session &session, std::function<JobOptions()> readOptions,
                                   QWidget *parent)
    : QWidget(parent), m_version(version), m_session(session), m_readOptions(std::move(readOptions))
{
    const QString v = QString::number(version);
    setObjectName(QStringLiteral("frameNAMEPATTERN%1").arg(v));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(Twips(90));
    grid->setVerticalSpacing(Twips(45));

    auto *label = new QLabel(QStringLiteral("Name &patterns:"), this);
    grid->addWidget(label, 0, 0, Qt::AlignTop);
    m_box = new QPlainTextEdit(this);
    m_box->setObjectName(QStringLiteral("txtNAMEPATTERN%1").arg(v));
    m_box->setToolTip(QStringLiteral("Read fields from the file and folder names, one pattern a line, e.g. "
                                     "%{artist}/%{year} - %{album}/%{track} %{title}"));
    m_box->setTabChangesFocus(true);
    m_box->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Fixed at two text lines plus 150 twips, so a third pattern scrolls instead of growing the
    // box.
    m_box->setFixedHeight(m_box->fontMetrics().lineSpacing() * 2 + Twips(150));
    label->setBuddy(m_box);
    grid->addWidget(m_box, 0, 1);
    auto *buttons = new QVBoxLayout;
    m_suggest = NewButton(QStringLiteral("cmdSUGGEST%1").arg(v), QStringLiteral("S&uggest"),
                          QStringLiteral("Propose patterns that match the names of the listed files."), this);
    buttons->addWidget(m_suggest);
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 2);
    m_proposals = new QComboBox(this);
    m_proposals->setObjectName(QStringLiteral("cboSUGGESTIONS%1").arg(v));
    m_proposals->setToolTip(QStringLiteral("Patterns that match the names of the listed files, most files first."));
    m_proposals->setEnabled(false);
    m_proposals->hide(); // until there are proposals: the page has little room
    grid->addWidget(m_proposals, 1, 1, 1, 2);
    m_state = NewText(QString(), this);
    m_state->setObjectName(QStringLiteral("lblPREVIEWSTATE%1").arg(v));
    grid->addWidget(m_state, 2, 0, 1, 3);

    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("lstPREVIEW%1").arg(v));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + Twips(60));
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setWordWrap(false);
    QStringList headers{QStringLiteral("File")};
    // Column 0 is the file; column c+1 is the field at ReportOrder[c], as refresh fills them.
    for (TagField field : ReportOrder)
        headers << QString(FieldInfo(field).label);
    m_table->setColumnCount(int(headers.size()));
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setMinimumHeight(Twips(1200));
    grid->addWidget(m_table, 3, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    // Interval 0 fires once the event loop is next idle, after a burst of queued changes is
    // handled.
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &NamePatternPanel::refresh);
    // A change typed here is copied to the mirror. Its own textChanged then sees m_syncing set and
    // does not copy back. Either way this panel schedules a refresh.
    connect(m_box, &QPlainTextEdit::textChanged, this, [this] {
        if (m_mirror && !m_syncing) {
            m_mirror->m_syncing = true;
            m_mirror->setPatterns(patterns());
            m_mirror->m_syncing = false;
        }
        schedule();
    });
    connect(m_suggest, &QPushButton::clicked, this, &NamePatternPanel::suggest);
    // The item's data holds the bare pattern; its display text also carries the match counts.
    connect(m_proposals, &QComboBox::activated, this, [this](int index) {
        const QString pattern = m_proposals->itemData(index).toString();
        if (!pattern.isEmpty())
            setPatterns({pattern});
    });
}

QStringList NamePatternPanel::patterns() const
{
    // Blank and whitespace-only lines are dropped; the others are kept untrimmed. E.g. "a\n  \nb"
    // gives ["a", "b"].
    QStringList out;
    for (const QString &line : m_box->toPlainText().split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            out << line;
    return out;
}

void NamePatternPanel::setPatterns(const QStringList &patterns)
{
    const QString text = patterns.join(QLatin1Char('\n'));
    // The text is set only when it differs, so setting the same patterns emits no textChanged and
    // no refresh.
    if (m_box->toPlainText() != text)
        m_box->setPlainText(text);
}

void NamePatternPanel::mirror(NamePatternPanel *other)
{
    // One-way: each of two panels must be given the other for edits to go both ways.
    m_mirror = other;
}

void NamePatternPanel::watch(QLineEdit *edit)
{
    connect(edit, &QLineEdit::textChanged, this, &NamePatternPanel::schedule);
}

void NamePatternPanel::watch(QComboBox *box)
{
    connect(box, &QComboBox::currentIndexChanged, this, &NamePatternPanel::schedule);
}

void NamePatternPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The files may have changed since the page was last shown: read them again.
    m_preview.clear();
    refresh();
}

void NamePatternPanel::schedule()
{
    // While hidden nothing is scheduled; the refresh in showEvent covers changes made meanwhile.
    if (isVisible())
        m_timer->start();
}

void NamePatternPanel::suggest()
{
    // At most the first 2000 files of the list are offered for suggestions.
    const QStringList files = m_session.fileList.mid(0, 2000);
    const QStringList relative = SuggestionPaths(files, m_source ? m_source() : QString());
    const QList<PatternSuggestion> found = SuggestPatterns(relative, 8);
    m_proposals->clear();
    for (const PatternSuggestion &s : found)
        m_proposals->addItem(QStringLiteral("%1    (%2 of %3 files)").arg(s.pattern).arg(s.matches).arg(files.size()),
                             s.pattern);
    m_proposals->setEnabled(!found.isEmpty());
    m_proposals->setVisible(!found.isEmpty());
    // With no proposal, the list is hidden and disabled, and the box is left as it was.
    if (found.isEmpty()) {
        m_state->setText(QStringLiteral("No pattern of the usual layouts matches these names."));
        return;
    }
    // Setting the box emits textChanged, which copies the pattern to the mirror and schedules a
    // refresh.
    setPatterns({found.first().pattern});
}

void NamePatternPanel::refresh()
{
    // Stopping the timer keeps a pending timeout from running a second refresh right after a
    // direct call, such as the one in showEvent.
    m_timer->stop();
    const JobOptions options = m_readOptions();
    QString problem;
    QList<NamePattern> compiled;
    // Every pattern is compiled, but only the first invalid one's error is kept for the notes.
    for (const QString &text : patterns()) {
        NamePattern p(text);
        if (!p.isValid() && problem.isEmpty())
            problem = QStringLiteral("Not a pattern: %1 (%2)").arg(text, p.error());
        compiled << p;
    }
    // The job is built with its namePatterns cleared; the patterns reach the preview only as the
    // compiled list.
    JobOptions withoutPatterns = options;
    withoutPatterns.namePatterns.clear();
    const TagRecord job = BuildJobSettings(withoutPatterns).settings;
    // A pattern being typed that is not one yet leaves the preview without patterns.
    if (!problem.isEmpty())
        compiled.clear();
    const std::vector<PreviewRow> rows = m_preview.rows(m_session.fileList, job, compiled, RowsShown);

    m_table->setRowCount(int(rows.size()));
    int missed = 0, emptied = 0, cut = 0;
    for (int r = 0; r < int(rows.size()); ++r) {
        const PreviewRow &row = rows[size_t(r)];
        auto *file = new QTableWidgetItem(QFileInfo(row.path).fileName());
        file->setToolTip(row.path);
        // An unmatched file is marked "left as it is". An unreadable one is marked only when it is
        // not also unmatched.
        if (row.missed) {
            ++missed;
            file->setText(file->text() + QStringLiteral(" (no pattern matches: left as it is)"));
        } else if (!row.read) {
            file->setText(file->text() + QStringLiteral(" (its tags cannot be read)"));
        }
        m_table->setItem(r, 0, file);
        for (int c = 0; c < int(ReportOrder.size()); ++c) {
            const TagFieldInfo &f = FieldInfo(ReportOrder[size_t(c)]);
            const bool hadTag = hasTag(row.oldRecord, m_version);
            const bool willHave = hasTag(row.newRecord, m_version);
            // A side without a tag shows as empty, so a tag gained or lost shows as a change.
            const QString was = hadTag ? fieldText(row.oldRecord, f, m_version) : QString();
            const QString now = willHave ? fieldText(row.newRecord, f, m_version) : QString();
            // Equal values show once. Otherwise the cell shows old and new, e.g. "Live → (empty)".
            auto *item = new QTableWidgetItem(was == now ? now : QStringLiteral("%1 \u2192 %2").arg(was, now.isEmpty() ? QStringLiteral("(empty)") : now));
            item->setToolTip(item->text());
            // The cells of an unmatched file are only greyed and not counted. An emptied value is
            // counted before a cut one, so no cell counts as both.
            if (row.missed) {
                item->setForeground(MissedColour);
            } else if (!was.isEmpty() && now.isEmpty()) {
                ++emptied;
                item->setBackground(EmptiedColour);
                item->setToolTip(QStringLiteral("This value would be emptied."));
            } else if (m_version == 1 && f.v1ClippedBit && (row.newRecord.v1Clipped & f.v1ClippedBit) && was != now) {
                ++cut;
                item->setBackground(CutColour);
                item->setToolTip(QStringLiteral("Cut to fit the ID3v1 tag."));
            }
            m_table->setItem(r, c + 1, item);
        }
        // The file cell is greyed here, after the loop over its fields has made each field cell.
        if (row.missed)
            file->setForeground(MissedColour);
    }
    QStringList notes;
    if (!problem.isEmpty())
        notes << problem;
    // E.g. "The first 50 of 300 files as the job would tag them.", where 50 is the number of rows
    // the preview returned.
    notes << QStringLiteral("The first %1 of %2 files as the job would tag them.").arg(rows.size()).arg(m_session.fileList.size());
    if (missed)
        notes << QStringLiteral("%1 of them match no name pattern and stay as they are.").arg(missed);
    if (emptied)
        notes << (emptied == 1 ? QStringLiteral("1 value would be emptied.")
                               : QStringLiteral("%1 values would be emptied.").arg(emptied));
    if (cut)
        notes << (cut == 1 ? QStringLiteral("1 value would be cut to fit ID3v1.")
                           : QStringLiteral("%1 values would be cut to fit ID3v1.").arg(cut));
    // The notes go on one line, joined by spaces, with the pattern error first when there is one.
    m_state->setText(notes.join(QLatin1Char(' ')));
}

} // namespace orv
