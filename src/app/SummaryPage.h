#pragma once

#include "filelist/FileList.h"
#include "patterns/NamePattern.h"
#include "run/JobOptions.h"
#include "tags/TagRecord.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;
class QRadioButton;

namespace orv {

class GuardCounter;

// The summary page's content: the job in lines, what it does beyond its templates
// (counted on a thread of its own while the page is usable), and the choice of testing
// first. The wizard fills it and decides what follows.
class SummaryPage : public QWidget {
    Q_OBJECT
public:
    explicit SummaryPage(QWidget *parent);

    void showLines(const QStringList &lines);
    void addLine(const QString &line);

    // Starts the count of what the job does beyond its templates; an empty list counts
    // nothing and says nothing.
    void startCount(const FileList &files, const TagRecord &job, const QList<NamePattern> &patterns);
    GuardCounter &counter() const { return *m_counter; }

    bool testChosen() const;
    // The test choice into options; the others are left as they are.
    void readOptions(JobOptions &options) const;
    // The test choice from options, in the order a script load sets it.
    void setOptions(const JobOptions &options);

private:
    void showCount();

    QListWidget *m_lines;
    QLabel *m_guards;
    GuardCounter *m_counter;
    QRadioButton *m_test;
    QRadioButton *m_proceed;
};

} // namespace orv
