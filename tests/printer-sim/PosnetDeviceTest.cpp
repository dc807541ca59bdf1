/*
 * Drives a simulator process through the fiscal printer protocol and compares each answer byte for
 * byte. A frame is STX, a tab-separated mnemonic with its parameters, '#', a four-digit hex sum
 * and ETX. Tests reach the simulator over TCP or a pseudo-terminal, and plain-text control lines
 * given to Control set the device up or report its status. What the device printed is read back
 * through Paper and searched with regular expressions. The PosnetFault fixture opens a receipt
 * before each test, and two tests check the sum and code-page helpers without a simulator.
 */
#include "SimTestSupport.h"

#include "devices/posnet/PosnetCodePage.h"
#include "devices/posnet/PosnetFrame.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

// Frames are written out byte for byte with their CRC-16 sums, worked out
// from the protocol document, not by the code under test.

namespace {

// Read stops at this byte, so each Ask collects one answer frame and no more.
const QByteArray Etx("\x03");

// Endpoint 0 is the TCP port and any other value is the pseudo-terminal. Loops over {0, 1}
// therefore repeat the same exchange on both links of one simulator.
TLinkClient Open(TSimProcess &Sim, int Endpoint)
{
    return Endpoint == 0 ? TLinkClient::Tcp(Sim.TcpPort) : TLinkClient::Pty(Sim.PtyLink);
}

// Sends one frame, then waits with a limit of 5000 for the answer's ETX. Only the bytes are
// returned, so callers compare the whole frame, sum included.
QByteArray Ask(TLinkClient &Link, const QByteArray &Frame)
{
    Link.Send(Frame);
    return Link.Read(5000, Etx).Bytes;
}

// The search is not anchored, so patterns end in \n wherever a whole printed line must match.
bool Shows(const QString &Paper, const QString &Pattern)
{
    return Paper.contains(QRegularExpression(Pattern));
}

// Latin-1 maps every byte to one character, so raw answer bytes can be matched by a regular
// expression without choosing a code page.
bool Matches(const QByteArray &Answer, const QString &Pattern)
{
    return QRegularExpression(Pattern).match(QString::fromLatin1(Answer)).hasMatch();
}

// A frame and the answer the document gives for it; a row without an
// answer is a control line that sets the device up as the example assumes.
struct TExchange {
    // Frame is a protocol frame, or a control line sent to Control as Latin-1 text when Answer is
    // empty. In that case the control line must answer ok.
    QByteArray Frame;
    QByteArray Answer;
};

} // namespace

// Crc gives four upper-case hex digits. The width stays four both for the empty payload and for
// sums below 0x1000.
TEST(PosnetDevice, CheckSumIsCrc16Xmodem)
{
    EXPECT_EQ(PosnetFrame::Crc("123456789"), "31C3");
    EXPECT_EQ(PosnetFrame::Crc(""), "0000");
    // The document's own example of a check sum.
    EXPECT_EQ(PosnetFrame::Crc("trinit\tbm0\t"), "4825");
    // Below 0x1000: leading zeros kept.
    EXPECT_EQ(PosnetFrame::Crc("scnt\tbn1\tfn0\thn0\t"), "0773");
    // Frame wraps a payload in STX, '#', its sum and ETX. An answer with no data echoes the
    // command the same way, which is why trinit's request and answer below are the same bytes.
    EXPECT_EQ(PosnetFrame::Frame("trinit\t"), QByteArray("\x02" "trinit\t#911D\x03"));
}

