#pragma once

#include <QByteArray>
#include <QCryptographicHash>

namespace orv {

// The digest a record of ours was made with. Journals written before BLAKE2b was used
// carry SHA-256 digests and say nothing: Sha256 is what an unmarked record means.
enum class DigestKind : quint8 { Sha256, Blake2b256 };

// The kind new records are made with: BLAKE2b, the fastest hash Qt Core carries.
constexpr DigestKind NewDigestKind = DigestKind::Blake2b256;

// The name a journal gives a kind, and back (false for a name it does not know).
const char *DigestKindName(DigestKind kind);
bool DigestKindFromName(const QByteArray &name, DigestKind &kind);

// A digest of two byte strings, told apart by the first one's length: "<size of a>|" a b.
QByteArray DigestOfPair(DigestKind kind, const QByteArray &a, const QByteArray &b);

// A digest of bytes given in pieces (a whole file's).
class DigestStream {
public:
    explicit DigestStream(DigestKind kind);
    void add(const char *data, qint64 size) { m_hash.addData(QByteArrayView(data, size)); }
    QByteArray result() const { return m_hash.result(); }

private:
    QCryptographicHash m_hash;
};

} // namespace orv
