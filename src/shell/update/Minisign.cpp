/*
 * Parses minisign public keys and signature files and verifies a message against a list of keys
 * with libsodium's Ed25519. Parsing splits the text into lines, checks the comment prefixes and
 * decodes base64 to exact byte counts, so each parsed field has the length the verifier expects.
 * MinisignVerify takes the first key whose id matches. It checks the signature over the file or
 * its BLAKE2b-512 hash, then the global signature over the signature joined with the trusted
 * comment.
 */
#include "shell/update/Minisign.h"

#include <sodium.h>

namespace
{
const QByteArray PrehashedAlgorithm = "ED";
const QByteArray PlainAlgorithm = "Ed";
const QByteArray TrustedPrefix = "trusted comment: ";
const QByteArray UntrustedPrefix = "untrusted comment: ";

// Strict base64: nothing but the alphabet and its padding, of the expected
// decoded size.
std::optional<QByteArray> Base64(const QByteArray& Text, qsizetype Size)
{
    // Any character outside the alphabet aborts decoding, and the size check then rejects short or
    // long payloads.
    const QByteArray::FromBase64Result Decoded
        = QByteArray::fromBase64Encoding(Text, QByteArray::AbortOnBase64DecodingErrors);
    if (!Decoded || Decoded.decoded.size() != Size)
        return std::nullopt;
    return Decoded.decoded;
}

// Drops a trailing CR from each line so CRLF files parse, and removes trailing empty lines. For
// example, "a\r\nb\n\n" gives ["a", "b"].
QList<QByteArray> Lines(const QByteArray& Text)
{
    QList<QByteArray> Result = Text.split('\n');
    for (QByteArray& Line : Result) {
        if (Line.endsWith('\r'))
            Line.chop(1);
    }
    while (!Result.isEmpty() && Result.last().isEmpty())
        Result.removeLast();
    return Result;
}

bool Verified(const QByteArray& Signature, const QByteArray& Message, const QByteArray& Key)
{
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(Signature.constData()),
               reinterpret_cast<const unsigned char*>(Message.constData()),
               static_cast<unsigned long long>(Message.size()),
               reinterpret_cast<const unsigned char*>(Key.constData()))
        == 0;
}

QByteArray Blake2b512(const QByteArray& Message)
{
    QByteArray Hash(crypto_generichash_BYTES_MAX, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(Hash.data()), static_cast<size_t>(Hash.size()),
        reinterpret_cast<const unsigned char*>(Message.constData()), static_cast<size_t>(Message.size()),
        nullptr, 0);
    return Hash;
}
}

std::optional<TMinisignKey> ParseMinisignKey(const QByteArray& Text)
{
    // Accepts a .pub file (untrusted comment line plus key line) or the key line alone; any other
    // line count yields none.
    QList<QByteArray> Found = Lines(Text.trimmed());
    if (Found.size() == 2 && Found[0].startsWith(UntrustedPrefix))
        Found.removeFirst();
    if (Found.size() != 1)
        return std::nullopt;
    // 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the key. Only "Ed" is accepted
    // for a key.
    const std::optional<QByteArray> Raw = Base64(Found[0].trimmed(), 2 + 8 + crypto_sign_PUBLICKEYBYTES);
    if (!Raw || !Raw->startsWith(PlainAlgorithm))
        return std::nullopt;
    return TMinisignKey { Raw->mid(2, 8), Raw->mid(10) };
}

std::optional<TMinisignSignature> ParseMinisignSignature(const QByteArray& Text)
{
    const QList<QByteArray> Found = Lines(Text);
    if (Found.size() != 4 || !Found[0].startsWith(UntrustedPrefix) || !Found[2].startsWith(TrustedPrefix))
        return std::nullopt;
    // The second line must decode to 74 bytes (2 + 8 + 64) and the fourth to the bare 64-byte
    // global signature.
    const std::optional<QByteArray> Raw = Base64(Found[1], 2 + 8 + crypto_sign_BYTES);
    const std::optional<QByteArray> Global = Base64(Found[3], crypto_sign_BYTES);
    if (!Raw || !Global)
        return std::nullopt;
    const QByteArray Algorithm = Raw->first(2);
    if (Algorithm != PrehashedAlgorithm && Algorithm != PlainAlgorithm)
        return std::nullopt;
    return TMinisignSignature { Algorithm, Raw->mid(2, 8), Raw->mid(10), Found[2].mid(TrustedPrefix.size()),
        *Global };
}

TMinisignVerdict MinisignVerify(
    const QByteArray& Message, const TMinisignSignature& Signature, const QList<TMinisignKey>& Keys)
{
    // If libsodium cannot start, nothing is checked and the verdict is Invalid, not UnknownKey.
    if (sodium_init() < 0)
        return TMinisignVerdict::Invalid;
    for (const TMinisignKey& Key : Keys) {
        // Only the first key with a matching id is tried; its result is returned even if a later
        // key shares the id.
        if (Key.Id != Signature.KeyId)
            continue;
        // With "ED" the 64-byte hash is what was signed; with "Ed" it is the message itself.
        const QByteArray Signed = Signature.Algorithm == PrehashedAlgorithm ? Blake2b512(Message) : Message;
        // The global signature covers the trusted comment, so changing only the comment also gives
        // Invalid.
        const bool Valid = Verified(Signature.Signature, Signed, Key.Key)
            && Verified(Signature.GlobalSignature, Signature.Signature + Signature.TrustedComment, Key.Key);
        return Valid ? TMinisignVerdict::Valid : TMinisignVerdict::Invalid;
    }
    return TMinisignVerdict::UnknownKey;
}