TEST(PosnetDevice, AnswersKnownFramesAndRefusesWrongSumsOverTcpAndPty)
{
    TSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--protocol"), QStringLiteral("posnet")}));
    for (int endpoint : {0, 1}) {
        SCOPED_TRACE(endpoint == 0 ? "tcp" : "pty");
        TLinkClient link = Open(sim, endpoint);
        ASSERT_TRUE(link.IsOpen());
        // The name and version are the device's defaults; DocumentExamplesAreAnsweredAsDocumented
        // changes the name with the version control line.
        EXPECT_EQ(Ask(link, "\x02" "sid\t#8A94\x03"), QByteArray("\x02" "sid\tnmPOSNET SIM ONLINE\tvr1.00\t#BD82\x03"));
        // Rates always with a decimal comma; F tax-free (100), E and G not in
        // use (101).
        EXPECT_EQ(Ask(link, "\x02" "vatget\t#86AC\x03"),
                  QByteArray("\x02" "vatget\tva23,00\tvb8,00\tvc5,00\tvd0,00\tve101,00\tvf100,00\tvg101,00\t#7D36\x03"));
        // One digit of the sum wrong: error 5, nothing carried out.
        EXPECT_EQ(Ask(link, "\x02" "sid\t#8A95\x03"), QByteArray("\x02" "ERR\t?5\tcmsid\t#0883\x03"));
        // A frame with no '#' field at all gives error 15, not the wrong-sum error 5.
        EXPECT_EQ(Ask(link, "\x02" "sid\t\x03"), QByteArray("\x02" "ERR\t?15\tcmsid\t#1F8B\x03"));
        // Only the start is compared, so the refusal's own sum goes unchecked here.
        EXPECT_TRUE(Ask(link, "\x02" "trinit\t#911E\x03").startsWith("\x02" "ERR\t?5\tcmtrinit\t"));
        // The refused trinit opened no document, so status still reports none.
        EXPECT_TRUE(sim.Control(QStringLiteral("status")).contains(u"document=none"));
    }
    // The protocol writes the rates with a comma whatever the device's
    // setting for other protocols.
    EXPECT_EQ(sim.Control(QStringLiteral("comma off")), QStringLiteral("ok"));
    // A fresh TCP link reads the rates after the setting changed, and they still use a comma.
    TLinkClient link = TLinkClient::Tcp(sim.TcpPort);
    EXPECT_TRUE(Ask(link, "\x02" "vatget\t#86AC\x03").startsWith("\x02" "vatget\tva23,00\tvb8,00\t"));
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
              QByteArray("\x02" "trline\t?2000\t#2F0E\x03"));
    // The same item is accepted at vt0, letter A, and 7.00 + 2.99 gives the 9.99 total.
    EXPECT_EQ(Ask(link, "\x02" "trline\tnaMleko\tvt0\tpr299\til1\t#08D9\x03"), QByteArray("\x02" "trline\t#56B5\x03"));
    // ty0 with wa2000 tenders 20.00 in cash, which leaves 10.01 change on paper.
    EXPECT_EQ(Ask(link, "\x02" "trpayment\tty0\twa2000\t#621F\x03"), QByteArray("\x02" "trpayment\t#A1EE\x03"));
    // Because fe is given, the receipt waits for footer lines and trftrend before it is finished;
    // EndWithoutFooterFlagPrintsAtOnce shows the other case.
    EXPECT_EQ(Ask(link, "\x02" "trend\tto999\top0\tom0\tfp2000\tfe0\t#BCD9\x03"), QByteArray("\x02" "trend\t#2902\x03"));
    EXPECT_EQ(Ask(link, "\x02" "trftrln\tid30\tnaDziekujemy\t#93DA\x03"), QByteArray("\x02" "trftrln\t#E581\x03"));
    EXPECT_EQ(Ask(link, "\x02" "trftrend\t#33A3\x03"), QByteArray("\x02" "trftrend\t#33A3\x03"));
    // These are the counters after one finished receipt. The whole answer is compared, device
    // number included.
    EXPECT_EQ(Ask(link, "\x02" "scnt\t#E484\x03"), QByteArray("\x02" "scnt\trd0\thn1\tbn1\tfn0\tnuSIM87654321\tbc0\tbt1\tfc0\t#5A52\x03"));

    const QString paper = sim.Paper();
    EXPECT_TRUE(paper.contains(u"PARAGON FISKALNY")) << paper.toStdString();
    EXPECT_TRUE(paper.contains(u"Dziekujemy")) << paper.toStdString();
    EXPECT_TRUE(paper.contains(QRegularExpression(QStringLiteral("SUMA PLN +9\\.99")))) << paper.toStdString();
    EXPECT_TRUE(paper.contains(QRegularExpression(QStringLiteral("Reszta +10\\.01")))) << paper.toStdString();
    // The drawer holds the 9.99 sold, not the 20.00 tendered.
    EXPECT_TRUE(sim.Control(QStringLiteral("status")).contains(u"cash=9.99"));
}

