#pragma once

#include "macros/MacroValues.h"
#include "macros/RunContext.h"
#include "tags/TagRecord.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <ctime>
#include <vector>

namespace orv {

struct MacroInfo;
struct MacroEnvironment;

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
};

// Replaces every code by its value and applies the modifiers.
QString ExpandTemplate(const QString &templ, const MacroEnvironment &env);
// A template of modifiers only becomes the old value followed by those modifiers;
// any other template comes back with its blanks around it removed.
QString PrepareTemplate(const QString &oldValue, const QString &templ);
// The field's new value: a blank template keeps the old value.
QString ApplyTemplate(const QString &oldValue, const QString &templ, const MacroEnvironment &env);

// Fills newRecord (arriving cleared) from the old record and the job. Macros read
// env.old, which should be the same record as old.
void BuildNewRecord(const TagRecord &old, TagRecord &newRecord, const TagRecord &job,
                    const MacroEnvironment &env);

// Why the job must leave a file alone whose ID3v2 fields could not all be read: it would
// take a value from one of them (a copy to ID3v1, a macro of the current tag) and so write
// what only looks empty over good data. newRecord: what BuildNewRecord made of old. Empty
// when the job can go on: it sets or keeps those fields without reading them.
QString UnreadableSourceReason(const TagRecord &old, const TagRecord &newRecord, const TagRecord &job,
                               const MacroEnvironment &env);

// First letter of every word (a word starts after white space) in title case, the rest
// in lower case.
QString ProperCase(const QString &text);

} // namespace orv
