#pragma once

#include "macros/MacroEnvironment.h"
#include "tags/TagRecord.h"

#include <QString>

namespace orv {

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
