#pragma once

// What a template's codes read for the file being tagged, and the work a run shares
// between its templates. Both the code table and the expansion use it.

#include "macros/MacroValues.h"
#include "macros/RunContext.h"
#include "tags/TagRecord.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <array>
#include <ctime>
#include <vector>

namespace orv {

struct MacroInfo;
struct MacroEnvironment;

// What a name pattern took from a file's path: (name, value) pairs, each name once.
using NameCaptures = QList<QPair<QString, QString>>;

// What a run works out once rather than per template: the local wall-clock time for
// "%date", "%time" and "%year" (converted once per second of the clock; the same values
// as reading it anew), and which of its templates are one code alone.
class ExpansionCache {
public:
    // Reads the clock (converted anew only when its second changed).
    QDateTime now();
    // The text of a clock code ("%date", "%time", "%year") at the last now().
    QString clockText(const MacroInfo &info, const MacroEnvironment &env);
    // The expansion index of the code the template consists of, or -1.
    int singleCode(const QString &templ);

private:
    static constexpr size_t MaxKnown = 32;
    struct Known {
        QString templ;
        int code;
    };
    std::time_t m_second = -1;
    QDateTime m_clock;
    std::array<QString, 64> m_clockTexts; // by expansion order
    std::vector<Known> m_known;
};

// Everything a template's codes read for the file being tagged.
struct MacroEnvironment {
    const RunContext &context;
    const MacroValues &values;
    const TagRecord &old; // the file's tags before the run ("%id3v1title" ...)
    // The clock for "%date", "%time", "%year". Left invalid, the clock is read anew for
    // every template; tests pin it.
    QDateTime now = QDateTime();
    // Optional, kept by a run: work shared between its templates.
    ExpansionCache *cache = nullptr;
    // Optional: what a name pattern took from the file's path, for "%{name}" in templates.
    // Without it "%{name}" is plain text.
    const NameCaptures *captures = nullptr;
};

} // namespace orv
