#pragma once

#include "rename/NameTemplate.h"

#include <QString>

namespace orv {

// Whether and how a job renames its files after their tags.
struct RenameOptions {
    NameTemplate name; // empty: no renames
    NameRules rules;
    // The folder new names are relative to (the loaded folder); a file outside it (a
    // playlist's) takes its own folder. Empty: every file its own folder.
    QString root;
    // The playlist the files were loaded from, to be written anew with the new names.
    QString playlist;
    bool active() const { return !name.isEmpty(); }
};

} // namespace orv
