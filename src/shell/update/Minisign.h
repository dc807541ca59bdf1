#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

// Ed25519 signatures in minisign's published file formats, checked with
// libsodium. A public key is "Ed", an 8-byte key id and the 32-byte key, in
// base64 (the second line of a .pub file, or that line alone). A signature
// file is four lines: an untrusted comment; base64 of the algorithm ("ED":
// the signed text is the BLAKE2b-512 hash of the file, "Ed": the file
// itself), the key id and the 64-byte signature; "trusted comment: " and its
// text; base64 of the global signature, which covers the signature and the
// trusted comment together.
struct TMinisignKey {
    QByteArray Id;
    QByteArray Key;
};

struct TMinisignSignature {
    QByteArray Algorithm;
    QByteArray KeyId;
    QByteArray Signature;
    QByteArray TrustedComment;
    QByteArray GlobalSignature;
};

// None for text that is not a public key of this form.
std::optional<TMinisignKey> ParseMinisignKey(const QByteArray& Text);
// None for text that is not a whole signature file.
std::optional<TMinisignSignature> ParseMinisignSignature(const QByteArray& Text);

enum class TMinisignVerdict {
    Valid,
    // Made with a key that is not among those trusted.
    UnknownKey,
    // A trusted key's id, but the file or the trusted comment was changed.
    Invalid,
};

TMinisignVerdict MinisignVerify(
    const QByteArray& Message, const TMinisignSignature& Signature, const QList<TMinisignKey>& Keys);