TEST(PosnetDevice, InjectedErrorIsTheDevicesErrorAnswer)
{
    TSimProcess sim;
    // The rule trinit:2038:1 makes trinit answer error 2038 in the command's own form, the
    // mnemonic followed by the code.
    ASSERT_TRUE(sim.Start({QStringLiteral("--protocol"), QStringLiteral("posnet"), QStringLiteral("--fail"),
                           QStringLiteral("trinit:2038:1")}));
    TLinkClient link = TLinkClient::Tcp(sim.TcpPort);
    EXPECT_EQ(Ask(link, "\x02" "trinit\t#911D\x03"), QByteArray("\x02" "trinit\t?2038\t#A1CF\x03"));
    // The identical second frame succeeds, so the rule is spent after one answer.
    EXPECT_EQ(Ask(link, "\x02" "trinit\t#911D\x03"), QByteArray("\x02" "trinit\t#911D\x03"));
}

// Every example frame of the document for a command the device serves, in
// one run: the documented answer (the standard answer, or the example
// answer where the document gives one), and the sums the examples expect.
TEST(PosnetDevice, DocumentExamplesAreAnsweredAsDocumented)
{
    TSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--protocol"), QStringLiteral("posnet")}));
    TLinkClient link = TLinkClient::Tcp(sim.TcpPort);
    ASSERT_TRUE(link.IsOpen());
    // The rows run in order on one device, so earlier rows set the state that later rows rely on.
    // The rates control line maps its values to va to vg in turn: '-' becomes 101 and zw becomes
    // 100, as the first vatget shows. fmrecrd no4 is asked for before any daily report exists and
    // is refused with 384.
    const TExchange examples[] = {
        {"version DRUKARKA 1", {}},
        {"\x02" "sid\t#8A94\x03",
         "\x02" "sid\tnmDRUKARKA 1\tvr1.00\t#805B\x03"},
        {"rates 22,7,-,-,-,-,zw", {}},
        {"\x02" "vatget\t#86AC\x03",
         "\x02" "vatget\tva22,00\tvb7,00\tvc101,00\tvd101,00\tve101,00\tvf101,00\tvg100,00\t#2696\x03"},
        {"rates 23,8,5,0,-,zw,-", {}},
        {"\x02" "discounttypeset\tdt0\t#D4AC\x03",
         "\x02" "discounttypeset\t#7566\x03"},
        {"\x02" "trinit\tbm0\t#4825\x03",
         "\x02" "trinit\t#911D\x03"},
        {"\x02" "trline\tnaDlugopis\tvt2\tpr1350\tst0\twa1350\til1\t#99F1\x03",
         "\x02" "trline\t#56B5\x03"},
        {"\x02" "trdiscntbill\tnaPromocja\trd1\trp1500\t#853D\x03",
         "\x02" "trdiscntbill\t#F069\x03"},
        {"\x02" "trend\tto1148\t#E954\x03",
         "\x02" "trend\t#2902\x03"},
        {"\x02" "discounttypeset\tdt1\t#E79D\x03",
         "\x02" "discounttypeset\t#7566\x03"},
        {"\x02" "trinit\tbm0\t#4825\x03",
         "\x02" "trinit\t#911D\x03"},
        {"\x02" "trline\tnaDlugopis\tvt2\tpr1350\tst0\twa1350\til1\t#99F1\x03",
         "\x02" "trline\t#56B5\x03"},
        {"\x02" "trdiscntbill\tnaPromocja\trd1\trp1500\t#853D\x03",
         "\x02" "trdiscntbill\t#F069\x03"},
        {"\x02" "trend\tto1147\t#F96A\x03",
         "\x02" "trend\t#2902\x03"},
        {"\x02" "trinit\tbm0\t#4825\x03",
         "\x02" "trinit\t#911D\x03"},
        {"\x02" "trline\tnaJab\xB3""ka\tvt1\tpr200\twa200\t#BFA6\x03",
         "\x02" "trline\t#56B5\x03"},
        {"\x02" "trpayment\tty2\twa500\tre0\t#3B6B\x03",
         "\x02" "trpayment\t#A1EE\x03"},
        {"\x02" "trpayment\tty0\twa300\tre1\t#8E7B\x03",
         "\x02" "trpayment\t#A1EE\x03"},
        {"\x02" "trend\tto200\tre300\tfp500\t#E57A\x03",
         "\x02" "trend\t#2902\x03"},
        {"\x02" "trinit\tbm0\t#4825\x03",
         "\x02" "trinit\t#911D\x03"},
        {"\x02" "trline\tnaSok pomidorowy\tvt1\tpr350\til1\t#4ADD\x03",
         "\x02" "trline\t#56B5\x03"},
        {"\x02" "trend\tto350\top0\tom0\tfe0\t#7247\x03",
         "\x02" "trend\t#2902\x03"},
        {"\x02" "trftrln\tid2\tna987\t#0320\x03",
         "\x02" "trftrln\t#E581\x03"},
        {"\x02" "trftrln\tid15\tnaJan Kowalski\t#77A9\x03",
         "\x02" "trftrln\t#E581\x03"},
        {"\x02" "trftrend\t#33A3\x03",
         "\x02" "trftrend\t#33A3\x03"},
        {"\x02" "trinit\tbm1\t#7B14\x03",
         "\x02" "trinit\t#911D\x03"},
        {"\x02" "trline\tnaMleko\tvt2\tpr245\t#12C4\x03",
         "\x02" "trline\t#56B5\x03"},
        {"\x02" "trnipset\tni1112223344\tdw0\t#180B\x03",
         "\x02" "trnipset\t#7FF6\x03"},
        {"\x02" "strns\t#FCA8\x03",
         "\x02" "strns\tto1\tts17\tva0\tvb0\tvc245\tvd0\tve0\tvf0\tvg0\tpp0\tpm0\tre0\tfp0\tfe0\t#51C5\x03"},
        {"\x02" "prncancel\t#6B3B\x03",
         "\x02" "prncancel\t#6B3B\x03"},
        {"\x02" "trpackinit\t#672A\x03",
         "\x02" "trpackinit\t#672A\x03"},
        {"\x02" "trpack\tna123\tpr150\twa150\t#0AAB\x03",
         "\x02" "trpack\t#3D59\x03"},
        {"\x02" "trftrend\t#33A3\x03",
         "\x02" "trftrend\t#33A3\x03"},
        {"\x02" "trfvinit\tnmNazwa_faktury\tcc1\tco1\t#4DAB\x03",
         "\x02" "trfvinit\t#C8BA\x03"},
        {"\x02" "trfvbuyer\tnaSKLEP\tni222-333-44-55\tadMostowa 123\tsc0\t#120A\x03",
         "\x02" "trfvbuyer\t#E33D\x03"},
        {"\x02" "trfvnumber\tnb12\tsc0\tat0#EAD7\x03",
         "\x02" "trfvnumber\t#FD2E\x03"},
        {"\x02" "trfvfreedata\ttxWX 12345\tsc1\t#1068\x03",
         "\x02" "trfvfreedata\t#0C7B\x03"},
        {"\x02" "trline\tnaMleko\tvt2\tpr245\t#12C4\x03",
         "\x02" "trline\t#56B5\x03"},
        {"\x02" "trend\t#2902\x03",
         "\x02" "trend\t#2902\x03"},
        {"\x02" "login\tnaKAJTEK\tdr1\tnk11\t#8BEF\x03",
         "\x02" "login\t#9CD7\x03"},
        {"\x02" "logout\tnaKAJTEK\tnk11\t#74C1\x03",
         "\x02" "logout\t#EE12\x03"},
        {"\x02" "ftrcfg\tca1\tccHELMUT\tcn129\tsn876\tbc1122334455\tlnDZI\xCA""KUJEMY\tlb1\t#B89F\x03",
         "\x02" "ftrcfg\t#E056\x03"},
        {"\x02" "cash\tkw50\twpT\t#555A\x03",
         "\x02" "cash\t#4A9A\x03"},
        {"\x02" "opendrwr\t#5836\x03",
         "\x02" "opendrwr\t#5836\x03"},
        {"\x02" "dsptxtline\tid0\tno1\tlnZAPRASZAMY\t#52C6\x03",
         "\x02" "dsptxtline\t#4C23\x03"},
        {"\x02" "shiftrep\tshPIERWSZA\t#46A9\x03",
         "\x02" "shiftrep\t#8DA4\x03"},
        {"\x02" "formstart\tfn2\tfh1\t#5A51\x03",
         "\x02" "formstart\t#ED25\x03"},
        {"\x02" "formend\tfn2\t#C3F1\x03",
         "\x02" "formend\t#F1C0\x03"},
        {"\x02" "monthlyrep\tda2021-06-19\t#3BF3\x03",
         "\x02" "monthlyrep\t#6BFA\x03"},
        {"\x02" "periodicrepbydates\tfd2018-06-19\ttd2018-08-25\t#983A\x03",
         "\x02" "periodicrepbydates\t#F1D9\x03"},
        {"\x02" "hdrset\ttx&c&1Sklep SPO\xAF""YWCZY KONFITURA&1&c\nul. &c&5Gruszkowa&5&c &6123&6\n&c&202-281&2 &3Warszawa&3&c\n&c&8Otwarte poniedzia\xB3""ek-sobota 7-18&8&c\tpr0\t#6D25\x03",
         "\x02" "hdrset\t#DC8D\x03"},
        {"\x02" "hdrget\t#0DDB\x03",
         "\x02" "hdrget\ttx&c&1SYMULATOR DRUKARKI FISKALNEJ&1\t#F2BA\x03"},
        {"\x02" "rtcset\tda2018-08-20;13:02\t#2F2E\x03",
         "\x02" "rtcset\t#AC37\x03"},
        {"\x02" "rtcset\tda2007-02-19;10:00\t#E47F\x03",
         "\x02" "rtcset\t#AC37\x03"},
        {"\x02" "dailyrep\tda2007-02-19\t#389B\x03",
         "\x02" "dailyrep\t#9180\x03"},
        {"\x02" "fmrecrd\tno4\t#B733\x03",
         "\x02" "fmrecrd\t?384\t#F6D7\x03"},
    };
    int row = 0;
    for (const TExchange &e : examples) {
        // Each failure is labelled with its row, and control rows are counted too.
        SCOPED_TRACE(row++);
        // Control rows use ASSERT, so the test stops there, because every later row depends on the
        // state they set.
        if (e.Answer.isEmpty())
            ASSERT_EQ(sim.Control(QString::fromLatin1(e.Frame)), QStringLiteral("ok"));
        else
            EXPECT_EQ(Ask(link, e.Frame), e.Answer) << e.Frame.constData();
    }
    // Four receipts ended, one cancelled, one invoice.
    const QByteArray counters = Ask(link, "\x02" "scnt\t#E484\x03");
    // The four receipts are the ones ended by trend with to1148, to1147, to200 and to350. The
    // trfvinit document counts as the invoice.
    EXPECT_TRUE(Matches(counters, QStringLiteral("\tbn4\tfn1\t.*\tbc1\tbt4\tfc0\t#"))) << counters.constData();
    // The daily report of 19 February 2007, read back from the fiscal memory.
    const QByteArray record = Ask(link, "\x02" "fmrecrd\t#8295\x03");
    // Minutes 10:00 to 10:09 pass, since the clock runs on after rtcset set 10:00. no1 is the
    // single dailyrep of this run.
    EXPECT_TRUE(Matches(record, QStringLiteral("^\x02" "fmrecrd\tda2007-02-19;10:0\\d\ttm2007-02-19T10:0\\d:\\d\\d[+-]\\d\\d:\\d\\d\tno1\t")))
        << record.constData();
    const QString paper = sim.Paper();
    // 15 % off 13.50: the value after the discount rounded first (dt0),
    // or the discount rounded first (dt1).
    EXPECT_TRUE(Shows(paper, QStringLiteral("SUMA PLN +11\\.48\n"))) << paper.toStdString();
    // Under dt1, the discount 2.025 rounds first to 2.03, and 13.50 - 2.03 = 11.47.
    EXPECT_TRUE(Shows(paper, QStringLiteral("SUMA PLN +11\\.47\n"))) << paper.toStdString();
    // 5.00 by card for 2.00, 3.00 change in cash.
    EXPECT_TRUE(Shows(paper, QStringLiteral("Karta +5\\.00\nReszta +3\\.00\n"))) << paper.toStdString();
    // The two trftrln lines print under their labels: id2 as points and id15 as the employee name.
    EXPECT_TRUE(paper.contains(u"Suma punktów: 987")) << paper.toStdString();
    EXPECT_TRUE(paper.contains(u"Nazw. pracownika: Jan Kowalski")) << paper.toStdString();
    // These come from trfvnumber, trfvbuyer and trfvfreedata, the fields of the one invoice.
    EXPECT_TRUE(paper.contains(u"FAKTURA VAT 12")) << paper.toStdString();
    EXPECT_TRUE(paper.contains(u"Nabywca: SKLEP")) << paper.toStdString();
    EXPECT_TRUE(paper.contains(u"WX 12345")) << paper.toStdString();
    // The header's test print, its Windows-1250 letters and format marks read.
    EXPECT_TRUE(paper.contains(u"Sklep SPOŻYWCZY KONFITURA")) << paper.toStdString();
    // hdrget still answers the simulator's own header after hdrset, so the text hdrset was given
    // is checked only on paper.
    EXPECT_TRUE(paper.contains(u"Otwarte poniedziałek-sobota 7-18")) << paper.toStdString();
}

