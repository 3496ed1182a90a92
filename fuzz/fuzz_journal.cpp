// Arbitrary bytes as an undo journal: the reader must end, never crash, and whatever it
// accepts must hang together (one entry per position, known paths only), because undo
// writes into every file an accepted journal names.
#include "FuzzInput.h"
#include "run/UndoJournal.h"

#include <QSet>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = orv::fuzz::bytesOf(data, size);

    orv::UndoJournal journal;
    QString error;
    const bool parsed = orv::ParseUndoJournal(bytes, journal, error);
    if (parsed == !error.isEmpty() && !parsed)
        std::abort(); // a refusal always says why
    if (parsed) {
        QSet<int> positions;
        QSet<QString> paths;
        for (const orv::JournalEntry &e : journal.entries) {
            if (e.path.isEmpty() || e.position < 0 || positions.contains(e.position))
                std::abort();
            if (e.written && !e.finished)
                std::abort();
            positions.insert(e.position);
            paths.insert(e.path);
        }
        for (auto it = journal.lastStamp.cbegin(); it != journal.lastStamp.cend(); ++it)
            if (!paths.contains(it.key()))
                std::abort();
        for (auto it = journal.unfinished.cbegin(); it != journal.unfinished.cend(); ++it)
            if (it.value() < 0 || it.value() >= journal.entries.size()
                || journal.entries.at(it.value()).path != it.key()
                || journal.entries.at(it.value()).finished)
                std::abort();
    }

    // The file reader must agree with the byte parser (told to trust the journal: the
    // parser checks its form, not whose it is).
    const QString path = orv::fuzz::writeInput(QStringLiteral("undo.jsonl"), bytes);
    if (path.isEmpty())
        return 0;
    orv::UndoJournal fromFile;
    QString fileError;
    if (orv::ReadUndoJournal(path, fromFile, fileError, true) != parsed
        || fromFile.entries.size() != journal.entries.size())
        std::abort();
    return 0;
}
