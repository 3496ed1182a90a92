/*
 * Resets the undo store and files old records by list position, padding unread earlier positions
 * with cleared records.
 */
#include "run/Session.h"

namespace orv {

void UndoStore::reset(int count, bool keepOldRecords)
{
    m_count = count;
    m_keepOldRecords = keepOldRecords;
    UndoTags.clear();
    if (keepOldRecords)
        UndoTags.reserve(count);
    UndoWritten = QList<bool>(count, false);
    m_changes.clear();
}

void UndoStore::setOldRecord(int position, TagRecord record)
{
    if (!m_keepOldRecords || position < 0 || position >= m_count)
        return;
    if (position < UndoTags.size()) {
        UndoTags[position] = std::move(record);
        return;
    }
    // Example: with two records kept and position 5, cleared records fill 2 to 4, so the append
    // lands at 5.
    if (position > UndoTags.size()) {
        TagRecord cleared;
        ClearTagRecord(cleared);
        UndoTags.insert(UndoTags.size(), position - UndoTags.size(), cleared);
    }
    UndoTags.append(std::move(record));
}

} // namespace orv