// What a client library sends when it leaves every optional parameter out.
TEST(PosnetDevice, ReceiptWithoutOptionalParametersIsServedOverTcpAndPty)
{
    TSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--protocol"), QStringLiteral("posnet")}));
    // Each link runs a receipt ended by a bare trend, without to or fe.
    for (int endpoint : {0, 1}) {
        SCOPED_TRACE(endpoint == 0 ? "tcp" : "pty");
        TLinkClient link = Open(sim, endpoint);
        ASSERT_TRUE(link.IsOpen());
        EXPECT_EQ(Ask(link, "\x02" "trinit\t#911D\x03"), QByteArray("\x02" "trinit\t#911D\x03"));
        EXPECT_EQ(Ask(link, "\x02" "trline\tnaMleko\tvt2\tpr245\t#12C4\x03"), QByteArray("\x02" "trline\t#56B5\x03"));
        EXPECT_EQ(Ask(link, "\x02" "trend\t#2902\x03"), QByteArray("\x02" "trend\t#2902\x03"));
    }
    // A bare trend prints at once, so there is one receipt per link.
    EXPECT_EQ(sim.Paper().count(u"PARAGON FISKALNY"), 2) << sim.Paper().toStdString();
    EXPECT_TRUE(Shows(sim.Paper(), QStringLiteral("SUMA PLN +2\\.45\n"))) << sim.Paper().toStdString();
}

