#pragma once

#include <QDialog>
#include <QUrl>

class QTextBrowser;

namespace orv {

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
