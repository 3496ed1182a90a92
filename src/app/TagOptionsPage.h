#pragma once

#include "run/JobOptions.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace orv {

class Prompts;

// The tag options page's content: what becomes of each tag (kept out, new data, copied
// from the other, removed), the ID3v2 version written, the kept modification time and
// the renaming of the files. The wizard reads and sets it as JobOptions.
class TagOptionsPage : public QWidget {
    Q_OBJECT
public:
    explicit TagOptionsPage(QWidget *parent);

    // The page's options into options; the others are left as they are.
    void readOptions(JobOptions &options) const;
    // The page's options from options, in the order a script load sets them; the
    // include boxes' rule runs as for a click.
    void setOptions(const JobOptions &options);

    // New data is to be typed for the tag: included and "Specify/Modify" chosen.
    bool v1NewData() const;
    bool v2NewData() const;
    bool noTagIncluded() const;

    // The rename choices for the job: template (trimmed), replacement, ASCII, playlist anew.
    QString renameTemplate() const;
    bool renamePlaylist() const;
    // Whether the list came from a playlist: the playlist option is shown only then.
    void setPlaylistLoaded(bool loaded);
    // False, with a message, when the template or the replacement cannot be used; the
    // field at fault takes the focus.
    bool renameAccepted(Prompts &prompts);

private:
    QWidget *buildRenameGroup();
    void updateRenameOptions();

    QCheckBox *m_include[2] = {};
    QRadioButton *m_edit[2] = {};
    QRadioButton *m_copy[2] = {};
    QRadioButton *m_remove[2] = {};
    QComboBox *m_v2Version = nullptr; // 0 keep, 1 2.3, 2 2.4
    QCheckBox *m_keepTime = nullptr;
    QLineEdit *m_rename = nullptr;
    QLineEdit *m_replacement = nullptr;
    QCheckBox *m_ascii = nullptr;
    QCheckBox *m_playlist = nullptr;
    bool m_playlistLoaded = false;
};

} // namespace orv