TEST(PosnetDevice, RefusalsComeAsTheDocumentBuildsThem)
{
    TSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--protocol"), QStringLiteral("posnet")}));
    TLinkClient link = TLinkClient::Tcp(sim.TcpPort);
    // The refusals below are sent inside this open receipt.
    ASSERT_EQ(Ask(link, "\x02" "trinit\t#911D\x03"), QByteArray("\x02" "trinit\t#911D\x03"));
    // Frame errors answer ERR, ?code, cm with the mnemonic and fd with the parameter at fault. An
    // unknown command (?1) and a frame beginning with '!' (?12) carry no cm field. pr2,45 is
    // refused with 3, since the price is whole grosze, unlike the quantity.
    const TExchange refusals[] = {
        // Errors of the frame: "ERR", the code, the command and the parameter.
        {"\x02" "trline\tnaMleko\tvt2\t#A0E7\x03", "\x02" "ERR\t?2\tcmtrline\tfdpr\t#C1C4\x03"},
        {"\x02" "trline\tnaMleko\tvt2\tpr2,45\t#8EF6\x03", "\x02" "ERR\t?3\tcmtrline\tfdpr\t#69E0\x03"},
        {"\x02" "trline\tnaMleko\tvtX\tpr245\t#0E00\x03", "\x02" "ERR\t?3\tcmtrline\tfdvt\t#71E6\x03"},
        {"\x02" "sid\t#8A95\x03", "\x02" "ERR\t?5\tcmsid\t#0883\x03"},
        {"\x02" "sid\t\x03", "\x02" "ERR\t?15\tcmsid\t#1F8B\x03"},
        {"\x02" "xyz\t#F794\x03", "\x02" "ERR\t?1\t#B340\x03"},
        {"\x02" "sid\t@12\t#7FBD\x03", "\x02" "ERR\t?4\tcmsid\t#4F50\x03"},
        {"\x02" "trline\t\tnaX\t#7CB3\x03", "\x02" "ERR\t?6\tcmtrline\t#E191\x03"},
        {"\x02" "!sid\t#2871\x03", "\x02" "ERR\t?12\t#9FFE\x03"},
        // Errors of carrying the command out: its mnemonic and the code; a
        // token comes back. E is not in use.
        {"\x02" "trline\tnaMleko\tvt4\tpr245\t#920F\x03", "\x02" "trline\t?2000\t#2F0E\x03"},
        {"\x02" "trline\t@0042\tnaMleko\tvt4\tpr245\t#31B0\x03", "\x02" "trline\t@0042\t?2000\t#C418\x03"},
    };
    for (const TExchange &r : refusals)
        EXPECT_EQ(Ask(link, r.Frame), r.Answer) << r.Frame.constData();
    // Nothing refused was carried out.
    EXPECT_TRUE(sim.Control(QStringLiteral("status")).contains(u"lines=0"));
}

