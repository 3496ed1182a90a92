/*
 * Maps each digest kind to a Qt hash algorithm and to its journal name, hashes a pair of byte
 * strings, and streams a hash over pieces; algorithmOf takes any kind but Sha256 as BLAKE2b.
 */
#include "platform/Digest.h"

namespace orv {

namespace {

QCryptographicHash::Algorithm algorithmOf(DigestKind kind)
{
    return kind == DigestKind::Sha256 ? QCryptographicHash::Sha256 : QCryptographicHash::Blake2b_256;
}

} // namespace

const char *DigestKindName(DigestKind kind)
{
    return kind == DigestKind::Sha256 ? "sha256" : "blake2b-256";
}

bool DigestKindFromName(const QByteArray &name, DigestKind &kind)
{
    for (const DigestKind k : {DigestKind::Sha256, DigestKind::Blake2b256})
        if (name == DigestKindName(k)) {
            kind = k;
            return true;
        }
    return false;
}

QByteArray DigestOfPair(DigestKind kind, const QByteArray &a, const QByteArray &b)
{
    QCryptographicHash hash(algorithmOf(kind));
    // The length prefix keeps pairs apart: a="ab", b="c" hashes "2|abc", while a="a", b="bc"
    // hashes "1|abc".
    hash.addData(QByteArray::number(a.size()) + '|');
    hash.addData(a);
    hash.addData(b);
    return hash.result();
}

DigestStream::DigestStream(DigestKind kind)
    : m_hash(algorithmOf(kind))
{
}

} // namespace orv
