#pragma once

#include "patterns/NamePattern.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orv {

// A pattern proposed for a list of files: how many it matches, and what it takes from
// the first of them.
struct PatternSuggestion {
    QString pattern;
    int matches = 0;
    QString samplePath;
    NameCaptures sample;
};

// Patterns of the usual layouts (album folders with or without years, disc folders,
// "NN - Title", "NN. Title", "NN Artist - Title", ...), ranked by how many of the paths
// they match, then by how much they read from a name. Paths are best given relative to
// the folder the files were taken from, so that no pattern reads folders above it. Only
// the first sampleLimit paths are tried.
QList<PatternSuggestion> SuggestPatterns(const QStringList &paths, int count = 5, int sampleLimit = 2000);

// The paths as SuggestPatterns should see them: relative to the folder the files were
// taken from (source; a playlist or nothing: the folder they all lie in), but with one
// folder of names at least above every file, so that a folder chosen that holds an album
// itself still lends its name.
QStringList SuggestionPaths(const QStringList &files, const QString &source = QString());

} // namespace orv
