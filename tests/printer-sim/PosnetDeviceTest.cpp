#include "SimTestSupport.h"

#include "devices/posnet/PosnetDevice.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

// Frames are written out byte for byte with their CRC-16/XMODEM sums,
// worked out by hand from the protocol, not by the code under test.

namespace {

const QByteArray Etx("\x03");

TLinkClient Open(TSimProcess &Sim, int Endpoint)
{
    return Endpoint == 0 ? TLinkClient::Tcp(Sim.TcpPort) : TLinkClient::Pty(Sim.PtyLink);
}

QByteArray Ask(TLinkClient &Link, const QByteArray &Frame)
{
    Link.Send(Frame);
    return Link.Read(5000, Etx).Bytes;
}

} // namespace

TEST(PosnetDevice, CheckSumIsCrc16Xmodem)
{
    EXPECT_EQ(TPosnetDevice::Crc("123456789"), "31C3");
    EXPECT_EQ(TPosnetDevice::Crc(""), "0000");
    // Below 0x1000: leading zeros kept.
    EXPECT_EQ(TPosnetDevice::Crc("scnt\tbn1\tfn0\thn0\t"), "0773");
    EXPECT_EQ(TPosnetDevice::Frame("trinit\t"), QByteArray("\x02" "trinit\t#911D\x03"));
}

TEST(PosnetDevice, AnswersKnownFramesAndRefusesWrongSumsOverTcpAndPty)
{
    TSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--protocol"), QStringLiteral("posnet")}));
    for (int endpoint : {0, 1}) {
        SCOPED_TRACE(endpoint == 0 ? "tcp" : "pty");
        TLinkClient link = Open(sim, endpoint);
        ASSERT_TRUE(link.IsOpen());
        EXPECT_EQ(Ask(link, "\x02" "sid\t#8A94\x03"), QByteArray("\x02" "sid\tnmPOSNET SIM\tvr1.00\t#E7C8\x03"));
        // Rates with a decimal comma, as real devices write them; F tax-free
        // (100), E and G not in use (101).
        EXPECT_EQ(Ask(link, "\x02" "vatget\t#86AC\x03"),
                  QByteArray("\x02" "vatget\tva23,00\tvb8,00\tvc5,00\tvd0,00\tve101,00\tvf100,00\tvg101,00\t#7D36\x03"));
        // One digit of the sum wrong: error 5, nothing carried out.
        EXPECT_EQ(Ask(link, "\x02" "sid\t#8A95\x03"), QByteArray("\x02" "ERR\tcmsid\t?5\t#C665\x03"));
        EXPECT_EQ(Ask(link, "\x02" "sid\t\x03"), QByteArray("\x02" "ERR\tcmsid\t?15\t#D19B\x03"));
        EXPECT_EQ(Ask(link, "\x02" "trinit\t#911E\x03").left(16), QByteArray("\x02" "ERR\tcmtrinit\t?5"));
        EXPECT_TRUE(sim.Control(QStringLiteral("status")).contains(u"document=none"));
    }
    EXPECT_EQ(sim.Control(QStringLiteral("comma off")), QStringLiteral("ok"));
    TLinkClient link = TLinkClient::Tcp(sim.TcpPort);
    EXPECT_TRUE(Ask(link, "\x02" "vatget\t#86AC\x03").startsWith("\x02" "vatget\tva23.00\tvb8.00\t"));
}

TEST(PosnetDevice, ReceiptFromKnownFramesIsPrintedAndNumbered)
{
    TSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--protocol"), QStringLiteral("posnet")}));
    TLinkClient link = TLinkClient::Pty(sim.PtyLink);
    ASSERT_TRUE(link.IsOpen());
    EXPECT_EQ(Ask(link, "\x02" "trinit\t#911D\x03"), QByteArray("\x02" "trinit\t#911D\x03"));
    // 2 x 3.50 at B (8 %), then a line at E, which is not in use: error 2000.
    EXPECT_EQ(Ask(link, "\x02" "trline\tnaChleb\tvt1\tpr350\til2.00\t#616D\x03"), QByteArray("\x02" "trline\t#56B5\x03"));
    EXPECT_EQ(Ask(link, "\x02" "trline\tnaMleko\tvt4\tpr299\til1\t#050D\x03"),
              QByteArray("\x02" "ERR\tcmtrline\t?2000\t#F0DE\x03"));
    EXPECT_EQ(Ask(link, "\x02" "trline\tnaMleko\tvt0\tpr299\til1\t#08D9\x03"), QByteArray("\x02" "trline\t#56B5\x03"));
    EXPECT_EQ(Ask(link, "\x02" "trpayment\tty0\twa2000\t#621F\x03"), QByteArray("\x02" "trpayment\t#A1EE\x03"));
    EXPECT_EQ(Ask(link, "\x02" "trend\tto999\top0\tom0\tfp2000\tfe0\t#BCD9\x03"), QByteArray("\x02" "trend\t#2902\x03"));
    EXPECT_EQ(Ask(link, "\x02" "trftrln\tid30\tnaDziekujemy\t#93DA\x03"), QByteArray("\x02" "trftrln\t#E581\x03"));
    EXPECT_EQ(Ask(link, "\x02" "trftrend\t#33A3\x03"), QByteArray("\x02" "trftrend\t#33A3\x03"));
    EXPECT_EQ(Ask(link, "\x02" "scnt\t#E484\x03"), QByteArray("\x02" "scnt\tbn1\tfn0\thn0\t#0773\x03"));

    const QString paper = sim.Paper();
    EXPECT_TRUE(paper.contains(u"PARAGON FISKALNY")) << paper.toStdString();
    EXPECT_TRUE(paper.contains(u"Dziekujemy")) << paper.toStdString();
    EXPECT_TRUE(paper.contains(QRegularExpression(QStringLiteral("SUMA PLN +9\\.99")))) << paper.toStdString();
    EXPECT_TRUE(paper.contains(QRegularExpression(QStringLiteral("Reszta +10\\.01")))) << paper.toStdString();
    EXPECT_TRUE(sim.Control(QStringLiteral("status")).contains(u"cash=9.99"));
}

TEST(PosnetDevice, InjectedErrorIsTheDevicesErrorAnswer)
{
    TSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--protocol"), QStringLiteral("posnet"), QStringLiteral("--fail"),
                           QStringLiteral("trinit:2038:1")}));
    TLinkClient link = TLinkClient::Tcp(sim.TcpPort);
    EXPECT_TRUE(Ask(link, "\x02" "trinit\t#911D\x03").startsWith("\x02" "ERR\tcmtrinit\t?2038\t#"));
    EXPECT_EQ(Ask(link, "\x02" "trinit\t#911D\x03"), QByteArray("\x02" "trinit\t#911D\x03"));
}
