#include "SimTestSupport.h"

#include "devices/novitus/NovitusDevice.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <zlib.h>

// Packets are written out with their CRC-32 sums, worked out by hand from
// the protocol, not by the code under test.

namespace {

const QByteArray End("</packet>");

QByteArray Ask(TLinkClient &Link, const QByteArray &Packet, int TimeoutMs = 5000)
{
    Link.Send(Packet);
    return Link.Read(TimeoutMs, End).Bytes;
}

// An answer's envelope carries the CRC-32 of the element inside it.
bool SoundEnvelope(const QByteArray &Answer)
{
    static const QRegularExpression shape(QStringLiteral("^<packet crc=\"([0-9A-F]{8})\">(.*)</packet>$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const auto m = shape.match(QString::fromUtf8(Answer));
    if (!m.hasMatch())
        return false;
    const QByteArray element = m.captured(2).toUtf8();
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(element.constData()), uInt(element.size()));
    return m.captured(1).toUInt(nullptr, 16) == crc;
}

} // namespace

TEST(NovitusDevice, CheckSumIsCrc32OfTheElement)
{
    EXPECT_EQ(TNovitusDevice::Crc("123456789"), "CBF43926");
    EXPECT_EQ(TNovitusDevice::Frame("<dle/>"), QByteArray(R"(<packet crc="4259D34E"><dle/></packet>)"));
    EXPECT_EQ(TNovitusDevice::Frame("<enq/>"), QByteArray(R"(<packet crc="CE1F39D9"><enq/></packet>)"));
}

TEST(NovitusDevice, AnswersKnownPacketsAndRefusesWrongSumsOverTcpAndPty)
{
    TSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--protocol"), QStringLiteral("novitus")}));
    for (int endpoint : {0, 1}) {
        SCOPED_TRACE(endpoint == 0 ? "tcp" : "pty");
        TLinkClient link = endpoint == 0 ? TLinkClient::Tcp(sim.TcpPort) : TLinkClient::Pty(sim.PtyLink);
        ASSERT_TRUE(link.IsOpen());
        EXPECT_EQ(Ask(link, R"(<packet crc="4259D34E"><dle/></packet>)"),
                  QByteArray(R"(<packet crc="9FF7A380"><dle online="yes" paper="yes" transaction="no"/></packet>)"));
        // Bytes before the envelope are passed over.
        const QByteArray version
            = Ask(link, R"(xx<packet crc="7DB3289D"><info action="version" version="" date=""/></packet>)");
        EXPECT_TRUE(SoundEnvelope(version)) << version.constData();
        EXPECT_TRUE(version.contains(R"(<info action="version" version="NOVITUS SIM 1.00")")) << version.constData();
        const QByteArray rates = Ask(link, R"(<packet crc="B563EC10"><taxrates action="get" /></packet>)");
        EXPECT_TRUE(SoundEnvelope(rates)) << rates.constData();
        EXPECT_TRUE(rates.contains(R"(<taxrate name="A">23.00</taxrate>)")) << rates.constData();
        EXPECT_TRUE(rates.contains(R"(<taxrate name="F">free</taxrate>)")) << rates.constData();
        EXPECT_FALSE(rates.contains(R"(name="E")")) << rates.constData();
        // A wrong sum: error 2 at once while errors are not silenced.
        EXPECT_EQ(Ask(link, R"(<packet crc="4259D34F"><dle/></packet>)"),
                  QByteArray(R"(<packet crc="40426181"><error value="2" /></packet>)"));
    }
}

TEST(NovitusDevice, SilencedErrorsWaitForTheErrorQuery)
{
    TSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--protocol"), QStringLiteral("novitus")}));
    TLinkClient link = TLinkClient::Pty(sim.PtyLink);
    ASSERT_TRUE(link.IsOpen());
    EXPECT_EQ(Ask(link, R"(<packet crc="007F36E8"><error action="set" value="silent" /></packet>)", 300), QByteArray());
    EXPECT_EQ(Ask(link, R"(<packet crc="4259D34F"><dle/></packet>)", 300), QByteArray());
    const QByteArray errorQuery = R"(<packet crc="41DBCF36"><error action="get" value="" /></packet>)";
    EXPECT_EQ(Ask(link, errorQuery), QByteArray(R"(<packet crc="4EF48754"><error action="get" value="2" /></packet>)"));
    // The query leaves the code; the next command clears it.
    EXPECT_EQ(Ask(link, errorQuery), QByteArray(R"(<packet crc="4EF48754"><error action="get" value="2" /></packet>)"));

    // A receipt: begin, one line, close; none of them is answered.
    EXPECT_EQ(Ask(link, R"(<packet crc="F178551E"><receipt action="begin" mode="online" /></packet>)", 300),
              QByteArray());
    EXPECT_EQ(Ask(link, R"(<packet crc="C6AA2868"><item name="Chleb" quantity="2.00" quantityunit="szt" ptu="B" )"
                        R"(price="3.50" action="sale"></item></packet>)", 300),
              QByteArray());
    EXPECT_EQ(Ask(link, errorQuery), QByteArray(R"(<packet crc="3434D434"><error action="get" value="0" /></packet>)"));
    EXPECT_EQ(Ask(link, R"(<packet crc="5E65292C"><receipt action="close" systemno="A1" total="7.00"></receipt></packet>)",
                  300),
              QByteArray());
    EXPECT_EQ(Ask(link, R"(<packet crc="40194434"><info action="lasttransaction"/></packet>)"),
              QByteArray(R"(<packet crc="F64E20C0"><info action="lasttransaction" type="receipt" number="1"/></packet>)"));
    const QString paper = sim.Paper();
    EXPECT_TRUE(paper.contains(u"PARAGON FISKALNY")) << paper.toStdString();
    EXPECT_TRUE(paper.contains(u"Nr systemowy: A1")) << paper.toStdString();
    EXPECT_TRUE(paper.contains(QRegularExpression(QStringLiteral("SUMA PLN +7\\.00")))) << paper.toStdString();

    // An injected failure of a line shows through the error query.
    EXPECT_TRUE(sim.Control(QStringLiteral("fail item 18 1")).startsWith(u"ok"));
    EXPECT_EQ(Ask(link, R"(<packet crc="F178551E"><receipt action="begin" mode="online" /></packet>)", 300),
              QByteArray());
    EXPECT_EQ(Ask(link, R"(<packet crc="C6AA2868"><item name="Chleb" quantity="2.00" quantityunit="szt" ptu="B" )"
                        R"(price="3.50" action="sale"></item></packet>)", 300),
              QByteArray());
    EXPECT_TRUE(Ask(link, errorQuery).contains(R"(<error action="get" value="18" />)"));
}

TEST(NovitusDevice, EitherCancellationEndsTheOpenDocument)
{
    TSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--protocol"), QStringLiteral("novitus")}));
    TLinkClient link = TLinkClient::Tcp(sim.TcpPort);
    const QByteArray state = R"(<packet crc="61F36ECA"><info action="transaction"/></packet>)";
    EXPECT_EQ(Ask(link, R"(<packet crc="DBEFC843"><invoice action="begin" number="FV1"><customer>Firma</customer></invoice></packet>)",
                  300),
              QByteArray());
    EXPECT_EQ(Ask(link, state), QByteArray(R"(<packet crc="1D566171"><info action="transaction" type="invoice"/></packet>)"));
    // A driver that lost track of the document asks to cancel a receipt.
    EXPECT_EQ(Ask(link, R"(<packet crc="4A3B5DA7"><receipt action="cancel"/></packet>)", 300), QByteArray());
    EXPECT_EQ(Ask(link, state), QByteArray(R"(<packet crc="56863D48"><info action="transaction" type="none"/></packet>)"));
}
