// Arbitrary text as a name pattern (first line), a path (second line) and a template (the
// rest): compiling, matching, the text tools and the expansion must never crash, and what a
// name pattern of the plain form captures is never empty, never blank at its ends and
// never crosses a "/".
#include "FuzzInput.h"
#include "macros/TemplateExpansion.h"
#include "macros/TextTools.h"
#include "patterns/NamePattern.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(orv::fuzz::bytesOf(data, size));
    const QStringList parts = text.split(QLatin1Char('\n'));
    const QString pattern = parts.value(0);
    const QString path = parts.value(1);
    const QString templ = parts.mid(2).join(QLatin1Char('\n'));

    const orv::NamePattern compiled(pattern);
    orv::NameCaptures captures;
    if (compiled.match(path, captures) && !pattern.startsWith(QLatin1String("re:"))) {
        for (const auto &c : captures)
            if (c.second.isEmpty() || c.second != c.second.trimmed() || c.second.contains(QLatin1Char('/')))
                std::abort();
    }

    orv::RepairMisdecoded(templ);
    orv::TitleCase(templ);
    orv::RunContext context;
    orv::MacroValues values;
    orv::TagRecord old;
    orv::ClearTagRecord(old);
    old.v2title = path;
    const orv::MacroEnvironment env{context, values, old, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)), nullptr,
                                    &captures};
    orv::ApplyTemplate(path, templ, env);
    return 0;
}