// Faults seen with an independent client: each frame is valid protocol.
class PosnetFault : public testing::Test {
protected:
    // Starts the simulator, opens a TCP link and opens a receipt before every test. A fatal
    // failure here means the test body does not run.
    void SetUp() override
    {
        ASSERT_TRUE(Sim.Start({QStringLiteral("--protocol"), QStringLiteral("posnet")}));
        // The link is built only after Start, once TcpPort is known. The unique_ptr lets the
        // fixture hold a link made that late.
        Link = std::make_unique<TLinkClient>(TLinkClient::Tcp(Sim.TcpPort));
        ASSERT_EQ(Ask(*Link, "\x02" "trinit\t#911D\x03"), QByteArray("\x02" "trinit\t#911D\x03"));
    }

    TSimProcess Sim;
    std::unique_ptr<TLinkClient> Link;
};

TEST_F(PosnetFault, LineWithoutQuantitySellsOne)
{
    EXPECT_EQ(Ask(*Link, "\x02" "trline\tnaMleko\tvt2\tpr245\t#12C4\x03"), QByteArray("\x02" "trline\t#56B5\x03"));
    EXPECT_EQ(Ask(*Link, "\x02" "trend\tto245\t#B5DC\x03"), QByteArray("\x02" "trend\t#2902\x03"));
    // With no il the quantity is 1, and vt2 prints as letter C.
    EXPECT_TRUE(Shows(Sim.Paper(), QStringLiteral("1 x 2\\.45 +2\\.45 C\n"))) << Sim.Paper().toStdString();
}

