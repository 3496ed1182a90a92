/*
 * Builds the summary page: a list of lines the wizard supplies, a label for the guard count, a
 * GuardCounter and the pair of test choices. startCount hands the files, job and patterns to the
 * counter and shows a waiting text. The counter's finished signal calls showCount, which replaces
 * that text with the result or with a failure notice. The test choice is read and set through
 * JobOptions.
 */
#include "app/SummaryPage.h"

#include "app/AppIdentity.h"
#include "app/GuardCounter.h"
#include "app/RoomyRows.h"
#include "app/WizardParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orv {

SummaryPage::SummaryPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frameSUMMARYVIEW"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Twips(75));
    auto *label22 = NewText(QStringLiteral("Below is a summary of the operation..."), this);
    label22->setObjectName(QStringLiteral("Label22"));
    layout->addWidget(label22);
    m_lines = new QListWidget(this);
    m_lines->setObjectName(QStringLiteral("lstMASSTAGGSUMMARY"));
    // Lines keep the order the wizard gives them.
    m_lines->setSortingEnabled(false);
    m_lines->setSelectionMode(QAbstractItemView::SingleSelection);
    UseRoomyRows(m_lines);
    layout->addWidget(m_lines, 1);
    m_guards = NewText(QString(), this);
    m_guards->setObjectName(QStringLiteral("lblSUMMARYGUARDS"));
    layout->addWidget(m_guards);
    m_counter = new GuardCounter(this);
    m_counter->setObjectName(QStringLiteral("guardCounter"));
    // The label is updated only when the counter finishes.
    connect(m_counter, &GuardCounter::finished, this, &SummaryPage::showCount);
    auto *label21 = NewText(QStringLiteral("Please choose an option below or click back to make changes..."), this);
    label21->setObjectName(QStringLiteral("Label21"));
    layout->addWidget(label21);
    auto *row = new QHBoxLayout;
    m_test = new QRadioButton(QStringLiteral("&Test the process..."), this);
    m_test->setObjectName(QStringLiteral("optTESTPROCESS"));
    m_test->setToolTip(QStringLiteral("Test the tagging process. [recommended]"));
    // Testing is the default choice.
    m_test->setChecked(true);
    m_proceed = new QRadioButton(QStringLiteral("&Proceed without testing..."), this);
    m_proceed->setObjectName(QStringLiteral("optCONTPROCESS"));
    m_proceed->setToolTip(QStringLiteral("Skip the test. NOT recommended"));
    row->addWidget(m_test);
    row->addSpacing(Twips(300));
    row->addWidget(m_proceed);
    row->addStretch(1);
    layout->addLayout(row);
}

void SummaryPage::showLines(const QStringList &lines)
{
    m_lines->clear();
    m_lines->addItems(lines);
}

void SummaryPage::addLine(const QString &line)
{
    m_lines->addItem(line);
}

void SummaryPage::startCount(const FileList &files, const TagRecord &job, const QList<NamePattern> &patterns)
{
    // What the job empties, cuts or adds needs every file's tags: read on a thread of its
    // own, the page usable meanwhile.
    if (files.isEmpty()) {
        // Nothing is counted: the counter is told to stop and the label is left empty.
        m_counter->stop();
        m_guards->clear();
        return;
    }
    m_counter->start(files, job, patterns);
    // One file reads "the file"; twelve read "the 12 files".
    m_guards->setText(QStringLiteral("Counting what the job does to the %1 beyond its templates…")
                          .arg(files.size() == 1 ? QStringLiteral("file")
                                                 : QStringLiteral("%1 files").arg(files.size())));
}

void SummaryPage::showCount()
{
    // A finished count that done() reports as incomplete gets a notice instead of a result.
    if (!m_counter->done()) {
        m_guards->setText(QStringLiteral("What the job empties, cuts or adds beyond its templates could "
                                         "not be counted."));
        return;
    }
    // Each guard line goes on its own line under the heading; no lines at all gives the sentence
    // saying nothing is emptied, cut or added.
    const QStringList guards = m_counter->guards().lines();
    m_guards->setText(guards.isEmpty() ? QStringLiteral("Beyond its templates, the job empties, cuts and adds nothing.")
                                       : QStringLiteral("Beyond its templates, the job does this:\n")
                                           + guards.join(QLatin1Char('\n')));
}

// The same choice readOptions stores as testProcess.
bool SummaryPage::testChosen() const
{
    return m_test->isChecked();
}

void SummaryPage::readOptions(JobOptions &options) const
{
    // Both flags are stored, each from its own button; the two share a parent, so as a radio pair
    // at most one is true.
    options.testProcess = m_test->isChecked();
    options.proceedWithoutTest = m_proceed->isChecked();
}

void SummaryPage::setOptions(const JobOptions &options)
{
    SetOption(m_test, options.testProcess);
    SetOption(m_proceed, options.proceedWithoutTest);
}

} // namespace orv
