#include "run/Session.h"

namespace orv {

void UndoStore::reset(int count)
{
    TagRecord cleared;
    ClearTagRecord(cleared);
    UndoTags = QList<TagRecord>(count, cleared);
    UndoWritten = QList<bool>(count, false);
    UndoBytes = QList<UndoWrite>(count);
    UndoAfter = QList<FileIdentity>(count);
    UndoRestored = QList<bool>(count, false);
}

} // namespace orv
