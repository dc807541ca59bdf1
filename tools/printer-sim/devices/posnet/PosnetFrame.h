#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <optional>

// The Posnet frame: STX, the command's mnemonic, for every parameter a TAB,
// its two-letter mnemonic and its value, then "#", the CRC-16 of
// everything between STX and "#" (polynomial 0x1021, initial value 0, no
// reflection, no final XOR) in four hexadecimal digits, and ETX. An
// optional token "@" and four decimal digits may stand among the
// parameters; the answer repeats it behind the mnemonic.

using TPosnetFields = QList<QPair<QByteArray, QByteArray>>;

struct TPosnetRequest {
    QByteArray Name;
    QByteArray Token;   // "@1234", or empty
    TPosnetFields Fields;

    // The raw value of a parameter; nothing when it was not sent.
    std::optional<QByteArray> Field(const char *Key) const;
};

// A refused frame or command: the error code and, for errors of the frame
// (codes up to 15), the parameter in which it was found.
struct TPosnetFailure {
    int Code = 0;
    QByteArray Field;
};

namespace PosnetFrame {

// The frame errors of the protocol.
constexpr int CommandUnknown = 1;
constexpr int MandatoryField = 2;
constexpr int Conversion = 3;
constexpr int TokenInvalid = 4;
constexpr int CrcInvalid = 5;
constexpr int FieldInvalid = 6;
constexpr int ImmediateForbidden = 12;
constexpr int NoCrc = 15;

// Upper-case hexadecimal, four digits.
QByteArray Crc(const QByteArray &Body);
// STX Body "#" CRC ETX.
QByteArray Frame(const QByteArray &Body);

// The bytes between STX and ETX as a command; a failure when the frame is
// broken (no or wrong check sum, a parameter without a mnemonic, a bad
// token). Name and Token are filled as far as they could be read.
std::optional<TPosnetFailure> Parse(const QByteArray &Content, TPosnetRequest &Request);

// "mnemonic TAB [token TAB] parameters #CRC": a command carried out.
QByteArray Answer(const TPosnetRequest &Request, const TPosnetFields &Fields);
// A refused command. Errors of the frame (1 to 15) come as
// "ERR TAB [token TAB] ?code TAB [cm<mnemonic> TAB [fd<parameter> TAB]]";
// errors of carrying the command out as "mnemonic TAB [token TAB] ?code TAB".
QByteArray Refusal(const TPosnetRequest &Request, const TPosnetFailure &Failure, bool Recognised);

} // namespace PosnetFrame
