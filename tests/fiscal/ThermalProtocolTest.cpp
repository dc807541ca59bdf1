/*
 * Pins down the Thermal wire format with table-driven cases. It covers the two-hex-digit check
 * code over a body, the ESC 'P' … ESC '\' framing, when an answer counts as complete, how an
 * answer is cut into code and payload, and how device error codes become Polish messages. Each
 * helper is a free function tested on its own, so the cases read as a specification of the format.
 */
#include "fiscal/drivers/thermal/ThermalErrors.h"
#include "fiscal/drivers/thermal/ThermalFrame.h"

#include <gtest/gtest.h>

// Check codes below are worked out by hand: 255 XOR each body byte.
TEST(ThermalProtocol, CheckCodeIsTwoUpperCaseHexDigits)
{
    struct Case {
        QByteArray Body;
        QByteArray Code;
    };
    // Worked example for "#r": 0xFF ^ 0x23 = 0xDC, then ^ 0x72 = 0xAE, printed "AE". An empty body
    // leaves 0xFF untouched. 245 (0xF5) gives 0x0A, which must print as "0A", not "A".
    const Case Cases[] = {
        { "0$e", "8E" }, { "#r", "AE" }, { "3$lChleb\r2.00\rB/3.50/7.00/", "B4" },
        { QByteArray(1, char(245)), "0A" }, // leading zero kept
        { "", "FF" }, { QByteArray("P\xC3\xB3"), "DF" }, // UTF-8 bytes as sent, not characters
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ThermalCheckCode(C.Body), C.Code) << C.Body.toHex().constData();
}

TEST(ThermalProtocol, FrameWrapsBodyInEscapeSequences)
{
    // The body passed in already ends in its check code, so the frame adds only ESC 'P' in front
    // and ESC '\' behind and computes nothing.
    EXPECT_EQ(ThermalFrame("0$e8E"), QByteArray("\x1bP0$e8E\x1b\\"));
}

TEST(ThermalProtocol, AnswerIsCompleteOnlyWithBothFrameEnds)
{
    // An answer counts only when both the start marker and the whole two-byte end marker are
    // present, so a reading loop keeps reading on each false case below.
    EXPECT_TRUE(IsCompleteThermalAnswer("\x1bP1#X23.00/8.00\x1b\\"));
    EXPECT_FALSE(IsCompleteThermalAnswer("\x1bP1#X23.00/8.00")); // end still on the way
    EXPECT_FALSE(IsCompleteThermalAnswer("\x1bP1#X23.00/8.00\x1b"));
    EXPECT_FALSE(IsCompleteThermalAnswer("1#X23.00\x1b\\")); // no start
    EXPECT_FALSE(IsCompleteThermalAnswer(""));
}

TEST(ThermalProtocol, CuttingAnswerKeepsPayloadAndCode)
{
    QByteArray Code;
    // Across these cases the code is the leading digits, and the payload is the inner body minus
    // its first three characters, whatever they are; so "abc\def" yields an empty code and "\def".
    EXPECT_EQ(CutThermalAnswer("\x1bP1#X23.00/8.00\x1b\\", Code), QByteArray("23.00/8.00"));
    EXPECT_EQ(Code, QByteArray("1"));
    // Two-digit codes lose only three characters; readers skip the rest.
    EXPECT_EQ(CutThermalAnswer("\x1bP10#X24;1;5/12.00\x1b\\", Code), QByteArray("X24;1;5/12.00"));
    EXPECT_EQ(Code, QByteArray("10"));
    EXPECT_EQ(CutThermalAnswer("\x1bPabc\\def\x1b\\", Code), QByteArray("\\def"));
    EXPECT_EQ(Code, QByteArray());
}

TEST(ThermalProtocol, ErrorCodesBecomePolishMessages)
{
    EXPECT_EQ(ThermalErrorTable()->Count(), 144);
    struct Case {
        int Code;
        QString Message;
    };
    // Known codes print as "N: (N) text", known codes without a text as "N: ", and anything else,
    // negatives included, as the fallback text. The pairs 99/100 and 1120/1121 sit on range edges.
    const Case Cases[] = {
        { 2, QStringLiteral("2: (2) Błąd bajtu kontrolnego") },
        { 18,
            QStringLiteral("18: (18) Błędne oznaczenie stawki PTU (lub brak),  próba sprzedaży w stawce "
                           "nieaktywnej lub próba sprzedaży towaru zablokowanego. Prawdopdobnie produkt był "
                           "już wcześniej drukowany w innej stawce PTU.") },
        // a text holding '=' is read whole
        { 20,
            QStringLiteral(
                "20: (20) Błąd wartości BRUTTO lub RABAT (syntaktyka, zakres lub brak)/Błąd "
                "niespełnienia warunku  ilość x cena  = brutto/Przy rabacie kwotowym uwzględnienie  "
                "rabatu nie może  prowadzić do ujemnego wyniku, niespełnienie powyższego daje błąd #20") },
        { 22,
            QStringLiteral("22: (22) Błąd operacji STORNO (np. próba  wykonania jej w trybie \"blokowym\" "
                           "OFF-LINE, lub w wyniku wykonania tej operacji suma w danej grupie podatkowej "
                           "wychodzi ujemna)lub błąd operacji z rabatem np. wartość towaru po uwzględnieniu "
                           "rabatu wychodzi ujemna. Występuje również przy storno opakowania") },
        { 99, QStringLiteral("99: (99) Niedozwolony rozkaz") },
        { 1037, QStringLiteral("1037: (1037) Brak papieru") },
        { 1120, QStringLiteral("1120: (1120) Wydruk z pamięci chronionej nie jest otwarty") },
        // known codes without a text
        { 10, QStringLiteral("10: ") },
        { 1020, QStringLiteral("1020: ") },
        // in the table but outside the known ranges
        { 254, QStringLiteral("254: Niewykryty kod błędu.") },
        { 9999, QStringLiteral("9999: Niewykryty kod błędu.") },
        // neither
        { 100, QStringLiteral("100: Niewykryty kod błędu.") },
        { 501, QStringLiteral("501: Niewykryty kod błędu.") },
        { 1001, QStringLiteral("1001: Niewykryty kod błędu.") },
        { 1121, QStringLiteral("1121: Niewykryty kod błędu.") },
        { -1, QStringLiteral("-1: Niewykryty kod błędu.") },
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ThermalErrorMessage(C.Code), C.Message) << C.Code;
}