TEST_F(PosnetFault, EndWithoutFooterFlagPrintsAtOnce)
{
    ASSERT_EQ(Ask(*Link, "\x02" "trline\tnaMleko\tvt2\tpr245\til1\t#EFDA\x03"), QByteArray("\x02" "trline\t#56B5\x03"));
    ASSERT_EQ(Ask(*Link, "\x02" "trend\tto245\t#B5DC\x03"), QByteArray("\x02" "trend\t#2902\x03"));
    // On the paper now, and no footer is awaited.
    EXPECT_EQ(Sim.Paper().count(u"PARAGON FISKALNY"), 1) << Sim.Paper().toStdString();
    // strns reports fe0, meaning no footer is pending. trftrend is then refused with some error
    // code.
    EXPECT_TRUE(Ask(*Link, "\x02" "strns\t#FCA8\x03").contains("\tfe0\t"));
    EXPECT_TRUE(Ask(*Link, "\x02" "trftrend\t#33A3\x03").startsWith("\x02" "trftrend\t?"));
}

TEST_F(PosnetFault, QuantityTakesADecimalComma)
{
    // 0.457 x 10.00 = 4.57. The quantity takes a comma where the price pr2,45 was refused.
    EXPECT_EQ(Ask(*Link, "\x02" "trline\tnaSer\tvt1\tpr1000\til0,457\t#68BF\x03"), QByteArray("\x02" "trline\t#56B5\x03"));
    EXPECT_EQ(Ask(*Link, "\x02" "trend\t#2902\x03"), QByteArray("\x02" "trend\t#2902\x03"));
    EXPECT_TRUE(Shows(Sim.Paper(), QStringLiteral("0\\.457 x 10\\.00 +4\\.57 B\n"))) << Sim.Paper().toStdString();
}

