#pragma once

#include "run/JobOptions.h"
#include "run/JobPreview.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace orv {

struct Session;

// The name patterns of the job and a live preview, on a field page of the wizard: a box
// of patterns (one a line), a Suggest button with its list of proposals, and a table of
// the first files of the list with the page's fields as they are and as the job would
// make them. Files no pattern reads, and values that would be emptied or cut to fit
// ID3v1, are marked.
class NamePatternPanel : public QWidget {
    Q_OBJECT
public:
    // version: the page's tag version (1 or 2); readOptions: the job as the controls
    // hold it now.
    NamePatternPanel(int version, Session &session, std::function<JobOptions()> readOptions,
                     QWidget *parent = nullptr);

    // The patterns as typed, one a line, blank lines left out.
    QStringList patterns() const;
    void setPatterns(const QStringList &patterns);
    // Another panel whose box shows the same patterns.
    void mirror(NamePatternPanel *other);
    // Where the list came from (a folder or playlist), for Suggest.
    void setSource(std::function<QString()> source) { m_source = std::move(source); }
    // A control whose change changes the preview.
    void watch(QLineEdit *edit);
    void watch(QComboBox *box);

    static constexpr int RowsShown = 8;

    // The preview now (instead of on the next turn of the event loop).
    void refresh();
    // Fills the proposals for the list's files and takes the first.
    void suggest();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void schedule();

    int m_version;
    Session &m_session;
    std::function<JobOptions()> m_readOptions;
    std::function<QString()> m_source;
    JobPreview m_preview;
    NamePatternPanel *m_mirror = nullptr;
    bool m_syncing = false;
    QPlainTextEdit *m_box = nullptr;
    QPushButton *m_suggest = nullptr;
    QComboBox *m_proposals = nullptr;
    QLabel *m_state = nullptr;
    QTableWidget *m_table = nullptr;
    QTimer *m_timer = nullptr;
};

} // namespace orv
