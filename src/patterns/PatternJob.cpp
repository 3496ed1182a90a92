#include "patterns/PatternJob.h"

#include "patterns/NamePattern.h"
#include "tags/TagAccess.h"
#include "tags/TagFields.h"

namespace orv {

TagRecord JobWithCaptures(const TagRecord &job, const NameCaptures &captures)
{
    TagRecord out = job;
    const bool v1 = job.V1MODIFY && job.V1TAGEXIST;
    const bool v2 = job.V2MODIFY && job.V2TAGEXIST;
    for (const TagFieldInfo &f : TagFields()) {
        const QString value = CaptureValue(captures, QString(f.name));
        if (value.isNull())
            continue;
        // The value goes in through the template, so it is taken as text: no code in it
        // is expanded.
        const QString reference = QStringLiteral("%{") + QString(f.name) + QLatin1Char('}');
        if (f.field == TagField::Genre) {
            const int index = GenreIndex(value);
            if (v1 && job.v1Genre == 0 && index >= 0 && index < GenreNames().size())
                out.v1Genre = int16_t(index + 2);
            // The ID3v2 genre is never expanded: the text itself, "%fclear" excepted.
            if (v2 && job.v2genre.isBlank() && TrimBlanks(value) != QLatin1String("%fclear"))
                out.v2genre = value;
            continue;
        }
        if (v1 && f.v1Text && (job.*f.v1Text).isBlank())
            out.*f.v1Text = reference;
        if (v2 && f.v2Text && (job.*f.v2Text).isBlank())
            out.*f.v2Text = reference;
    }
    return out;
}

} // namespace orv