TEST_F(PosnetFault, EndWithoutTotalIsServed)
{
    ASSERT_EQ(Ask(*Link, "\x02" "trline\tnaMleko\tvt2\tpr245\til1\t#EFDA\x03"), QByteArray("\x02" "trline\t#56B5\x03"));
    // fe is accepted without to, and the total of 2.45 comes from the lines.
    EXPECT_EQ(Ask(*Link, "\x02" "trend\tfe0\t#3035\x03"), QByteArray("\x02" "trend\t#2902\x03"));
    // fe0 left the receipt waiting for footer lines, so trftrend is accepted here.
    EXPECT_EQ(Ask(*Link, "\x02" "trftrend\t#33A3\x03"), QByteArray("\x02" "trftrend\t#33A3\x03"));
    EXPECT_TRUE(Shows(Sim.Paper(), QStringLiteral("SUMA PLN +2\\.45\n"))) << Sim.Paper().toStdString();
}

TEST_F(PosnetFault, TextsAreWindows1250)
{
    // The default page is Windows-1250. The name goes in as raw bytes and must print as "Masło".
    EXPECT_EQ(Ask(*Link, "\x02" "trline\tnaMas\xB3" "o\tvt1\tpr350\t#49C5\x03"), QByteArray("\x02" "trline\t#56B5\x03"));
    EXPECT_EQ(Ask(*Link, "\x02" "trend\t#2902\x03"), QByteArray("\x02" "trend\t#2902\x03"));
    EXPECT_TRUE(Sim.Paper().contains(u"Masło\n")) << Sim.Paper().toStdString();
}

TEST(PosnetCodePage, PolishLettersAndTableElementsInEachPage)
{
    struct TCase {
        TPosnetCodePage Page;
        QByteArray Bytes;
        QString Text;
    };
    // The same text is checked in three pages, in both directions, so each page's mapping must
    // round-trip exactly.
    const TCase cases[] = {
        {TPosnetCodePage::Windows1250, "\xAF\xF3\xB3\x9Cw \xA5\xB9 \x81\xB2\xB8", u"Żółśw Ąą └│┼"_qs},
        {TPosnetCodePage::Latin2, "\xAF\xF3\xB3\xB6w \xA1\xB1 \x81\x89\x8B", u"Żółśw Ąą └│┼"_qs},
        {TPosnetCodePage::Mazovia, "\xA1\xA2\x92\x9Ew \x8F\x86 \xC8\xBA\xCE", u"Żółśw Ąą └│┼"_qs},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(int(c.Page));
        EXPECT_EQ(DecodePosnetText(c.Bytes, c.Page), c.Text);
        EXPECT_EQ(EncodePosnetText(c.Text, c.Page), c.Bytes);
    }
}

TEST(PosnetDevice, CodePageOfTheDeviceReadsTheTexts)
{
    TSimProcess sim;
    // --code-page 2 sets the page the device reads texts with. The expected "Masło" shows that
    // this page is Mazovia.
    ASSERT_TRUE(sim.Start({QStringLiteral("--protocol"), QStringLiteral("posnet"), QStringLiteral("--code-page"),
                           QStringLiteral("2")}));
    TLinkClient link = TLinkClient::Tcp(sim.TcpPort);
    ASSERT_EQ(Ask(link, "\x02" "trinit\t#911D\x03"), QByteArray("\x02" "trinit\t#911D\x03"));
    // "Masło" in Mazovia: ł is 0x92.
    EXPECT_EQ(Ask(link, "\x02" "trline\tnaMas\x92" "o\tvt1\tpr350\t#21CE\x03"), QByteArray("\x02" "trline\t#56B5\x03"));
    EXPECT_EQ(Ask(link, "\x02" "trend\t#2902\x03"), QByteArray("\x02" "trend\t#2902\x03"));
    EXPECT_TRUE(sim.Paper().contains(u"Masło\n")) << sim.Paper().toStdString();
}
