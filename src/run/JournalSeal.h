#pragma once

#include <QByteArray>
#include <QString>

namespace orv {

// What makes an undo journal the user's own: a key of 32 random bytes, private to the
// user (a 0600 file in the user's private state folder), and a keyed check (HMAC-BLAKE2b)
// at the end of every journal line. A line changed after it was written no longer matches
// its check, so undo can refuse exactly that entry instead of putting back bytes, modes or
// owners that someone else chose.

// Makes folder (and the folders above it) when missing, and keeps it private: a folder of
// ours is made 0700, an existing one owned by the user is narrowed to 0700. False with the
// reason when it cannot be made, is no folder, or belongs to another user.
bool EnsurePrivateFolder(const QString &folder, QString &error);

// The user's journal key, made on first use when create is set. Empty with the reason when
// there is none, or when the file is not a 32-byte regular file owned by the user and
// closed to everyone else (a key others can read or write proves nothing).
QByteArray UserJournalKey(bool create, QString *error = nullptr);

// A short name of a key (16 hex digits of its SHA-256): a journal says which key checks it.
QByteArray KeyName(const QByteArray &key);

// The check of one line of one journal: HMAC-BLAKE2b-256 over the journal's id and the
// line, as 64 hex digits.
QByteArray LineCheck(const QByteArray &key, const QByteArray &journalId, const QByteArray &line);

// A line with its check: `{...,"mac":"HEX"}`.
QByteArray SealLine(const QByteArray &key, const QByteArray &journalId, const QByteArray &line);
// The same in the line's own bytes (a line can hold a whole replaced tag).
void SealLineInPlace(const QByteArray &key, const QByteArray &journalId, QByteArray &line);

// The check of a line fed in pieces, for a line too large to hold twice. The line ends
// in "}"; ending() gives what takes that last "}"'s place: the check member and "}".
class LineSealer {
public:
    // key empty: lines without checks; ending() is then "}".
    LineSealer(const QByteArray &key, const QByteArray &journalId);
    ~LineSealer();
    void add(QByteArrayView piece);
    QByteArray ending();

private:
    struct State;
    State *d;
};

// The line as it was before SealLine, when it carries a check; found tells whether it
// did, ok whether the check matches.
QByteArray UnsealLine(const QByteArray &key, const QByteArray &journalId, const QByteArray &line, bool &found,
                      bool &ok);

} // namespace orv
