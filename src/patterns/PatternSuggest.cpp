/*
 * Suggests name patterns for a set of files by trying each pattern built from fixed lists of
 * folder and file-name forms. SuggestionPaths first cuts the files' paths down to the folders
 * worth reading. SuggestPatterns then matches each compiled candidate against a sample of those
 * paths and ranks those that match. The ranking puts more matched files first, then patterns whose
 * titles vary, then those that read more.
 */
#include "patterns/PatternSuggest.h"

#include <QSet>

#include <algorithm>

namespace orv {

namespace {

// The file names people give, and the folders above them, as pattern pieces. A folder
// piece may hold "/" (an artist folder above an album folder).
const QStringList &fileForms()
{
    static const QStringList forms = {
        QStringLiteral("%{track} - %{title}"),
        QStringLiteral("%{track}. %{title}"),
        QStringLiteral("%{track} %{title}"),
        QStringLiteral("%{track}-%{title}"),
        QStringLiteral("%{track} - %{artist} - %{title}"),
        QStringLiteral("%{track}. %{artist} - %{title}"),
        QStringLiteral("%{track} %{artist} - %{title}"),
        QStringLiteral("%{artist} - %{track} - %{title}"),
        QStringLiteral("%{artist} - %{album} - %{track} - %{title}"),
        QStringLiteral("%{disc}-%{track} %{title}"),
        QStringLiteral("%{disc}-%{track} - %{title}"),
        QStringLiteral("%{artist} - %{title}"),
        QStringLiteral("%{title}"),
    };
    return forms;
}

const QStringList &folderForms()
{
    // The empty form gives file-name-only patterns; each other form is also tried with a disc
    // folder below it.
    static const QStringList forms = {
        QString(),
        QStringLiteral("%{album}"),
        QStringLiteral("%{year} - %{album}"),
        QStringLiteral("%{artist} - %{album}"),
        QStringLiteral("%{artist} - %{year} - %{album}"),
        QStringLiteral("%{artist} - %{album} (%{year})"),
        QStringLiteral("%{artist} - %{album} [%{year}]"),
        QStringLiteral("%{album} (%{year})"),
        QStringLiteral("%{album} [%{year}]"),
        QStringLiteral("(%{year}) %{album}"),
        QStringLiteral("[%{year}] %{album}"),
        QStringLiteral("%{artist}/%{album}"),
        QStringLiteral("%{artist}/%{year} - %{album}"),
        QStringLiteral("%{artist}/%{year}. %{album}"),
        QStringLiteral("%{artist}/%{album} (%{year})"),
        QStringLiteral("%{artist}/%{album} [%{year}]"),
        QStringLiteral("%{artist}/(%{year}) %{album}"),
        QStringLiteral("%{artist}/[%{year}] %{album}"),
    };
    return forms;
}

const QString &discForm()
{
    // A disc folder such as "CD 2", "disc_1" or "Disk2": one of the words, an optional run of
    // blanks or underscores, then digits.
    static const QString form = QStringLiteral("%(CD%|cd%|Disc%|disc%|Disk%|disk%)%[ %]%{disc}");
    return form;
}

// Thirteen file forms for the empty folder, plus 17 folders each with and without a disc folder
// times 13: 455 texts.
QStringList candidateTexts()
{
    QStringList out;
    for (const QString &folder : folderForms()) {
        for (int disc = 0; disc < 2; ++disc) {
            if (disc && folder.isEmpty())
                continue;
            for (const QString &file : fileForms()) {
                QString f = folder;
                // With the artist in the file name, the folder's artist is the album's.
                if (file.contains(QLatin1String("%{artist}")))
                    f.replace(QLatin1String("%{artist}"), QLatin1String("%{albumartist}"));
                QString pattern = f;
                if (disc)
                    pattern += QLatin1Char('/') + discForm();
                // No leading "/" when there is no folder form.
                if (!pattern.isEmpty())
                    pattern += QLatin1Char('/');
                pattern += file;
                out << pattern;
            }
        }
    }
    return out;
}

struct Candidate {
    NamePattern pattern;
    int specificity;
};

int specificity(const NamePattern &p);

// Compiled once: they never change.
const std::vector<Candidate> &candidates()
{
    // Built on first use; a function-local static is initialised once even with several threads,
    // and Q_ASSERT checks the texts only in debug builds.
    static const std::vector<Candidate> all = [] {
        std::vector<Candidate> out;
        for (const QString &text : candidateTexts()) {
            NamePattern p(text);
            Q_ASSERT(p.isValid());
            const int s = specificity(p);
            out.push_back(Candidate{std::move(p), s});
        }
        return out;
    }();
    return all;
}

// How much a pattern reads from a name: its fields first, then its literal text.
int specificity(const NamePattern &p)
{
    QString literal = p.text();
    literal.remove(QRegularExpression(QStringLiteral("%\\{[^}]*\\}|%.")));
    // Example: "%{track} - %{title}" has two names and the literal " - ", giving 2003, so an extra
    // field outweighs literal text.
    return int(p.names().size()) * 1000 + int(literal.size());
}

} // namespace

QStringList SuggestionPaths(const QStringList &files, const QString &source)
{
    if (files.isEmpty())
        return {};
    // The folder every file lies in.
    QString base = files.first().left(files.first().lastIndexOf(QLatin1Char('/')) + 1);
    for (const QString &f : files)
        while (!base.isEmpty() && !f.startsWith(base))
            base = base.left(base.left(base.size() - 1).lastIndexOf(QLatin1Char('/')) + 1);
    QString folder = source;
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    // When the source folder holds the base, the paths start at the source, so the folders between
    // it and the files are read too.
    if (!folder.isEmpty() && base.startsWith(folder + QLatin1Char('/')))
        base = folder + QLatin1Char('/');
    // A file right in the base folder: its folder's name is read too.
    const bool fileInBase = std::any_of(files.cbegin(), files.cend(), [&base](const QString &f) {
        return f.indexOf(QLatin1Char('/'), base.size()) < 0;
    });
    // Example: "/m/A/1.mp3" and "/m/A/2.mp3" with no source give base "/m/A/"; a file lies right
    // in it, so base becomes "/m/" and the paths "A/1.mp3" and "A/2.mp3".
    if (fileInBase && base.size() > 1)
        base = base.left(base.left(base.size() - 1).lastIndexOf(QLatin1Char('/')) + 1);
    QStringList out;
    out.reserve(files.size());
    for (const QString &f : files)
        out << f.mid(base.size());
    return out;
}

QList<PatternSuggestion> SuggestPatterns(const QStringList &paths, int count, int sampleLimit)
{
    const QStringList tried = paths.mid(0, sampleLimit);
    struct Scored {
        PatternSuggestion s;
        int specificity;
        bool titlesRepeat;
    };
    std::vector<Scored> scored;
    NameCaptures captures;
    QSet<QString> titles;
    for (const Candidate &c : candidates()) {
        const NamePattern &pattern = c.pattern;
        Scored sc{PatternSuggestion{pattern.text(), 0, QString(), {}}, c.specificity, false};
        const bool readsTitle = pattern.names().contains(QStringLiteral("title"));
        titles.clear();
        for (const QString &path : tried) {
            if (!pattern.match(path, captures))
                continue;
            // The first matching path and its captures become the suggestion's sample.
            if (sc.s.matches++ == 0) {
                sc.s.samplePath = path;
                sc.s.sample = captures;
            }
            if (readsTitle)
                titles.insert(CaptureValue(captures, u"title"));
        }
        // Titles differ from track to track: a pattern that reads the same "title" from
        // most files has taken a common ending (" - Remaster") for one.
        sc.titlesRepeat = sc.s.matches >= 2 && titles.size() * 2 <= sc.s.matches;
        // Example: 10 matches with 5 different titles gives 5 * 2 <= 10, so titlesRepeat is set;
        // only candidates matching at least one path are kept.
        if (sc.s.matches > 0)
            scored.push_back(std::move(sc));
    }
    // More matches first, then patterns whose titles vary, then the more specific; stable_sort
    // keeps the candidate list's order on full ties.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored &a, const Scored &b) {
        if (a.s.matches != b.s.matches)
            return a.s.matches > b.s.matches;
        if (a.titlesRepeat != b.titlesRepeat)
            return b.titlesRepeat;
        return a.specificity > b.specificity;
    });
    QList<PatternSuggestion> out;
    // At most count suggestions, fewer when fewer candidates matched.
    for (size_t i = 0; i < scored.size() && out.size() < count; ++i)
        out << scored[i].s;
    return out;
}

} // namespace orv
