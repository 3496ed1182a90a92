#pragma once

#include "platform/Prompts.h"

class QWidget;

namespace orv {

// Message boxes of the wizard: titled with the application title, owned by the window.
class MessageBoxPrompts : public Prompts {
public:
    explicit MessageBoxPrompts(QWidget *owner = nullptr) : m_owner(owner) {}
    void setOwner(QWidget *owner) { m_owner = owner; }
    MessageAnswer message(const QString &text, MessageIcon icon, MessageButtons buttons) override;

private:
    QWidget *m_owner;
};

} // namespace orv
