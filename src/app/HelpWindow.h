#pragma once

#include <QDialog>
#include <QUrl>

class QTextBrowser;

namespace orv {

// Where the help document is: in the program's folder (a build tree), else in
// share/orvantis beside the program's bin folder (an installed prefix). The path in the
// program's folder when neither has it.
QString HelpDocumentPath(const QString &programFolder);

// frmHELP: the help document in a browser that fills the whole window.
class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *owner);
    QTextBrowser *browser() const { return m_browser; }
    // Opens the document at the address (path with "#anchor").
    void open(const QUrl &address);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QTextBrowser *m_browser;
};

} // namespace orv
