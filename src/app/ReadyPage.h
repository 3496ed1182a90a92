#pragma once

#include "run/JobOptions.h"

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLabel;

namespace orv {

// The ready page's content: the file writing options, what the job does beyond its
// templates, and Save Script. The wizard decides when the page is shown and what it says.
class ReadyPage : public QWidget {
    Q_OBJECT
public:
    explicit ReadyPage(QWidget *parent);

    // The writing options into options; the others are left as they are.
    void readOptions(JobOptions &options) const;
    // The writing options from options, in the order a script load sets them.
    void setOptions(const JobOptions &options);

    // What the test run found the job does beyond its templates.
    void showTestedGuards(const QStringList &guards);
    // No test run: what the summary's count found, or that it is not known (counted false).
    void showUntestedGuards(bool counted, const QStringList &guards);

signals:
    void saveScriptClicked();

private:
    QCheckBox *m_clearReadOnly;
    QCheckBox *m_resetReadOnly;
    QCheckBox *m_resetArchive;
    QLabel *m_guards;
};

} // namespace orv
