#pragma once

#include <QWidget>

namespace orv {

// The first page's content: what the program does, and the two ways in that are not the
// file list (a saved script, the undo of an earlier run). The wizard answers its buttons.
class WelcomePage : public QWidget {
    Q_OBJECT
public:
    explicit WelcomePage(QWidget *parent);

signals:
    void loadScriptClicked();
    void undoPreviousClicked();
};

} // namespace orv
