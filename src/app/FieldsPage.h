#pragma once

#include "run/JobOptions.h"
#include "tags/TagFields.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QComboBox;
class QLineEdit;

namespace orv {

class NamePatternPanel;
class Prompts;
struct Session;

// A field page's content, one for each tag version: the macro list, the six fields with
// their insert buttons (and on the ID3v2 page the later fields), and the name patterns
// with their preview. The wizard shows it when new data is chosen for its tag.
class FieldsPage : public QWidget {
    Q_OBJECT
public:
    // readOptions: the job as the window holds it now, for the preview; source: the
    // folder or playlist the list came from.
    FieldsPage(int version, Session &session, Prompts &prompts, std::function<JobOptions()> readOptions,
               std::function<QString()> source, QWidget *parent);

    // Start-up: the genre list (an empty entry and %fclear come first) and the macros.
    void fillGenres(const QStringList &genres);
    void fillMacros(const QStringList &descriptions);

    // This page's fields into options; the others are left as they are.
    void readOptions(JobOptions &options) const;
    // This page's fields from options, in the order a script load sets them; the name
    // patterns are the panel's, which both pages show alike.
    void setOptions(const JobOptions &options);
    NamePatternPanel &patternPanel() const { return *m_panel; }

signals:
    void macroHelpClicked();

private:
    // Puts the chosen macro into target: in place of its text or at its end; numericOnly
    // refuses, with a message, a macro that is not numeric.
    void insertMacro(QLineEdit *target, bool replace, bool numericOnly);

    const int m_version;
    Session &m_session;
    Prompts &m_prompts;
    QComboBox *m_macros = nullptr;
    QComboBox *m_genre = nullptr;
    QLineEdit *m_track = nullptr;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_artist = nullptr;
    QLineEdit *m_album = nullptr;
    QLineEdit *m_year = nullptr;
    // The ID3v2 page's boxes of the later fields, by field (null for the six).
    QLineEdit *m_later[TagFieldCount] = {};
    NamePatternPanel *m_panel = nullptr;
};

} // namespace orv
