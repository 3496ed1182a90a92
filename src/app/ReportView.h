#pragma once

#include "run/TestReport.h"
#include "tags/TagRecord.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimer;
class QTreeView;

namespace orv {

struct Session;
class ReportTableModel;
class TestReportModel;

// The test report as people read it. The nodes, texts and keys of column 0 are those of
// the run's report model; beside them each file shows its folder and, if it failed, why,
// and each field the value it had before the run. Changed values stand out, and ID3v1
// values the file cannot hold as shown are marked with what it will hold.
// The view is filled once a run has ended, so a long run does not redraw it per file.
class ReportViewModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { NewColumn = 0, BeforeColumn = 1, NoteColumn = 2, ColumnCount = 3 };

    explicit ReportViewModel(const Session &session, QObject *parent = nullptr);

    // Which field rows of each version differ between the old and the new record:
    // bit r of element v - 1 for row r of version v.
    using ChangedRows = std::array<quint16, 2>;
    static ChangedRows CompareRecords(const TagRecord &before, const TagRecord &now);

    // Takes the report of the run that just ended; failures maps list positions
    // (0-based) to the reason the file failed. changed, when it holds a value per file,
    // is what CompareRecords gave as the run went (so the end of a long run does not
    // compare them all at once); otherwise the records are compared here.
    void refresh(const QHash<int, QString> &failures, const QList<ChangedRows> &changed = {},
                 const QHash<int, QString> &newNames = {}, const QHash<int, QString> &notes = {});
    void clear();
    // Only the files whose tags change (and the files that failed).
    void setOnlyChanged(bool only);
    bool onlyChanged() const { return m_onlyChanged; }

    int shownFiles() const { return static_cast<int>(m_shown.size()); }
    bool fileChanges(int file) const { return m_files.value(file).changed; }
    QString failure(int file) const { return m_files.value(file).failure; }
    // The file's new name where the job renames it (relative to the loaded folder); else empty.
    QString newName(int file) const { return m_files.value(file).newName; }
    int fileCount() const { return static_cast<int>(m_files.size()); }
    // What an ID3v1 field will hold, when that differs from the value shown; else empty.
    // Whether the record's ID3v1 field shown on report row row was cut to fit the tag.
    static bool Id3v1Cut(const TagRecord &record, int row, LaterRows later = {});

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct FileInfo {
        bool changed = false;
        ChangedRows changedRows = {0, 0}; // bit per field row of each version
        QString failure;
        QString newName; // where the job renames the file
        QString note;    // what to say of a file that did not fail (no name pattern matched it)
    };
    void rebuildShown();
    const TagRecord &oldRecord(int file) const;
    QVariant fieldData(int file, int version, int row, int column, int role) const;

    const Session &m_session;
    const TestReportModel &m_report;
    QList<FileInfo> m_files;
    QList<int> m_shown;  // shown row -> file
    QList<int> m_rowOf;  // file -> shown row, -1 when hidden
    bool m_onlyChanged = false;
    TagRecord m_empty;
};

// The report page's view: the tree treeTEST and beside it, on a second tab, the same
// report as a table of one row per file, with the toolbar they share.
class ReportView : public QWidget {
    Q_OBJECT
public:
    ReportView(const Session &session, QWidget *parent);
    ReportViewModel &model() const { return *m_model; }
    ReportTableModel &tableModel() const { return *m_tableModel; }
    QTreeView *tree() const { return m_tree; }
    QTableView *table() const { return m_table; }
    // newNames: list position (0-based) to the new name of each file the job renames; notes:
    // list position -> what to say of a file that did not fail (no name pattern matched it).
    void refresh(const QHash<int, QString> &failures, const QList<ReportViewModel::ChangedRows> &changed = {},
                 const QHash<int, QString> &newNames = {}, const QHash<int, QString> &notes = {});

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateSummary();
    void fitColumns();
    void fitTableColumns();
    ReportViewModel *m_model;
    ReportTableModel *m_tableModel;
    QTabWidget *m_tabs;
    QTreeView *m_tree;
    QTableView *m_table;
    QLineEdit *m_filter;
    QTimer *m_filterLater;
    QCheckBox *m_onlyChanged;
    QPushButton *m_expand;
    QPushButton *m_collapse;
    QLabel *m_summary;
    QTimer *m_fitLater;
    bool m_tableFitDue = false; // the table's columns are fitted when it is first shown
};

} // namespace orv
