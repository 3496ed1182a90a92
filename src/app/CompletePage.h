#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace orv {

// The last page's content: what the run did, in words and in numbers, that the journal
// keeps the way back, and Undo. The wizard decides what it says and when Undo is on.
class CompletePage : public QWidget {
    Q_OBJECT
public:
    explicit CompletePage(QWidget *parent);

    // The text after a run that ran to its end.
    static QString FinishedText();
    void setText(const QString &text);
    QString text() const;
    // The run's counts under the text, and where to find the files that failed.
    // renamed < 0: the job renames nothing, so no count of it is shown.
    void appendCounts(int written, int unchanged, int failed, int renamed = -1);
    void setUndoEnabled(bool on);

signals:
    void undoClicked();

private:
    QLabel *m_text;
    QPushButton *m_undo;
};

} // namespace orv
