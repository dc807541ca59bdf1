#include "fiscal/drivers/emar/EmarPrinter.h"
#include "fiscal/ThermalTestPeer.h"
#include "fiscal/drivers/DriverTable.h"

#include <gtest/gtest.h>

// Check codes are worked out by hand: 255 XOR every body byte, in
// hexadecimal without a leading zero.
TEST(EmarPrinter, CheckCodeHasNoLeadingZeroAndCoversLongBodies)
{
    struct Case {
        QByteArray Body;
        QByteArray Code;
    };
    const Case Cases[] = {
        { "0$e", "8E" },
        { QByteArray(1, char(245)), "A" },
        { QByteArray(1, char(255)), "0" },
        // 300 bytes: the last one counts too (the first 44 alone would give FF)
        { QByteArray(299, 'a') + 'b', "FC" },
    };
    TmtEmarPrinter Printer;
    for (const Case& C : Cases)
        EXPECT_EQ(Printer.ControlSum(C.Body), C.Code) << C.Body.left(8).toHex().constData();
}

TEST(EmarPrinter, ProtocolSelectsTheDriver)
{
    EXPECT_TRUE(dynamic_cast<TmtEmarPrinter*>(CreateFiscalPrinter(fpEmar).get()));
    for (TFiscalProtocol Other : { fpThermal, TFiscalProtocol(42) }) {
        const std::unique_ptr<TmtFiscalPrinter> Printer = CreateFiscalPrinter(Other);
        EXPECT_TRUE(dynamic_cast<TmtThermalPrinter*>(Printer.get()));
        EXPECT_FALSE(dynamic_cast<TmtEmarPrinter*>(Printer.get()));
    }
}

TEST(EmarPrinter, FramesDifferFromThermalOnlyInTheCheckCode)
{
    TThermalTestPeer Peer([](const QByteArray& Body) {
        if (Body == "#v")
            return TThermalTestPeer::Answer("1", "EMAR Printo 57T");
        if (Body == "23#s")
            return TThermalTestPeer::Answer("1", "0;0;0;0/23.00/08.00/05.00/0.00/0.00/100.00/0.00");
        return QByteArray();
    });
    TmtEmarPrinter Printer;
    Printer.SetPort(Peer.Port());
    ASSERT_TRUE(Printer.Connect());
    EXPECT_EQ(Peer.Bodies(),
        QList<QByteArray>({ "#v", "0$e8E", "23#s", "1#e88", "23#s", "1$r98", "23#s", "23#s" }));
    Peer.ClearBodies();
    // Header lines go out as written; these bytes XOR to 0x0A (Thermal: 0A).
    Printer.SetHeader({ QStringLiteral("Kawiarnia Łąka 1") });
    EXPECT_EQ(Peer.Bodies(),
        QList<QByteArray>({ "0$fKawiarnia \xC5\x81\xC4\x85ka 1\r\n\xFF"
                            "A",
            "23#s" }));
}
