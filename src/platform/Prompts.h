#pragma once

#include <QString>

namespace orv {

enum class MessageIcon { None, Information, Critical };
enum class MessageButtons { Ok, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Yes, No, Cancel };

// Every question or message the core needs to put to the user goes through this.
// The wizard shows a message box titled with the application title, the CLI prints
// and answers from its flags, tests script the answers.
class Prompts {
public:
    virtual ~Prompts() = default;
    virtual MessageAnswer message(const QString &text, MessageIcon icon, MessageButtons buttons) = 0;
};

// Answers OK/No to everything and shows nothing; for callers that have no user.
class SilentPrompts : public Prompts {
public:
    MessageAnswer message(const QString &, MessageIcon, MessageButtons buttons) override
    {
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::No;
    }
};

} // namespace orv
