/*
 * Runs the simulator in its XML packet protocol and checks its answers byte for byte against
 * packets whose CRC-32 sums are written out in the tests. Ask sends a packet and reads up to the
 * closing packet tag. Tell sends a command that gets no answer and then reads the stored error
 * code through LastError and ErrorIn. SoundEnvelope works out an answer's sum again with zlib, and
 * LastPrintout takes the text after the last row of 40 equals signs in the paper file. Each test
 * starts its own simulator, and device state (an open document, the stored error code, the
 * programmed header) carries from packet to packet within a test, so the order of packets matters.
 */
#include "SimTestSupport.h"

#include "devices/novitus/NovitusPacket.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <zlib.h>

// Packets are written out with their CRC-32 sums, worked out from the
// protocol document, not by the code under test; the document's examples
// as the document prints them, in Windows-1250.

namespace {

// Every answer ends with this closing tag, so Ask hands it to Read to mark where an answer is
// complete.
const QByteArray End("</packet>");
// The fixed error query with its sum written out; it has a blank before "/>", while the device's
// answer has none, which is the form ErrorIn's pattern expects.
const QByteArray ErrorQuery = R"(<packet crc="41DBCF36"><error action="get" value="" /></packet>)";

// Sends one packet and returns what came up to the closing tag, or what came before TimeoutMs ran
// out (5 s by default); tests compare the result with an expected answer.
QByteArray Ask(TLinkClient &Link, const QByteArray &Packet, int TimeoutMs = 5000)
{
    Link.Send(Packet);
    return Link.Read(TimeoutMs, End).Bytes;
}

// The code in the answer to the error query; -1 when the first packet that
// comes is anything else.
int ErrorIn(const QByteArray &Answer)
{
    // Anchored at both ends, so an answer with extra bytes, another element or no sum gives no
    // match and -1; read as Latin-1 so each byte becomes one character.
    static const QRegularExpression value(QStringLiteral("^<packet crc=\"[0-9A-F]{8}\"><error action=\"get\" value=\"(\\d+)\"/></packet>$"));
    const auto m = value.match(QString::fromLatin1(Answer));
    // The capture holds digits only, so value="18" gives 18.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

int LastError(TLinkClient &Link)
{
    // Because the query leaves the stored code as it is, two calls in a row give the same number,
    // as StatusQueryLeavesTheLastError relies on.
    return ErrorIn(Ask(Link, ErrorQuery));
}

// A command that is not answered, followed by the error query: the first
// answer is the query's, and its code is returned (-1 when the command
// answered something).
int Tell(TLinkClient &Link, const QByteArray &Packet)
{
    // Nothing is read between the command and the query: if the command did answer, that answer
    // would come first, fail ErrorIn's pattern and give -1, so each use also shows that the
    // command stayed silent.
    Link.Send(Packet);
    return LastError(Link);
}

// An answer's envelope carries the CRC-32 of what stands inside it.
bool SoundEnvelope(const QByteArray &Answer)
{
    // DotMatchesEverythingOption lets the inner part span line breaks; the greedy (.*) runs to the
    // last closing tag.
    static const QRegularExpression shape(QStringLiteral("^<packet crc=\"([0-9A-F]{8})\">(.*)</packet>$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const auto m = shape.match(QString::fromLatin1(Answer));
    if (!m.hasMatch())
        return false;
    // Latin-1 maps each byte to one character and back, so inner holds exactly the bytes that came
    // over the link, Windows-1250 letters included.
    const QByteArray inner = m.captured(2).toLatin1();
    // zlib's crc32 started from 0 is plain CRC-32, the same sum NovitusPacket::Crc must give in
    // the first test.
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(inner.constData()), uInt(inner.size()));
    // The pattern allows only upper-case hex, so a lower-case sum in an answer already fails at
    // the match; eight digits always fit the unsigned int read here.
    return m.captured(1).toUInt(nullptr, 16) == crc;
}

// The last printout on the paper.
QString LastPrintout(const QString &Paper)
{
    // SkipEmptyParts drops the empty piece that a separator at the very start or end would leave.
    const QStringList printouts = Paper.split(QString(40, u'='), Qt::SkipEmptyParts);
    // Walking back from the end skips pieces of only blanks or line breaks, such as what follows
    // the final separator, so the newest real printout is taken.
    for (qsizetype i = printouts.size() - 1; i >= 0; --i)
        if (!printouts[i].trimmed().isEmpty())
            return printouts[i];
    // A blank paper gives an empty string, which none of the printout patterns used here can
    // match.
    return {};
}

// One example packet of the document: the answer it gets (none for a
// command, a pattern where the answer holds the time), the error code the
// error query then reports, and what the last printout shows.
struct TExample {
    // Sent as it stands; its crc attribute is fixed in the text, so changing a packet means
    // working out its sum again.
    QByteArray Packet;
    // Empty for a command that gets no answer; the loop then sends the packet with Tell instead of
    // Ask.
    QByteArray Answer;
    // When true, Answer is a regular expression matched over the whole answer, with dot matching
    // line breaks, for answers that carry the date or counters.
    bool Pattern;
    // The code the error query must report right after the packet; answered packets are followed
    // by a separate query.
    int Error;
    // A regular expression looked for in the last printout; empty means the paper is not checked
    // for this row.
    QString Printout;
};

} // namespace

TEST(NovitusDevice, CheckSumIsCrc32OfWhatStandsInsideThePacket)
{
    // "123456789" is the usual CRC-32 check string, so this fixes the polynomial and bit order;
    // Crc gives eight upper-case hex digits.
    EXPECT_EQ(NovitusPacket::Crc("123456789"), "CBF43926");
    // The sums of the two bare status packets, which later tests send with exactly these values.
    EXPECT_EQ(NovitusPacket::Crc("<dle/>"), "4259D34E");
    EXPECT_EQ(NovitusPacket::Crc("<enq/>"), "CE1F39D9");
    // The document's own example, line ends and blanks included, in lower case.
    EXPECT_EQ(NovitusPacket::Crc("\r\n  <info action=\"transaction\"/>\r\n"), "BB1E3EC8");

    TSimProcess sim;
    // With the --protocol flag the simulator speaks the XML packets; the tests in LinkTest start
    // it without the flag and use framed commands.
    ASSERT_TRUE(sim.Start({QStringLiteral("--protocol"), QStringLiteral("novitus")}));
    TLinkClient link = TLinkClient::Tcp(sim.TcpPort);
    // The sum is written in lower case and still accepted, and it covers the CR LF and blanks
    // around the element; the answer's own sum is upper case.
    EXPECT_EQ(Ask(link, "<packet crc=\"bb1e3ec8\">\r\n  <info action=\"transaction\"/>\r\n</packet>"),
              QByteArray(R"(<packet crc="56863D48"><info action="transaction" type="none"/></packet>)"));
    // A wrong sum: not carried out, not answered; error 2 waits for the query.
    EXPECT_EQ(Tell(link, "<packet crc=\"bb1e3ec9\">\r\n  <info action=\"transaction\"/>\r\n</packet>"), 2);
}

TEST(NovitusDevice, AnswersKnownPacketsAndRefusesWrongSumsOverTcpAndPty)
{
    TSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--protocol"), QStringLiteral("novitus")}));
    // One simulator serves both endpoints in turn, so the second pass runs after the wrong-sum
    // error that the first pass leaves.
    for (int endpoint : {0, 1}) {
        SCOPED_TRACE(endpoint == 0 ? "tcp" : "pty");
        TLinkClient link = endpoint == 0 ? TLinkClient::Tcp(sim.TcpPort) : TLinkClient::Pty(sim.PtyLink);
        ASSERT_TRUE(link.IsOpen());
        // The dle answer is compared whole, its sum included.
        EXPECT_EQ(Ask(link, R"(<packet crc="4259D34E"><dle/></packet>)"),
                  QByteArray(R"(<packet crc="4E8220B2"><dle online="yes" papererror="no" printererror="no"/></packet>)"));
        // Bytes before the envelope are passed over.
        const QByteArray version
            = Ask(link, R"(xx<packet crc="7DB3289D"><info action="version" version="" date=""/></packet>)");
        // The version answer is checked in two parts: the sum of its envelope, and the version
        // attribute at the start of the element.
        EXPECT_TRUE(SoundEnvelope(version)) << version.constData();
        EXPECT_TRUE(version.contains(R"(<info action="version" version="NOVITUS SIM 1.00")")) << version.constData();
        // The rates answer has sums and layout checked by SoundEnvelope, and its content by the
        // contains checks below.
        const QByteArray rates = Ask(link, R"(<packet crc="B563EC10"><taxrates action="get" /></packet>)");
        EXPECT_TRUE(SoundEnvelope(rates)) << rates.constData();
        EXPECT_TRUE(rates.contains(R"(<ptu name="A">23%</ptu>)")) << rates.constData();
        EXPECT_TRUE(rates.contains(R"(<ptu name="F">free</ptu>)")) << rates.constData();
        // E is left out, which is why an item under rate E is refused in
        // StatusQueryLeavesTheLastError.
        EXPECT_FALSE(rates.contains(R"(name="E")")) << rates.constData();
        // A wrong sum: nothing carried out or sent; error 2 for the query.
        EXPECT_EQ(Tell(link, R"(<packet crc="4259D34F"><dle/></packet>)"), 2);
    }
}

TEST(NovitusDevice, SilencedErrorsWaitForTheErrorQuery)
{
    TSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--protocol"), QStringLiteral("novitus")}));
    TLinkClient link = TLinkClient::Pty(sim.PtyLink);
    ASSERT_TRUE(link.IsOpen());
    // The mode switch is itself a command with no answer, and the query after it reports 0.
    EXPECT_EQ(Tell(link, R"(<packet crc="007F36E8"><error action="set" value="silent" /></packet>)"), 0);
    // In this mode a wrong sum still sends nothing and leaves 2 for the query.
    EXPECT_EQ(Tell(link, R"(<packet crc="4259D34F"><dle/></packet>)"), 2);
    // Compared whole: value 2, with a sum that differs from the one on the value="0" answer below.
    EXPECT_EQ(Ask(link, ErrorQuery), QByteArray(R"(<packet crc="12464CC7"><error action="get" value="2"/></packet>)"));
    // The query leaves the code; the next command clears it.
    EXPECT_EQ(Ask(link, ErrorQuery), QByteArray(R"(<packet crc="12464CC7"><error action="get" value="2"/></packet>)"));

    // A receipt: begin, one line, close; none of them is answered.
    EXPECT_EQ(Tell(link, R"(<packet crc="F178551E"><receipt action="begin" mode="online" /></packet>)"), 0);
    // The begin just before this reported 0, so the 2 kept through two queries was cleared by the
    // next ordinary command; this line sells 2.00 at 3.50 under rate B.
    EXPECT_EQ(Tell(link, R"(<packet crc="C6AA2868"><item name="Chleb" quantity="2.00" quantityunit="szt" ptu="B" )"
                         R"(price="3.50" action="sale"></item></packet>)"), 0);
    // A query on its own between commands, compared whole with value 0.
    EXPECT_EQ(Ask(link, ErrorQuery), QByteArray(R"(<packet crc="B84F844C"><error action="get" value="0"/></packet>)"));
    // The close states total 7.00, which is 2.00 × 3.50 and the sum the paper must show.
    EXPECT_EQ(Tell(link, R"(<packet crc="5E65292C"><receipt action="close" systemno="A1" total="7.00"></receipt></packet>)"), 0);
    // lasttransaction reports the receipt just closed, as number 1 because it is the first receipt
    // this simulator closed.
    const QByteArray last = Ask(link, R"(<packet crc="40194434"><info action="lasttransaction"/></packet>)");
    EXPECT_TRUE(SoundEnvelope(last)) << last.constData();
    EXPECT_TRUE(last.contains(R"( type="receipt" state="close" number="1" )")) << last.constData();
    const QString paper = sim.Paper();
    EXPECT_TRUE(paper.contains(u"PARAGON FISKALNY")) << paper.toStdString();
    // The system number printed is the systemno given in the close packet.
    EXPECT_TRUE(paper.contains(u"Nr systemowy: A1")) << paper.toStdString();
    EXPECT_TRUE(paper.contains(QRegularExpression(QStringLiteral("SUMA PLN +7\\.00")))) << paper.toStdString();

    // An injected failure of a line shows through the error query.
    EXPECT_TRUE(sim.Control(QStringLiteral("fail item 18 1")).startsWith(u"ok"));
    // The control channel now fails item packets with 18; the begin is not an item and still
    // reports 0.
    EXPECT_EQ(Tell(link, R"(<packet crc="F178551E"><receipt action="begin" mode="online" /></packet>)"), 0);
    // The same item packet that reported 0 above now reports the injected 18 through the query.
    EXPECT_EQ(Tell(link, R"(<packet crc="C6AA2868"><item name="Chleb" quantity="2.00" quantityunit="szt" ptu="B" )"
                         R"(price="3.50" action="sale"></item></packet>)"), 18);
}

TEST(NovitusDevice, EitherCancellationEndsTheOpenDocument)
{
    TSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--protocol"), QStringLiteral("novitus")}));
    TLinkClient link = TLinkClient::Tcp(sim.TcpPort);
    // Answered with the kind of document that is open, so the same packet is used before and after
    // the cancel.
    const QByteArray state = R"(<packet crc="61F36ECA"><info action="transaction"/></packet>)";
    // Invoice begin gets no answer; the customer element sits inside the begin element.
    EXPECT_EQ(Tell(link, R"(<packet crc="DBEFC843"><invoice action="begin" number="FV1"><customer>Firma</customer></invoice></packet>)"), 0);
    // Only the type attribute is looked at while the invoice is open.
    EXPECT_TRUE(Ask(link, state).contains(R"( type="invoice">)"));
    // A driver that lost track of the document asks to cancel a receipt.
    EXPECT_EQ(Tell(link, R"(<packet crc="4A3B5DA7"><receipt action="cancel"/></packet>)"), 0);
    // After the receipt cancel, the answer is byte for byte the one for no open document, the same
    // packet the first test got from a fresh simulator.
    EXPECT_EQ(Ask(link, state), QByteArray(R"(<packet crc="56863D48"><info action="transaction" type="none"/></packet>)"));
}

// Every example packet of the document for the commands the device serves,
// in one run.
TEST(NovitusDevice, DocumentExamplesAreAnsweredAsDocumented)
{
    TSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--protocol"), QStringLiteral("novitus")}));
    TLinkClient link = TLinkClient::Tcp(sim.TcpPort);
    // Every row goes over this one link to one device, in table order; state carries across rows,
    // so the receipt begun in one row is filled by the rows after it and ended by the cancel row,
    // and the invoice begun later is ended by the invoice cancel row.
    ASSERT_TRUE(link.IsOpen());
    // 69.1.1 sends a discount after the receipt it closed: no receipt is
    // open then (21), the receipt itself is printed.
    const TExample examples[] = {
        {"<packet crc=\"A192F8D1\">\n     <dle/>\n    </packet>",
         "<packet crc=\"4E8220B2\"><dle online=\"yes\" papererror=\"no\" printererror=\"no\"/></packet>", false, 0, {}},
        {"<packet crc=\"985784B8\">\n     <enq/>\n    </packet>",
         "<packet crc=\"EBE70668\"><enq fiscal=\"yes\" lastcommanderror=\"no\" intransaction=\"no\" lasttransactioncorrect=\"yes\"/></packet>", false, 0, {}},
        {"<packet crc=\"F9CC6D05\">\n     <info action=\"transaction\"></info>\n    </packet>",
         "<packet crc=\"56863D48\"><info action=\"transaction\" type=\"none\"/></packet>", false, 0, {}},
        {"<packet crc=\"783BB5F9\">\n     <receipt action=\"begin\" mode=\"online\" pharmaceutical=\"no\"></receipt>\n    </packet>",
         {}, false, 0, {}},
        {"<packet crc=\"0D80E2DD\">\n     <item name=\"nazwa\" quantity=\"2\" quantityunit=\"szt\" ptu=\"A\" price=\"1.23\" total=\"2.46\"\n      recipe=\"\" charge=\"\" plu=\"\" description=\"\" action=\"sale\">\n     </item>\n    </packet>",
         {}, false, 0, {}},
        {"<packet crc=\"33163016\">\n     <container action=\"sale\" price=\"1.00\" type=\"out\" quantity=\"1\"></container>\n    </packet>",
         {}, false, 0, {}},
        {"<packet crc=\"16FA707C\">\n      <payment type=\"cash\" action=\"add\" value=\"1.23\" rate=\"4.32345678\" mode=\"rest\"\n       name=\"EUR\">\n       </payment>\n    </packet>",
         {}, false, 0, {}},
        {"<packet crc=\"7B4BE51A\">\n     <receipt action=\"cancel\"></receipt>\n    </packet>",
         {}, false, 0, u"\\*\\*\\* ANULOWANY \\*\\*\\*"_qs},
        {"<packet crc=\"56759043\">\n     <invoice invoicetype=\"invoice\" action=\"begin\" number=\"120/2012\"nip=\"1234567890\"\n        description=\"both\" paymentname=\"got\xF3""wka\" paymentdate=\"18-06-2019\" recipient=\"\"\n        issuer=\"\" copies=\"255\" margins=\"yes\" signarea=\"yes\" customernameoptions=\"info\"\n        sellernameoptions=\"none\" paidlabel=\"zap\xB3""acono got\xF3""wk\xB9""\" selldate=\"18-06-2019\"\n        buyerlabel =\"buyer\" additionalinfo=\"informacje dodatkowe\" >\n    <customer>dane odbiorcy 1</customer>\n    <option id=\"1\"/>\n    <option id=\"2\"/>\n    <option id=\"11\"/>\n    </invoice>\n    </packet>",
         {}, false, 0, {}},
        {"<packet crc=\"0BD065E8\">\n     <invoice action=\"cancel\"></invoice>\n    </packet>",
         {}, false, 0, {}},
        {"<packet crc=\"AB8919DD\">\n<receipt action=\"begin\" mode=\"online\">\n</receipt>\n<item name=\"woda\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"100.00\"recipe=\"\" charge=\"\" plu=\"#\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"sok\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"150.00\"recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"cukier\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"50.00\"recipe=\"\" charge=\"\" plu=\"@\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"cukier\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"50.00\"recipe=\"\" charge=\"\" plu=\"@\"\ndescription=\"\" action=\"storno\"/>\n<item name=\"chleb\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"50.00\"recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\">\n<discount value=\"10%\" descid=\"2\" action=\"discount\"></discount></item>\n<item name=\"maslo\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"50.00\"recipe=\"\" charge=\"\" plu=\"#\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"jajka\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"50.00\"recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"piwo\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"50.00\"recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<discount value=\"10.00\" name=\"specjalny\" action=\"markup\"></discount>\n<item name=\"cukierki\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"50.00\"recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"paluszki\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"50.00\"recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"banany\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"50.00\"recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"orzechy\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"50.00\"recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<receipt action=\"close\" systemno=\"123\" checkout=\"1\" cashier=\"Jan Kowalski\" total=\"655.00\" />\n<discount value=\"39%\" descid=\"6\" action=\"discount\"></discount>\n</packet>",
         {}, false, 21, u"SUMA PLN +655\\.00\\n"_qs},
        {"<packet crc=\"63D84A4E\">\n<receipt action=\"begin\" mode=\"online\">\n</receipt>\n<item name=\"Chleb\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<receipt action=\"close\" systemno=\"\" checkout=\"02\" cashier=\"Adam Adam\" total=\"1.00\" />\n</packet>",
         {}, false, 0, u"SUMA PLN +1\\.00\\n"_qs},
        {"<packet crc=\"7D6C4295\">\n<receipt action=\"begin\" mode=\"online\">\n</receipt>\n<item name=\"Chleb\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<payment type=\"cash\" action=\"add\" value=\"10.00\" ></payment>\n<receipt action=\"close\" systemno=\"\" checkout=\"02\" cashier=\"Adam Adam\" total=\"1.00\" />\n</packet>",
         {}, false, 0, u"SUMA PLN +1\\.00\\n[^=]*Reszta +9\\.00"_qs},
        {"<packet crc=\"57610D19\">\n<receipt action=\"begin\" mode=\"online\">\n</receipt>\n<item name=\"Chleb\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<payment type=\"card\" action=\"add\" value=\"1.00\" name=\"VISA\"></payment>\n<receipt action=\"close\" systemno=\"\" checkout=\"02\" cashier=\"Adam Adam\" total=\"1.00\" />\n</packet>",
         {}, false, 0, u"SUMA PLN +1\\.00\\n"_qs},
        {"<packet crc=\"C8C37F13\">\n<receipt action=\"begin\" mode=\"online\">\n</receipt>\n<item name=\"Chleb\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<payment type=\"card\" action=\"add\" value=\"10.00\" name=\"VISA\"></payment>\n<receipt action=\"close\" systemno=\"\" checkout=\"02\" cashier=\"Adam Adam\" total=\"1.00\" />\n</packet>",
         {}, false, 0, u"SUMA PLN +1\\.00\\n[^=]*Reszta +9\\.00"_qs},
        {"<packet crc=\"4B3364C8\">\n<receipt action=\"begin\" mode=\"online\"></receipt>\n<item name=\"coca\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"10.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"pepsic\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"20.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"paluszki\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"30.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"kiwi\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"40.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"sok z kiwi\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"10.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"woda\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"20.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"woda mineralna\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"30.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"cukier\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"40.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"pieprz\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"10.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"papryka\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"20.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"chrzan\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"30.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"mandarynki\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"40.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<payment typ=\"card\" action=\"add\" value=\"20.00\" name=\"card\"></payment>\n<payment typ=\"cheque\" action=\"add\" value=\"30.00\" name=\"cheque\"></payment>\n<payment typ=\"credit\" action=\"add\" value=\"50.00\" name=\"credit\"></payment>\n<payment typ=\"mobile\" action=\"add\" value=\"100.00\" name=\"mobil\"></payment>\n<receipt action=\"close\" systemno=\"123456\" checkout=\"02\" cashier=\"Adam Adam\" total=\"300.00\" />\n</packet>",
         {}, false, 0, u"SUMA PLN +300\\.00\\n"_qs},
        {"<packet crc=\"20C71DB0\">\n<receipt action=\"begin\" mode=\"online\"></receipt>\n<item name=\"coca\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"10.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"pepsic\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"20.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"paluszki\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"30.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"kiwi\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"40.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"sok z kiwi\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"10.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"woda\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"20.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"woda mineralna\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"30.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"cukier\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"40.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"pieprz\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"10.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"papryka\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"20.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"chrzan\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"30.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"mandarynki\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"40.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<payment typ=\"card\" action=\"add\" value=\"20.00\" name=\"card\"></payment>\n<payment typ=\"cheque\" action=\"add\" value=\"30.00\" name=\"cheque\"></payment>\n<payment typ=\"credit\" action=\"add\" value=\"50.00\" name=\"credit\"></payment>\n<payment typ=\"mobile\" action=\"add\" value=\"100.00\" name=\"mobil\"></payment>\n<payment typ=\"card\" action=\"clear\" value=\"20.00\" name=\"card\"></payment>\n<payment typ=\"cheque\" action=\"clear\" value=\"30.00\" name=\"cheque\"></payment>\n<payment typ=\"credit\" action=\"clear\" value=\"50.00\" name=\"credit\"></payment>\n<receipt action=\"close\" systemno=\"123456\" checkout=\"02\" cashier=\"Adam Adam\" total=\"300.00\" />\n</packet>",
         {}, false, 0, u"SUMA PLN +300\\.00\\n[^=]*Got.wka +200\\.00"_qs},
        {"<packet crc=\"2055179F\">\n<receipt action=\"begin\" mode=\"online\">\n</receipt>\n<item name=\"Woda\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"11.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\">\n<discount value=\"10.00\" name=\"specjalny\" descid=\"1\" action=\"discount\"/></item>\n<item name=\"Woda gazowana\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"5.00\"recipe=\"\"\ncharge=\"\" plu=\"\" description=\"\" action=\"sale\"/>\n<receipt action=\"close\" systemno=\"123456\" checkout=\"02\" cashier=\"Adam Adam\" total=\"6.00\">\n</receipt></packet>",
         {}, false, 0, u"SUMA PLN +6\\.00\\n"_qs},
        {"<packet crc=\"6674DB2B\">\n<receipt action=\"begin\" mode=\"online\">\n</receipt>\n<item name=\"Woda\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"11.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\">\n<discount value=\"10%\" name=\"specjalny\" descid=\"1\" action=\"markup\"/></item>\n<item name=\"Woda gazowana\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"5.00\"recipe=\"\"\ncharge=\"\" plu=\"\" description=\"\" action=\"sale\"/>\n<receipt action=\"close\" systemno=\"123456\" checkout=\"02\" cashier=\"Adam Adam\" total=\"17.10\">\n</receipt></packet>",
         {}, false, 0, u"SUMA PLN +17\\.10\\n"_qs},
        {"<packet crc=\"A580897A\">\n<receipt action=\"begin\" mode=\"online\">\n</receipt>\n<item name=\"Woda\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"11.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"></item>\n<item name=\"Woda gazowana\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"5.00\"recipe=\"\"\ncharge=\"\" plu=\"\" description=\"\" action=\"sale\"/>\n<receipt action=\"close\" systemno=\"123456\" checkout=\"02\" cashier=\"Adam Adam\" total=\"16.00\">\n<discount value=\"20%\" name=\"specjalny\" descid=\"1\" action=\"discount\"/>\n</receipt></packet>",
         {}, false, 0, u"SUMA PLN +12\\.80\\n"_qs},
        {"<packet crc=\"DD15ED42\">\n<receipt action=\"begin\" mode=\"online\">\n</receipt>\n<item name=\"Woda\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"11.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"></item>\n<item name=\"Woda gazowana\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"5.00\"recipe=\"\"\ncharge=\"\" plu=\"\" description=\"\" action=\"sale\"/>\n<receipt action=\"close\" systemno=\"123456\" checkout=\"02\" cashier=\"Adam Adam\" total=\"16.00\">\n<discount value=\"5.00\" name=\"specjalny\" descid=\"1\" action=\"markup\"/>\n</receipt></packet>",
         {}, false, 0, u"SUMA PLN +21\\.00\\n"_qs},
        {"<packet crc=\"31AA3479\">\n<receipt action=\"begin\" mode=\"online\">\n</receipt>\n<item name=\"Woda\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"11.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\">\n<discount value=\"10.00\" name=\"specjalny\" descid=\"1\" action=\"discount\"/></item>\n<discount value=\"10%\" name=\"\" descid=\"\" action=\"discount\"/>\n<item name=\"Woda\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"11.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\">\n<discount value=\"10%\" name=\"specjalny\" descid=\"1\" action=\"discount\"/></item>\n<discount value=\"1.80\" name=\"specjalny\" descid=\"1\" action=\"discount\"/>\n<receipt action=\"close\" systemno=\"123456\" checkout=\"02\" cashier=\"Adam Adam\" total=\"9.00\">\n<discount value=\"10%\" name=\"specjalny\" descid=\"1\" action=\"discount\"/>\n</receipt></packet>",
         {}, false, 0, u"SUMA PLN +8\\.10\\n"_qs},
        {"<packet crc=\"B2BA9A57\">\n<receipt action=\"begin\" mode=\"online\"></receipt>\n<item name=\"coca cola\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"10.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"pepsi\" quantity=\"1\" quantityunit=\"\" ptu=\"B\" price=\"20.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"paluszki\" quantity=\"1\" quantityunit=\"\" ptu=\"C\" price=\"30.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"kiwi\" quantity=\"1\" quantityunit=\"\" ptu=\"D\" price=\"40.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"sok z kiwi\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"10.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"woda\" quantity=\"1\" quantityunit=\"\" ptu=\"B\" price=\"20.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"woda mineralna\" quantity=\"1\" quantityunit=\"\" ptu=\"C\" price=\"30.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"cukier\" quantity=\"1\" quantityunit=\"\" ptu=\"D\" price=\"40.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"pieprz\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"10.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"papryka\" quantity=\"1\" quantityunit=\"\" ptu=\"B\" price=\"20.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"chrzan\" quantity=\"1\" quantityunit=\"\" ptu=\"C\" price=\"30.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"mandarynki\" quantity=\"1\" quantityunit=\"\" ptu=\"D\" price=\"40.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<discount value=\"20%\" name=\"specjalny\" discid=\"1\" ptu=\"A\" action=\"discount\"></discount>\n<payment type=\"cash\" action=\"dodaj\" value=\"300.00\"></payment>\n<receipt action=\"close\" systemno=\"123456\" checkout=\"02\" cashier=\"Adam Adam\"\ntotal=\"294.00\"></receipt>\n</packet>",
         {}, false, 0, u"SUMA PLN +294\\.00\\n"_qs},
        {"<packet crc=\"6FC5B658\">\n<receipt action=\"begin\" mode=\"online\"></receipt>\n<item name=\"coca cola\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"10.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"pepsi\" quantity=\"1\" quantityunit=\"\" ptu=\"B\" price=\"20.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"paluszki\" quantity=\"1\" quantityunit=\"\" ptu=\"C\" price=\"30.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"kiwi\" quantity=\"1\" quantityunit=\"\" ptu=\"D\" price=\"40.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"sok z kiwi\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"10.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"woda\" quantity=\"1\" quantityunit=\"\" ptu=\"B\" price=\"20.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"woda mineralna\" quantity=\"1\" quantityunit=\"\" ptu=\"C\" price=\"30.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"cukier\" quantity=\"1\" quantityunit=\"\" ptu=\"D\" price=\"40.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"pieprz\" quantity=\"1\" quantityunit=\"\" ptu=\"A\" price=\"10.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"papryka\" quantity=\"1\" quantityunit=\"\" ptu=\"B\" price=\"20.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"chrzan\" quantity=\"1\" quantityunit=\"\" ptu=\"C\" price=\"30.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"mandarynki\" quantity=\"1\" quantityunit=\"\" ptu=\"D\" price=\"40.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<discount value=\"10.00\" name=\"specjalny\" discid=\"1\" ptu=\"C\" action=\"markup\"></discount>\n<payment type=\"cash\" action=\"dodaj\" value=\"340.00\"></payment>\n<receipt action=\"close\" systemno=\"123456\" checkout=\"02\" cashier=\"Adam Adam\"\ntotal=\"310.00\"></receipt>\n</packet>",
         {}, false, 0, u"SUMA PLN +310\\.00\\n"_qs},
        {"<packet crc=\"2BEF8961\">\n<receipt action=\"begin\" mode=\"online\"></receipt>\n<item name=\"Woda gazowana\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"5.00\" recipe=\"\"\ncharge=\"\" plu=\"\" description=\"\" action=\"sale\"/>\n<container action=\"sale\" price=\"0.40\" type=\"out\" quantity=\"2\"></container>\n<receipt action=\"close\" systemno=\"123456\" checkout=\"02\" cashier=\"Adam Adam\" total=\"5.00\" />\n</packet>",
         {}, false, 0, u"SUMA PLN +5\\.00\\n"_qs},
        {"<packet crc=\"501FF41A\">\n<receipt action=\"begin\" mode=\"online\"></receipt>\n<item name=\"Woda gazowana\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"5.00\" recipe=\"\"\ncharge=\"\" plu=\"\" description=\"\" action=\"sale\"/>\n<container action=\"storno\" price=\"0.40\" type=\"out\" quantity=\"2\"></container>\n<receipt action=\"close\" systemno=\"123456\" checkout=\"02\" cashier=\"Adam Adam\" total=\"5.00\" />\n</packet>",
         {}, false, 0, u"SUMA PLN +5\\.00\\n"_qs},
        {"<packet crc=\"E8074DE5\">\n<receipt action=\"begin\" mode=\"online\"></receipt>\n<item name=\"Woda gazowana\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"5.00\" recipe=\"\"\ncharge=\"\" plu=\"\" description=\"\" action=\"sale\"/>\n<container action=\"sale\" price=\"0.35\" type=\"in\" quantity=\"2\"></container>\n<container action=\"sale\" price=\"0.10\" type=\"out\" quantity=\"8\"></container>\n<container action=\"sale\" price=\"0.40\" type=\"out\" quantity=\"2\"></container>\n<payment type=\"cash\" action=\"add\" value=\"5.00\"/>\n<receipt action=\"close\" systemno=\"123456\" checkout=\"02\" cashier=\"Adam Adam\" total=\"5.00\" />\n</packet>",
         {}, false, 0, u"SUMA PLN +5\\.00\\n"_qs},
        {"<packet crc=\"C31E9E51\">\n<receipt action=\"begin\" mode=\"online\"></receipt>\n<item name=\"Chleb\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<receipt action=\"cancel\" />\n</packet>",
         {}, false, 0, u"\\*\\*\\* ANULOWANY \\*\\*\\*"_qs},
        {"<packet crc=\"26596AD0\">\n<receipt action=\"begin\" mode=\"online\"></receipt>\n<item name=\"Sok\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"Piwo\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"2.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"Sok\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"storno\"/>\n<receipt action=\"close\" systemno=\"123456\" checkout=\"02\" cashier=\"Adam Adam\" total=\"2.00\"\n/></packet>",
         {}, false, 0, u"SUMA PLN +2\\.00\\n"_qs},
        {"<packet crc=\"6E3E9061\">\n<receipt action=\"begin\" mode=\"online\"></receipt>\n<item name=\"Sok2\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"90.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"Mango\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"50.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<discount value=\"10%\" name=\"specjalny\" discid=\"1\" action=\"discount\"/>\n<item name=\"Sok2\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"90.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"storno\"/>\n<receipt action=\"close\" systemno=\"123456\" checkout=\"02\" cashier=\"Adam Adam\" total=\"36.00\"\n/></packet>",
         {}, false, 0, u"SUMA PLN +36\\.00\\n"_qs},
        {"<packet crc=\"9CEAFF36\">\n<receipt action=\"begin\" mode=\"online\"></receipt>\n<item name=\"Chleb\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<receipt action=\"close\" systemno=\"123456\" checkout=\"02\" cashier=\"Adam Adam\" total=\"1.00\">\n<additional type=\"definition\">\n<line>linia 1</line>\n<line>linia 2</line>\n<line>@linia3</line>\n</additional>\n</receipt></packet>",
         {}, false, 0, u"SUMA PLN +1\\.00\\n[^=]*@linia3"_qs},
        {"<packet crc=\"1C478F0D\">\n<receipt action=\"begin\" mode=\"online\"></receipt>\n<item name=\"Chleb\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<receipt action=\"close\" systemno=\"123456\" checkout=\"02\" cashier=\"Adam Adam\" total=\"1.00\">\n<additional type=\"definition\">\n<line>linia 1</line>\n<line>linia 2</line>\n<line>linia3</line>\n</additional>\n<additional type=\"line\" id=\"1\" value=\"567\"/>\n<additional type=\"line\" id=\"2\" value=\"602\"/>\n<additional type=\"line\" id=\"3\" value=\"777\"/>\n<additional type=\"line\" id=\"4\" value=\"Kowalski\"/>\n<additional type=\"line\" id=\"5\" value=\"ABCD\"/>\n<additional type=\"line\" id=\"6\" value=\"987\"/>\n<additional type=\"line\" id=\"7\" value=\"28.09.2020\"/>\n<additional type=\"line\" id=\"8\" value=\"75757\"/>\n<additional type=\"line\" id=\"9\" value=\"NKASJERa\"/>\n<additional type=\"line\" id=\"10\" value=\"100.50\"/>\n<additional type=\"line\" id=\"11\" value=\"PLN\"/>\n<additional type=\"line\" id=\"12\" value=\"4.000000\"/>\n<additional type=\"line\" id=\"13\" value=\"54545\"/>\n<additional type=\"line\" id=\"14\" value=\"56\"/>\n<additional type=\"line\" id=\"15\" value=\"nazw pracownik\"/>\n<additional type=\"line\" id=\"16\" value=\"56733\"/>\n<additional type=\"line\" id=\"17\" value=\"8002\"/>\n<additional type=\"line\" id=\"18\" value=\"7002\"/>\n<additional type=\"line\" id=\"19\" value=\"5676\"/>\n</receipt></packet>",
         {}, false, 0, u"SUMA PLN +1\\.00\\n"_qs},
        {"<packet crc=\"D9EEB91C\">\n<invoice action=\"begin\" number=\"120/2012\" nip=\"1234567890\" description=\"both\"\npaymentname=\"got\xF3""wka\"\npaymentdate=\"10-10-2013\" recipient=\"\" issuer=\"\" copies=\"0\" margins=\"no\"\ncustomernameoptions=\"info\" sellernameoptions=\"none\" signarea=\"yes\" paidlabel=\"\" selldate=\"10-10-\n2013\">\n<customer>dane odbiorcy 1</customer>\n<option id=\"1\"/>\n<option id=\"2\"/>\n<option id=\"11\"/>\n</invoice>\n<item name=\"Sok owocowy\" quantity=\"2\" quantityunit=\"szt\" ptu=\"A\" price=\"2.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<invoice action=\"close\" total=\"4.00\" numer_systemowy=\"123\" checkout=\"02\" cashier=\"Adam Adam\"\nbuyer=\"jan jan\" />\n</packet>",
         {}, false, 0, u"SUMA PLN +4\\.00\\n"_qs},
        {"<packet crc=\"113BF192\">\n<invoice action=\"begin\" number=\"120/2012\" nip=\"1234567890\" description=\"both\"\npaymentname=\"got\xF3""wka\"\npaymentdate=\"10-10-2013\" recipient=\"\" issuer=\"\" copies=\"255\" margins=\"no\"\ncustomernameoptions=\"info\" sellernameoptions=\"none\" signarea=\"yes\" paidlabel=\"\" selldate=\"10-10-\n2013\">\n<customer>dane odbiorcy 1</customer>\n<option id=\"1\"/>\n<option id=\"2\"/>\n<option id=\"11\"/>\n</invoice>\n<item name=\"Sok owocowy\" quantity=\"2\" quantityunit=\"szt\" ptu=\"A\" price=\"2.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"piwo bezalk\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"woda mineralna gazowana\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\"\nrecipe=\"\" charge=\"\" plu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"delicje\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"olowek\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"dlugopis\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"herbata w torebkach\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\"\ncharge=\"\" plu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"herbata czarna\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"herbata zielona\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"maslo\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"paluszki\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"jablko\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<invoice action=\"close\" total=\"15.00\" numer_systemowy=\"123\" checkout=\"02\" cashier=\"Adam Adam\"\nbuyer=\"jan jan\" />\n</packet>",
         {}, false, 0, u"SUMA PLN +15\\.00\\n"_qs},
        {"<packet crc=\"2F37AB9C\">\n<invoice action=\"begin\" number=\"120/2012\" nip=\"1234567890\" description=\"both\"\npaymentname=\"got\xF3""wka\"\npaymentdate=\"10-10-2013\" recipient=\"\" issuer=\"\" copies=\"255\" margins=\"no\"\ncustomernameoptions=\"info\" sellernameoptions=\"none\" signarea=\"yes\" paidlabel=\"\" selldate=\"10-10-\n2013\">\n<customer>dane odbiorcy 1</customer>\n<option id=\"1\"/>\n<option id=\"2\"/>\n<option id=\"11\"/>\n</invoice>\n<item name=\"Sok owocowy\" quantity=\"2\" quantityunit=\"szt\" ptu=\"A\" price=\"2.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"piwo bezalk\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"woda mineralna gazowana\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\"\nrecipe=\"\" charge=\"\" plu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"delicje\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"olowek\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"dlugopis\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"herbata w torebkach\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\"\ncharge=\"\" plu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"herbata czarna\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"herbata zielona\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"maslo\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"paluszki\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"jablko\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<invoice action=\"close\" total=\"15.00\" numer_systemowy=\"123\" checkout=\"02\" cashier=\"Adam Adam\"\nbuyer=\"jan jan\">\n<discount value=\"10%\" name=\"SPECJALNY\" diecid=\"1\" action=\"discount\"/></invoice>\n</packet>",
         {}, false, 0, u"SUMA PLN +13\\.50\\n"_qs},
        {"<packet crc=\"BA0D8262\">\n<invoice action=\"begin\" number=\"120/2012\" nip=\"1234567890\" description=\"both\"\npaymentname=\"got\xF3""wka\"\npaymentdate=\"10-10-2013\" recipient=\"\" issuer=\"\" copies=\"255\" margins=\"no\"\ncustomernameoptions=\"info\" sellernameoptions=\"none\" signarea=\"yes\" paidlabel=\"\" selldate=\"10-10-\n2013\">\n<customer>dane odbiorcy 1</customer>\n<option id=\"1\"/>\n<option id=\"2\"/>\n<option id=\"11\"/>\n</invoice>\n<item name=\"Sok owocowy\" quantity=\"2\" quantityunit=\"szt\" ptu=\"A\" price=\"2.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"piwo bezalk\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"woda mineralna gazowana\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\"\nrecipe=\"\" charge=\"\" plu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"delicje\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"olowek\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\">\n<discount value=\"10.00\" name=\"SPECJALNY\" discid=\"1\" action=\"markup\"/></item>\n<item name=\"dlugopis\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"herbata w torebkach\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\"\ncharge=\"\" plu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"herbata czarna\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"herbata zielona\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"maslo\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"paluszki\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"jablko\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<invoice action=\"close\" total=\"25.00\" numer_systemowy=\"123\" checkout=\"02\" cashier=\"Adam Adam\"\nbuyer=\"jan jan\"/>\n</packet>",
         {}, false, 0, u"SUMA PLN +25\\.00\\n"_qs},
        {"<packet crc=\"877C55EB\">\n<invoice action=\"begin\" number=\"120/2012\" nip=\"1234567890\" description=\"both\"\npaymentname=\"got\xF3""wka\"\npaymentdate=\"10-10-2013\" recipient=\"\" issuer=\"\" copies=\"255\" margins=\"no\"\ncustomernameoptions=\"info\" sellernameoptions=\"none\" signarea=\"yes\" paidlabel=\"\" selldate=\"10-10-\n2013\">\n<customer>dane odbiorcy 1</customer>\n<option id=\"1\"/>\n<option id=\"2\"/>\n<option id=\"11\"/>\n</invoice>\n<item name=\"Sok owocowy\" quantity=\"2\" quantityunit=\"szt\" ptu=\"A\" price=\"2.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"piwo bezalk\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"woda mineralna gazowana\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\"\nrecipe=\"\" charge=\"\" plu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"delicje\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"olowek\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<discount value=\"5.00\" name=\"SPECJALNY\" discid=\"1\" action=\"discount\"/>\n<item name=\"dlugopis\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"herbata w torebkach\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\"\ncharge=\"\" plu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"herbata czarna\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"herbata zielona\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<item name=\"maslo\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"paluszki\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<item name=\"jablko\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"1.00\" recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<invoice action=\"close\" total=\"10.00\" numer_systemowy=\"123\" checkout=\"02\" cashier=\"Adam Adam\"\nbuyer=\"jan jan\"/>\n</packet>",
         {}, false, 0, u"SUMA PLN +10\\.00\\n"_qs},
        {"<packet crc=\"F92BFE76\">\n<invoice action=\"begin\" number=\"120/2012\" nip=\"1234567890\" description=\"both\"\npaymentname=\"got\xF3""wka\"\npaymentdate=\"10-10-2013\" recipient=\"\" issuer=\"\" copies=\"255\" margins=\"no\"\ncustomernameoptions=\"info\" sellernameoptions=\"none\" signarea=\"yes\" paidlabel=\"\" selldate=\"10-10-\n2013\">\n<customer>dane odbiorcy 1</customer>\n<option id=\"14\"/>\n</invoice>\n<item name=\"Towar 1\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"20.00\" recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<payment type=\"card\" name=\"VISA\" action=\"add\" value=\"5.00\"></payment>\n<payment type=\"cheque\" name=\"czek\" action=\"add\" value=\"5.00\"></payment>\n<payment type=\"credit\" name=\"kredyt\" action=\"add\" value=\"5.00\"></payment>\n<payment type=\"transfer\" name=\"przelew\" action=\"add\" value=\"5.00\"></payment>\n<invoice action=\"close\" total=\"20.00\" numer_systemowy=\"123\" checkout=\"1\" cashier=\"Adam Adam\"\nbuyer=\"jan jan\" />\n</packet>",
         {}, false, 0, u"SUMA PLN +20\\.00\\n"_qs},
        {"<packet crc=\"CD078310\">\n<invoice invoicetypee=\"invoice\" action=\"begin\" number=\"120/2012\"nip=\"1234567890\"\ndescription=\"both\" paymentname=\"got\xF3""wka\" paymentdate=\"18-06-2019\" recipient=\"\" issuer=\"\"\ncopies=\"255\" margins=\"yes\" signarea=\"yes\" customernameoptions=\"info\" sellernameoptions=\"none\"\npaidlabel=\"zap\xB3""acono got\xF3""wk\xB9""\" selldate=\"18-06-2019\" buyerlabel =\"buyer\" additionalinfo=\"informacje\ndodatkowe\" >\n<customer>dane odbiorcy 1</customer>\n<option id=\"10\"/>\n<option id=\"15\"/>\n<option id=\"19\"/>\n</invoice>\n<item name=\"Towar 1\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"10.00\"recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<invoice action=\"close\" total=\"10.00\" buyer=\"Ala\" systemno=\"123\" checkout=\"1\" cashier=\"Jan\nKowalski\">\n<additional type=\"definition\">\n<line>line 1</line>\n<line>line 2</line>\n<line>line 3</line>\n</additional>\n</invoice>\n</packet>",
         {}, false, 0, u"SUMA PLN +10\\.00\\n[^=]*line 3"_qs},
        {"<packet crc=\"F7856578\">\n<invoice invoicetypee=\"invoice\" action=\"begin\" number=\"120/2012\"nip=\"1234567890\"\ndescription=\"both\" paymentname=\"got\xF3""wka\" paymentdate=\"18-06-2019\" recipient=\"\" issuer=\"\"\ncopies=\"255\" margins=\"yes\" signarea=\"yes\" customernameoptions=\"info\" sellernameoptions=\"none\"\npaidlabel=\"zap\xB3""acono got\xF3""wk\xB9""\" selldate=\"18-06-2019\" buyerlabel =\"buyer\" additionalinfo=\"informacje\ndodatkowe\" >\n<customer>dane odbiorcy 1</customer>\n<option id=\"10\"/>\n<option id=\"15\"/>\n<option id=\"19\"/>\n</invoice>\n<item name=\"Towar 1\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"10.00\"recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<invoice action=\"close\" total=\"10.00\" buyer=\"Ala\" systemno=\"123\" checkout=\"1\" cashier=\"Jan\nKowalski\">\n<additional type=\"definition\">\n<line>line 1</line>\n<line>line 2</line>\n<line>line 3</line>\n</additional>\n<additional type=\"line\" id=\"1\" value=\"567\"></additional>\n<additional type=\"line\" id=\"2\" value=\"602\"></additional>\n<additional type=\"line\" id=\"3\" value=\"777\"></additional>\n<additional type=\"line\" id=\"4\" value=\"Kowalski\"></additional>\n<additional type=\"line\" id=\"5\" value=\"ABCD\"></additional>\n<additional type=\"line\" id=\"6\" value=\"987\"></additional>\n<additional type=\"line\" id=\"7\" value=\"28.09.2020\"></additional>\n<additional type=\"line\" id=\"8\" value=\"75757\"></additional>\n<additional type=\"line\" id=\"9\" value=\"NKASJERa\"></additional>\n<additional type=\"line\" id=\"10\" value=\"100.50\"></additional>\n<additional type=\"line\" id=\"11\" value=\"PLN\"></additional>\n<additional type=\"line\" id=\"12\" value=\"4.000000\"></additional>\n<additional type=\"line\" id=\"13\" value=\"54545\"></additional>\n<additional type=\"line\" id=\"14\" value=\"56\"></additional>\n<additional type=\"line\" id=\"15\" value=\"nazwa pracownik\"></additional>\n<additional type=\"line\" id=\"16\" value=\"56733\"></additional>\n<additional type=\"line\" id=\"17\" value=\"8002\"></additional>\n<additional type=\"line\" id=\"18\" value=\"7002\"></additional>\n</invoice>\n</packet>",
         {}, false, 0, u"SUMA PLN +10\\.00\\n"_qs},
        {"<packet crc=\"0941FE4B\">\n<invoice invoicetype=\"invoice\" action=\"begin\" number=\"120/2012\"nip=\"1234567890\"\ndescription=\"both\" paymentname=\"got\xF3""wka\" paymentdate=\"18-06-2019\" recipient=\"\" issuer=\"\"\ncopies=\"255\" margins=\"yes\" signarea=\"yes\" customernameoptions=\"info\" sellernameoptions=\"none\"\npaidlabel=\"zap\xB3""acono got\xF3""wk\xB9""\" selldate=\"18-06-2019\" buyerlabel =\"buyer\" additionalinfo=\"informacje\ndodatkowe\" >\n<customer>dane odbiorcy 1</customer>\n<option id=\"10\"/>\n<option id=\"15\"/>\n<option id=\"19\"/>\n</invoice>\n<item name=\"Towar 1\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"10.00\"recipe=\"\" charge=\"\" plu=\"\"\ndescription=\"\" action=\"sale\"/>\n<invoice action=\"close\" total=\"10.00\" buyer=\"Ala\" systemno=\"123\" checkout=\"1\" cashier=\"Jan\nKowalski\"/></packet>",
         {}, false, 0, u"SUMA PLN +10\\.00\\n"_qs},
        {"<packet crc=\"1C40AD21\">\n<invoice invoicetype=\"invoice\" action=\"begin\" number=\"120/2012\"nip=\"1234567890\"\ndescription=\"both\" paymentname=\"got\xF3""wka\" paymentdate=\"18-06-2019\" recipient=\"\" issuer=\"\"\ncopies=\"255\" margins=\"yes\" signarea=\"yes\" customernameoptions=\"info\" sellernameoptions=\"none\"\npaidlabel=\"zap\xB3""acono got\xF3""wk\xB9""\" selldate=\"18-06-2019\" buyerlabel =\"buyer\" additionalinfo=\"informacje\ndodatkowe\" >\n<customer>dane odbiorcy 1</customer>\n<option id=\"1\"/>\n<option id=\"2\"/>\n<option id=\"11\"/>\n</invoice>\n<item name=\"Towar 1\" quantity=\"1\" quantityunit=\"szt\" ptu=\"A\" price=\"100.00\"recipe=\"\" charge=\"\"\nplu=\"\" description=\"\" action=\"sale\"/>\n<invoice action=\"cancel\"></invoice></packet>",
         {}, false, 0, u"\\*\\*\\* ANULOWANY \\*\\*\\*"_qs},
        {"<packet crc=\"C861752E\">\n     <info action=\"date\" version=\"\" date=\"\"></info>\n    </packet>",
         R"re(^<packet crc="[0-9A-F]{8}"><info action="date" version="" date="\d\d-\d\d-\d{4} \d\d:\d\d"/></packet>$)re", true, 0, {}},
        {"<packet crc=\"2D8F16FC\">\n     <info action=\"checkout\" type=\"receipt\" lasterror=\"?\" isfiscal=\"?\" receiptopen=\"?\"\n          lastreceipterror=\"?\" resetcount=\"?\" date=\"?\" receiptcount=\"?\" cash=\"?\" uniqueno=\"?\"\n          lastreceipt=\"?\" lastinvoice=\"?\" lastprintout=\"?\"></info>\n    </packet>",
         R"re(^<packet crc="[0-9A-F]{8}"><info action="checkout" type="receipt" lasterror="0" isfiscal="yes" receiptopen="no" lastreceipterror="(yes|no)" resetcount="0" date="\d\d-\d\d-\d{4}" receiptcount="\d+" cash="\d+\.\d\d" uniqueno="SIM11223344" lastreceipt="\d+" lastinvoice="\d+" lastprintout="\d+"><ptu name="A">\d+\.\d\d</ptu>.*</info></packet>$)re", true, 0, {}},
        {"<packet crc=\"D5A2A0EB\">\n     <info action=\"lasttransaction\"></info>\n    </packet>",
         R"re(^<packet crc="[0-9A-F]{8}"><info action="lasttransaction" total="\d+\.\d\d" type="receipt" state="canceled" number="" date="\d\d-\d\d-\d{4} \d\d:\d\d" printoutno="\d+" checkout="" cashier="" systemno="" rest="0\.00"><item name="Towar 1" .*</info></packet>$)re", true, 0, {}},
        {"<packet crc=\"4C46705D\">\n     <info action=\"drawer\"></info>\n    </packet>",
         "<packet crc=\"316C018C\"><info action=\"drawer\" state=\"close\"/></packet>", false, 0, {}},
        {"<packet crc=\"59D12590\">\n     <control action=\"beep\"></control>\n    </packet>",
         {}, false, 0, {}},
        {"<packet crc=\"34F4FAFB\">\n     <control action=\"paperfeed\" value=\"6\" cutter =\"yes\"></control>\n    </packet>",
         {}, false, 0, {}},
        {"<packet crc=\"C5BE874C\">\n     <control action=\"drawer\"></control>\n    </packet>",
         {}, false, 0, {}},
        {"<packet crc=\"1F90F32C\">\n     <control action=\"display\" line1=\"test1\" line5=\"test5\" line8=\"test8\"></control>\n    </packet>",
         {}, false, 0, {}},
        {"<packet crc=\"06FB2BF2\">\n     <control action=\"display_external\" text=\"text\"></control>\n    </packet>",
         {}, false, 0, {}},
        {"<packet crc=\"DFFB9914\">\n            <control action=\"clear_display\" ></control>\n         </packet>",
         {}, false, 0, {}},
        {"<packet crc=\"C26D5072\">\n          <control action=\"menu_open\"></control>\n         </packet>",
         {}, false, 0, {}},
        {"<packet crc=\"68272FA3\">\n     <report type=\"daily\" date=\"04-06-2004\"></report>\n    </packet>",
         {}, false, 0, u"RAPORT FISKALNY DOBOWY"_qs},
        {"<packet crc=\"629DD704\">\n     <report type=\"periodical\" from=\"04-06-2004\" to=\"06-06-2006\" checkout=\"1\" cashier=\"Jan\"\n      kind=\"\"></report>\n    </packet>",
         {}, false, 0, u"RAPORT FISKALNY OKRESOWY"_qs},
        {"<packet crc=\"44F10E67\">\n     <report type=\"cash\" checkout=\"1\" cashier=\"Jan\" begin=\"\" end=\"\" income=\"10\"\n      expense=\"10\" cash=\"23.23\" payin=\"40\" payout=\"10\" balance=\"30\" receiptcount=\"12\"\n      canceledreceiptcount=\"1\" stornocount=\"0\">\n       <payment name=\"karta podarunkowa\" value=\"234.12\" type=\"card\"></payment>\n       <container type=\"out\" value=\"23\"></container>\n     </report>\n    </packet>",
         {}, false, 0, u"RAPORT ZMIANOWY"_qs},
        {"<packet crc=\"059E80C2\">\n     <cashier action=\"login\" number=\"1\" name=\"Jan\"></cashier>\n    </packet>",
         {}, false, 0, {}},
        {"<packet crc=\"8BA78FA3\">\n     <cash action=\"payin\" value=\"2.30\" checkout=\"1\" cashier=\"Jan\"></cash>\n    </packet>",
         {}, false, 0, u"WPŁATA DO KASY"_qs},
        {"<packet crc=\"39974360\">\n     <error action=\"set\" value=\"\"></error>\n    </packet>",
         {}, false, 0, {}},
        {"<packet crc=\"06A28370\">\n     <error action=\"get\" value=\"\"></error>\n    </packet>",
         "<packet crc=\"B84F844C\"><error action=\"get\" value=\"0\"/></packet>", false, 0, {}},
        {"<packet crc=\"B435CB31\">\n<header_online action=\"set\">\n<line bold=\"no\" inwers=\"no\" align=\"center\" index1=\"1\" index2=\"0\" index3=\"0\" index4=\"0\" index5=\"0\"\nindex6=\"0\" index7=\"0\" text1=\"COMP S.A. Jutrzenki 116, 02-230 Warszawa\" text2=\"\" text3=\"\" text4=\"\"\ntext5=\"\" text6=\"\" text7=\"\"></line>\n<line bold=\"no\" inwers=\"no\" align=\"center\" index1=\"0\" index2=\"0\" index3=\"0\" index4=\"0\" index5=\"0\"\nindex6=\"0\" index7=\"0\" text1=\"\" text2=\"\" text3=\"\" text4=\"\" text5=\"\" text6=\"\" text7=\"\"></line>\n<line bold=\"no\" inwers=\"no\" align=\"center\" index1=\"1\" index2=\"0\" index3=\"0\" index4=\"0\" index5=\"0\"\nindex6=\"0\" index7=\"0\" text1=\"Oddzia\xB3"" Nowy S\xB9""cz\" text2=\"\" text3=\"\" text4=\"\" text5=\"\" text6=\"\"\ntext7=\"\"></line>\n<line bold=\"no\" inwers=\"no\" align=\"center\" index1=\"1\" index2=\"0\" index3=\"0\" index4=\"0\" index5=\"0\"\nindex6=\"0\" index7=\"0\" text1=\"NOVITUS - Centrum Technologii Sprzeda\xBF""y \" text2=\"\" text3=\"\" text4=\"\"\ntext5=\"\" text6=\"\" text7=\"\"></line>\n<line bold=\"no\" inwers=\"no\" align=\"center\" index1=\"0\" index2=\"0\" index3=\"0\" index4=\"0\" index5=\"0\"\nindex6=\"0\" index7=\"0\" text1=\"\" text2=\"\" text3=\"\" text4=\"\" text5=\"\" text6=\"\" text7=\"\"></line>\n<line bold=\"no\" inwers=\"no\" align=\"center\" index1=\"7\" index2=\"4\" index3=\"0\" index4=\"0\" index5=\"0\"\nindex6=\"0\" index7=\"0\" text1=\"Nawojowska\" text2=\"118\" text3=\"\" text4=\"\" text5=\"\" text6=\"\"\ntext7=\"\"></line>\n<line bold=\"no\" inwers=\"no\" align=\"center\" index1=\"2\" index2=\"3\" index3=\"0\" index4=\"0\" index5=\"0\"\nindex6=\"0\" index7=\"0\" text1=\"33-300\" text2=\"Nowy S\xB9""cz\" text3=\"\" text4=\"\" text5=\"\" text6=\"\"\ntext7=\"\"></line>\n<line bold=\"no\" inwers=\"no\" align=\"center\" index1=\"0\" index2=\"0\" index3=\"0\" index4=\"0\" index5=\"0\"\nindex6=\"0\" index7=\"0\" text1=\"\" text2=\"\" text3=\"\" text4=\"\" text5=\"\" text6=\"\" text7=\"\"></line>\n</header_online></packet>",
         {}, false, 0, {}},
    };
    // row counts from 0 in table order and shows with every failure through SCOPED_TRACE, so a
    // failing example can be found by its place in the table.
    int row = 0;
    // The 655.00 sum: 100 + 150 + 50, less the storno of 50, plus 50 less 10% (45), plus 3 × 50
    // makes 445; the markup of 10.00 makes 455, and four more items at 50 make 655.
    for (const TExample &e : examples) {
        SCOPED_TRACE(row++);
        // The 8.10 sum, taken in packet order: 11.00 less 10.00 is 1.00, and 10% off leaves 0.90;
        // the second item, 11.00 less 10%, adds 9.90 for 10.80; 1.80 off leaves 9.00, the total
        // the close states, and 10% off at the close prints 8.10.
        if (e.Answer.isEmpty()) {
            // In the 294.00 example, twelve items make 300.00, of which rate A holds 10 + 10 + 10
            // = 30.00, so 20% off A is 6.00; the 310.00 one adds 10.00 to rate C; in the 36.00
            // one, 140.00 less 10% is 126.00, and the storno of 90.00 leaves 36.00.
            EXPECT_EQ(Tell(link, e.Packet), e.Error);
        } else {
            // Items of 11.00 and 5.00 make 16.00, so 20% off at the close prints 12.80 and a 5.00
            // markup there prints 21.00; on the first item itself, 10.00 off gives 6.00 in all,
            // and a 10% markup gives 12.10 + 5.00 = 17.10.
            const QByteArray answer = Ask(link, e.Packet);
            // The pattern rows are the date, the checkout counters and lasttransaction; the last
            // runs after the invoice cancel row, so it must report state canceled and that
            // invoice's item.
            if (e.Pattern) {
                // Latin-1 keeps one character per byte, so the pattern lines up with the answer
                // byte for byte; DotMatchesEverythingOption lets .* run over whatever ptu and item
                // elements follow.
                const QRegularExpression pattern(QString::fromLatin1(e.Answer),
                                                 QRegularExpression::DotMatchesEverythingOption);
                EXPECT_TRUE(pattern.match(QString::fromLatin1(answer)).hasMatch()) << answer.constData();
            } else {
                // Fixed answers are compared whole, sums included.
                EXPECT_EQ(answer, e.Answer);
            }
            // Every answered row expects 0 here, read with a separate query after its answer.
            EXPECT_EQ(LastError(link), e.Error);
        }
        // 10.00 paid against 1.00 must print change of 9.00, by cash and by card alike; in the
        // second 300.00 example, payments of 20, 30, 50 and 100 are added and the first three
        // cleared, leaving 100.00, so 200.00 is expected on the Got.wka line.
        if (!e.Printout.isEmpty()) {
            // LastPrintout keeps the match to the newest printout, so an earlier receipt with the
            // same sum cannot meet the pattern. The invoice sums are 2 × 2.00 = 4.00; with eleven
            // more at 1.00, 15.00; 15.00 less 10% at the close, 13.50; a 10.00 markup on one item,
            // 25.00; 5.00 off after the fifth item, 10.00.
            EXPECT_TRUE(LastPrintout(sim.Paper()).contains(QRegularExpression(e.Printout)))
                << LastPrintout(sim.Paper()).toStdString();
        }
    }
    // The online header programmed last heads the next printout.
    ASSERT_EQ(Tell(link, R"(<packet crc="8BA78FA3">
     <cash action="payin" value="2.30" checkout="1" cashier="Jan"></cash>
    </packet>)"), 0);
    // The header row is last in the table, and this payin printout is the first one after it, so
    // its head must carry the programmed lines, sent in Windows-1250 and shown as text on the
    // paper.
    EXPECT_TRUE(LastPrintout(sim.Paper()).contains(u"Oddział Nowy Sącz")) << sim.Paper().toStdString();
    // The two texts of one header line appear joined by a blank.
    EXPECT_TRUE(LastPrintout(sim.Paper()).contains(u"33-300 Nowy Sącz")) << sim.Paper().toStdString();
}

// What a client library sends when it leaves out every optional attribute
// and the check sum, as the document allows over TCP.
TEST(NovitusDevice, PacketWithoutOptionalAttributesIsServed)
{
    TSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--protocol"), QStringLiteral("novitus")}));
    TLinkClient link = TLinkClient::Tcp(sim.TcpPort);
    // No sums, no mode, unit, action or total, and three elements in one packet; Tell's 0 shows
    // that all three were carried out and none answered.
    EXPECT_EQ(Tell(link, "<packet><receipt action=\"begin\"/><item name=\"Chleb\" quantity=\"1\" ptu=\"A\" "
                         "price=\"3.50\"/><receipt action=\"close\"/></packet>"), 0);
    // A query without a sum is answered without a crc attribute, so the exact bytes are compared
    // here rather than passed to ErrorIn, whose pattern needs a sum.
    EXPECT_EQ(Ask(link, "<packet><error action=\"get\"/></packet>"),
              QByteArray(R"(<packet><error action="get" value="0"/></packet>)"));
    // No total was stated, so the 3.50 printed comes from the single item at 3.50.
    EXPECT_TRUE(LastPrintout(sim.Paper()).contains(QRegularExpression(QStringLiteral("SUMA PLN +3\\.50\n"))))
        << sim.Paper().toStdString();
}

// Faults seen with an independent client: each packet is valid protocol.
class NovitusFault : public testing::Test {
protected:
    // A failed ASSERT in SetUp stops the test before its body runs, so no body meets a dead
    // simulator or a closed link.
    void SetUp() override
    {
        ASSERT_TRUE(Sim.Start({QStringLiteral("--protocol"), QStringLiteral("novitus")}));
        // The link needs the port that is known only after Start, so it is built here and held by
        // pointer.
        Link = std::make_unique<TLinkClient>(TLinkClient::Tcp(Sim.TcpPort));
        ASSERT_TRUE(Link->IsOpen());
    }

    // Declared before Link, so Link is destroyed first and its link closes while the simulator
    // still runs.
    TSimProcess Sim;
    std::unique_ptr<TLinkClient> Link;
};

TEST_F(NovitusFault, EnqAnswersTheDocumentedState)
{
    // A fresh device reports fiscal mode, no open transaction and no failed command.
    EXPECT_EQ(Ask(*Link, R"(<packet crc="CE1F39D9"><enq/></packet>)"),
              QByteArray(R"(<packet crc="EBE70668"><enq fiscal="yes" lastcommanderror="no" intransaction="no" )"
                         R"(lasttransactioncorrect="yes"/></packet>)"));
}

TEST_F(NovitusFault, DleAnswersTheDocumentedState)
{
    // Both answers are compared whole, sums included, against a fresh device.
    EXPECT_EQ(Ask(*Link, R"(<packet crc="4259D34E"><dle/></packet>)"),
              QByteArray(R"(<packet crc="4E8220B2"><dle online="yes" papererror="no" printererror="no"/></packet>)"));
}

TEST_F(NovitusFault, TaxRatesComeAsPtuElements)
{
    // Four percentage rates and the free rate F, each as a ptu element, with E absent.
    EXPECT_EQ(Ask(*Link, R"(<packet crc="B563EC10"><taxrates action="get" /></packet>)"),
              QByteArray(R"(<packet crc="1923AFE9"><taxrates action="get"><ptu name="A">23%</ptu><ptu name="B">8%</ptu>)"
                         R"(<ptu name="C">5%</ptu><ptu name="D">0%</ptu><ptu name="F">free</ptu></taxrates></packet>)"));
    // On a fresh device, the checkout totals show rate A at 0.00.
    EXPECT_TRUE(Ask(*Link, R"(<packet crc="5CCD9526"><info action="checkout" type="receipt"/></packet>)")
                    .contains(R"(<ptu name="A">0.00</ptu>)"));
    // fiscalmemory get is a command with no answer and reports 0; next, asked after it, answers
    // with a taxrates record.
    ASSERT_EQ(Tell(*Link, R"(<packet crc="C925166C"><fiscalmemory action="get" from="1" /></packet>)"), 0);
    EXPECT_TRUE(Ask(*Link, R"(<packet crc="65914BBD"><fiscalmemory action="next" from="1" /></packet>)")
                    .contains(R"(<fiscalmemory type="taxrates" time=)"));
}

TEST_F(NovitusFault, PacketWithoutCheckSumIsServed)
{
    // A packet with no sum is served, and its answer carries no sum either.
    EXPECT_EQ(Ask(*Link, "<packet><dle/></packet>"),
              QByteArray(R"(<packet><dle online="yes" papererror="no" printererror="no"/></packet>)"));
}

TEST_F(NovitusFault, StatusQueryLeavesTheLastError)
{
    ASSERT_EQ(Tell(*Link, R"(<packet crc="F178551E"><receipt action="begin" mode="online" /></packet>)"), 0);
    // E is not in use.
    ASSERT_EQ(Tell(*Link, R"(<packet crc="312B2B69"><item name="Chleb" quantity="1" ptu="E" price="3.50" action="sale"></item></packet>)"), 18);
    // enq only flags that the last command failed; it does not reset the code, as the two queries
    // after it still see 18.
    EXPECT_TRUE(Ask(*Link, R"(<packet crc="CE1F39D9"><enq/></packet>)").contains(R"(lastcommanderror="yes")"));
    EXPECT_EQ(Ask(*Link, ErrorQuery), QByteArray(R"(<packet crc="35749E11"><error action="get" value="18"/></packet>)"));
    // The second query gives 18 again, so the error query leaves the code as well.
    EXPECT_EQ(LastError(*Link), 18);
}

TEST_F(NovitusFault, TextsAreWindows1250)
{
    ASSERT_EQ(Tell(*Link, R"(<packet crc="F178551E"><receipt action="begin" mode="online" /></packet>)"), 0);
    // The name's bytes are Windows-1250; the item has no action or unit and still reports 0.
    ASSERT_EQ(Tell(*Link, "<packet crc=\"7D74B657\"><item name=\"\xAF\xF3\xB3" "ty ser\" quantity=\"1\" ptu=\"A\" price=\"4.00\"/></packet>"), 0);
    // The close states total 4.00 and an empty systemno.
    ASSERT_EQ(Tell(*Link, R"(<packet crc="9ABB9F85"><receipt action="close" systemno="" total="4.00"></receipt></packet>)"), 0);
    EXPECT_EQ(LastError(*Link), 0);
    // The paper is read as text, so the name must show decoded, with the item line ending right
    // after it.
    EXPECT_TRUE(Sim.Paper().contains(u"Żółty ser\n")) << Sim.Paper().toStdString();
}

TEST_F(NovitusFault, RefusedCommandSendsNothingOfItsOwn)
{
    // Errors shown on the display (the default mode): the refusal waits
    // for the query, and the next answer is the next command's own.
    Link->Send(R"(<packet crc="312B2B69"><item name="Chleb" quantity="1" ptu="E" price="3.50" action="sale"></item></packet>)");
    // The dle answer comes whole and first, so the refused item put nothing on the link ahead of
    // it.
    EXPECT_EQ(Ask(*Link, R"(<packet crc="4259D34E"><dle/></packet>)"),
              QByteArray(R"(<packet crc="4E8220B2"><dle online="yes" papererror="no" printererror="no"/></packet>)"));
    // No receipt was begun on this fresh device, so the item is refused with 21, not the 18 that
    // rate E gets with a receipt open; the dle in between leaves the code in place.
    EXPECT_EQ(LastError(*Link), 21);
}
