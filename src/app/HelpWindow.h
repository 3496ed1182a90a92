#pragma once

#include <QDialog>
#include <QUrl>

class QTextBrowser;

namespace orv {

// Where the help document is: in the program's folder (a build tree), else in
// share/orvantis beside the program's bin folder (an installed prefix). The path in the
// program's folder when neither has it.
QString HelpDocumentPath(const QString &programFolder);

// frmHELP: the help document in a browser that fills the whole window. It stays open
// beside the wizard (not modal) and remembers its size.
class HelpWindow : public QDialog {
    Q_OBJECT
public:
    // settingsPath: INI file for the window's size ("" remembers nothing).
    explicit HelpWindow(QWidget *owner, const QString &settingsPath = QString());
    QTextBrowser *browser() const { return m_browser; }
    // Opens the document at the address (path with "#anchor").
    void open(const QUrl &address);
    // The size it opens with when none was remembered: room for the macro table.
    static QSize DefaultSize(const QFontMetrics &metrics);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTextBrowser *m_browser;
    QString m_settingsPath;
};

} // namespace orv
