#pragma once

#include "macros/MacroEnvironment.h"
#include "tags/TagRecord.h"

namespace orv {

// The job for one file whose path a name pattern read: each captured field fills that
// field in every version the job edits, where the job has no template of its own for it
// (a template decides; it can use the value as "%{name}"). The ID3v1 genre is set where
// the captured text names a genre of the list; the ID3v2 genre takes the text as it is.
TagRecord JobWithCaptures(const TagRecord &job, const NameCaptures &captures);

} // namespace orv
