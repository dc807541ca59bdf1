// Hostile and wrong sales documents printed by the real kalvetor-fiscal
// against every printer family: the simulator program for the protocols the
// shell speaks itself, the stand-in library beside a copy of the program for
// Elzab and Farex. Each document either prints exactly the amounts the page
// computed, or is refused before any document command reaches the device;
// either way the device holds no open document afterwards.

#include "CliSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace
{

// ---- The documents ----

QString Field(const QString& Name, const QString& Value)
{
    // Value goes in unescaped, so callers pass ready XML such as &#9; or &lt;.
    return u"<field name=\"%1\">%2</field>"_qs.arg(Name, Value);
}

// Tax is either a tax letter, sent as stawka_symbol, or "rate:N", which sends an empty symbol and
// N as stawka_vat. For example, "rate:23" sends stawka_vat 23.
QString Line(const QString& Name, const QString& Quantity, const QString& Price, const QString& Tax = u"A"_qs)
{
    const QString TaxField = Tax.startsWith(u"rate:"_qs)
        ? Field(u"stawka_symbol"_qs, {}) + Field(u"stawka_vat"_qs, Tax.mid(5))
        : Field(u"stawka_symbol"_qs, Tax);
    return u"<row>"_qs + Field(u"nazwa"_qs, Name) + Field(u"sztuk"_qs, Quantity)
        + Field(u"s_cena_brutto"_qs, Price) + TaxField + u"</row>"_qs;
}

// Kind becomes posnet_id, which the refusal cases below expect to be a number from 0 to 7.
QString Payment(const QString& Kind, const QString& Name, const QString& Amount)
{
    return u"<row>"_qs + Field(u"posnet_id"_qs, Kind) + Field(u"nazwa"_qs, Name)
        + Field(u"wartosc"_qs, Amount) + u"</row>"_qs;
}

// The header of a receipt numbered PAR/1 and paid in cash; Fields are added
// to it, or replace its number.
QString Header(const QString& Fields = {})
{
    // If Fields already holds a "nrdok" field, the PAR/1 default is left out, so the document
    // carries one number only.
    return u"<table name=\"dk_faktury\"><row>"_qs + Field(u"id_dt"_qs, u"2"_qs)
        + (Fields.contains(u"\"nrdok\""_qs) ? QString() : Field(u"nrdok"_qs, u"PAR/1"_qs))
        + Field(u"forma_platnosci"_qs, u"Gotówka"_qs) + Fields + u"</row></table>"_qs;
}

// When Payments is empty, the payments table is left out entirely, not written as an empty table.
QString Receipt(const QStringList& Lines, const QStringList& Payments = {}, const QString& HeaderFields = {})
{
    QString Xml = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><dokument>"_qs + Header(HeaderFields)
        + u"<table name=\"dk_faktury_pr\">"_qs + Lines.join(QString()) + u"</table>"_qs;
    if (!Payments.isEmpty())
        Xml += u"<table name=\"dk_sprzedaz_pl\">"_qs + Payments.join(QString()) + u"</table>"_qs;
    return Xml + u"</dokument>"_qs;
}

// One document, and what each family is expected to do with it.
struct TCase {
    const char* Name;
    QString Xml;
    // The total the page computed; empty when the document is refused.
    QString Total;
    // Patterns the paper must show (printed), or the reason (refused).
    QStringList Shows;
    // The one family that refuses what the others print, and why.
    const char* RefusedBy = nullptr;
    // Read only when RefusedBy names the family under test.
    QString RefusedWhy = {};
};

const std::vector<TCase>& Cases()
{
    // Read only when the static List is first built. Its 2 × 6.49 = 12.98 is the total the other
    // cases compare against.
    const QString Chleb = Line(u"Chleb"_qs, u"2"_qs, u"6.49"_qs);
    // Worked totals: 2.5 × 3.99 = 9.975 rounds to 9.98 per line, and the two lines give 19.96,
    // whether the quantity is written with a comma or a dot. 0.125 × 40.00 = 5.00. 0.1255 × 10.00
    // = 1.255 rounds up to 1.26. 1.333 is cut to 1.33, and 0.5 × 1.33 = 0.665 gives 0.67. 3 × 1.33
    // = 3.99 while 3 × 1.333 = 3.999 gives 4.00, so that case is refused.
    static const std::vector<TCase> List {
        // Printed exactly as the page computed.
        { "no payment rows: the payment is the sum the printer adds up",
            Receipt({ Line(u"Mleko"_qs, u"2,5"_qs, u"3.99"_qs), Line(u"Kefir"_qs, u"2.5"_qs, u"3.99"_qs) }),
            u"19.96"_qs, { u"Mleko\\n[^\\n]*9\\.98 A"_qs } },
        { "a quantity in thousandths", Receipt({ Line(u"Ser"_qs, u"0,125"_qs, u"40.00"_qs) }), u"5.00"_qs,
            { u"Ser\\n[^\\n]*0\\.125[^\\n]*5\\.00 A"_qs } },
        { "a quantity in ten-thousandths", Receipt({ Line(u"Szafran"_qs, u"0,1255"_qs, u"10.00"_qs) }),
            u"1.26"_qs, { u"Szafran\\n[^\\n]*0\\.1255[^\\n]*1\\.26 A"_qs }, "farex",
            u"Pozycja 1: ilość 0,1255 ma więcej miejsc po przecinku, niż drukarka przyjmuje (3)."_qs },
        { "a price in tenths of a grosz that grosze still give",
            Receipt({ Line(u"Gwozdzie"_qs, u"0.5"_qs, u"1.333"_qs) }), u"0.67"_qs,
            { u"Gwozdzie\\n[^\\n]*1\\.33[^\\n]*0\\.67 A"_qs } },
        { "a TAB in a name keeps the line's tax letter",
            Receipt({ Line(u"Wodka&#9;vt3"_qs, u"1"_qs, u"10.00"_qs) }), u"10.00"_qs,
            { u"Wodka vt3\\n[^\\n]*10\\.00 A\\n"_qs } },
        { "CR in the names of a line and a payment",
            Receipt({ Line(u"Chleb&#13;razowy"_qs, u"2"_qs, u"6.49"_qs) },
                { Payment(u"0"_qs, u"Got&#13;owka"_qs, u"20"_qs) }),
            u"12.98"_qs, { u"Chleb razowy\\n"_qs } },
        { "ESC backslash and XML in the document number",
            Receipt({ Chleb }, {}, Field(u"nrdok"_qs, u"PAR&#27;\\1 \"x\" &lt;y&gt; &amp; 'z'"_qs)),
            u"12.98"_qs, {} },
        { "a comment inside a price", Receipt({ Line(u"Chleb"_qs, u"2"_qs, u"6<!-- 00 -->.49"_qs) }),
            u"12.98"_qs, {} },
        { "a comma in a name stays between its digits",
            Receipt({ Line(u"Woda źródlana 1,5 l"_qs, u"6"_qs, u"2.49"_qs, u"rate:23"_qs) }), u"14.94"_qs,
            { u"Woda (zrodlana 1\\.5|źródlana 1,5) l\\n"_qs } },

        // Refused before anything is sent.
        { "no lines table", u"<d>"_qs + Header() + u"</d>"_qs, {}, { u"nie zawiera pozycji"_qs } },
        { "a misnamed lines table",
            u"<d>"_qs + Header() + u"<table name=\"dk_faktury_pr2\">"_qs + Chleb + u"</table></d>"_qs, {},
            { u"nie zawiera pozycji"_qs } },
        { "rows outside the lines table", u"<d>"_qs + Header() + Chleb + u"</d>"_qs, {},
            { u"nie zawiera pozycji"_qs } },
        { "payment kind abc", Receipt({ Chleb }, { Payment(u"abc"_qs, u"Bon"_qs, u"12.98"_qs) }), {},
            { u"rodzaj płatności (posnet_id) „abc” nie jest liczbą od 0 do 7"_qs } },
        { "payment kind 256", Receipt({ Chleb }, { Payment(u"256"_qs, u"Bon"_qs, u"12.98"_qs) }), {},
            { u"„256”"_qs } },
        { "payment kind -256", Receipt({ Chleb }, { Payment(u"-256"_qs, u"Bon"_qs, u"12.98"_qs) }), {},
            { u"„-256”"_qs } },
        { "payment kind 2147483648",
            Receipt({ Chleb }, { Payment(u"2147483648"_qs, u"Bon"_qs, u"12.98"_qs) }), {},
            { u"„2147483648”"_qs } },
        { "VAT rate -1", Receipt({ Line(u"Chleb"_qs, u"1"_qs, u"2"_qs, u"rate:-1"_qs) }), {},
            { u"stawka VAT -1 nie jest stawką od 0 do 99"_qs } },
        { "VAT rate 100", Receipt({ Line(u"Chleb"_qs, u"1"_qs, u"2"_qs, u"rate:100"_qs) }), {},
            { u"stawka VAT 100 nie jest stawką od 0 do 99"_qs } },
        { "quantity 99999999999", Receipt({ Line(u"Chleb"_qs, u"99999999999"_qs, u"6.49"_qs) }), {},
            { u"ilość 99999999999 przekracza 99999,9999"_qs } },
        { "3037000 x 3037000", Receipt({ Line(u"Chleb"_qs, u"3037000"_qs, u"3037000"_qs) }), {},
            { u"ilość 3037000 przekracza"_qs } },
        { "3 x 1.333", Receipt({ Line(u"Chleb"_qs, u"3"_qs, u"1.333"_qs) }), {},
            { u"3 × 1,33 zł nie daje wartości 4,00 zł"_qs } },
        { "a payment short of the total", Receipt({ Chleb }, { Payment(u"0"_qs, u"Gotówka"_qs, u"1.00"_qs) }),
            {}, { u"Płatności (1,00 zł) nie pokrywają sumy paragonu (12,98 zł)."_qs } },
        { "ESC backslash in the buyer's NIP",
            Receipt({ Chleb }, {}, Field(u"a_nip"_qs, u"5250000000&#27;\\"_qs)), {}, { u"NIP nabywcy"_qs } },
    };
    // The list is built once and shared by every family and every test.
    return List;
}

// ---- The families ----

// One printer family behind kalvetor-fiscal.
class TFamily
{
public:
    virtual ~TFamily() = default;
    // Must have returned true before any other member is used.
    virtual bool Start() = 0;
    // Prints the document file as the page's printReceipt does.
    virtual TRun Print(const QString& File) = 0;
    virtual QString Paper() const = 0;
    // How many documents the device was asked to begin so far.
    virtual int Begun() const = 0;
    // Not const, because a simulated family asks the device over its control socket.
    virtual bool DocumentOpen() = 0;
};

// A protocol the shell speaks itself, against the simulator program.
class TSimulatedFamily : public TFamily
{
public:
    // BeginMarks are substrings of the sent bytes; each occurrence counts as one document begun.
    // Posnet has two such marks, one for receipts and one for invoices.
    TSimulatedFamily(const QString& SimProtocol, const QString& Protocol, QStringList BeginMarks)
        : FSimProtocol(SimProtocol)
        , FProtocol(Protocol)
        , FBeginMarks(std::move(BeginMarks))
    {
    }
    // Verbose is on because Begun reads the log, which the simulator writes only in verbose mode.
    bool Start() override { return FSim.Start(FSimProtocol, true); }
    TRun Print(const QString& File) override
    {
        // Uses the default environment and working folder; only the port differs per family.
        return RunProgram(
            CliProgram(), { u"--protocol"_qs, FProtocol, u"--port"_qs, FSim.TcpPort(), u"print"_qs, File });
    }
    QString Paper() const override { return FSim.Paper(); }
    // The begin commands among the bytes the device received, as its log
    // shows them ("link > bytes"; the device's own line about each command
    // repeats it).
    int Begun() const override
    {
        int Count = 0;
        // Only " > " lines count, since the device's own line about a command repeats its bytes
        // and would double every count.
        for (const QString& Line : FSim.Log().split(u'\n'))
            if (Line.contains(u" > "_qs))
                for (const QString& Mark : FBeginMarks)
                    Count += int(Line.count(Mark));
        return Count;
    }
    // Any value other than "none" counts as open, including the empty string given when no answer
    // came.
    bool DocumentOpen() override { return FSim.Status(u"document"_qs) != u"none"_qs; }

private:
    TSimulator FSim;
    QString FSimProtocol;
    QString FProtocol;
    QStringList FBeginMarks;
};

// A maker's library: a copy of the program with the stand-in beside it.
class TLibraryFamily : public TFamily
{
public:
    bool Start() override
    {
        FEnv = QProcessEnvironment::systemEnvironment();
        Configure(FEnv, FData.path());
        // Stops at the first step that fails. QFile::copy refuses an existing target, so a second
        // Start on the same object returns false.
        return FProgram.isValid() && FData.isValid() && QFile::copy(CliProgram(), Program())
            && QFile::copy(StandIn(), FProgram.filePath(LibraryFile()));
    }
    TRun Print(const QString& File) override
    {
        // Runs from the system temp folder, keeping the working folder apart from the program
        // folder, as the library tests do.
        return RunProgram(Program(),
            { u"--protocol"_qs, Protocol(), u"--port"_qs, Port(), u"print"_qs, File }, FEnv,
            QDir::tempPath());
    }

protected:
    virtual QString Protocol() const = 0;
    virtual QString Port() const = 0;
    virtual QString StandIn() const = 0;
    virtual QString LibraryFile() const = 0;
    // Points the stand-in's files at Folder.
    virtual void Configure(QProcessEnvironment& Env, const QString& Folder) const = 0;

    QString DataFile(const QString& Name) const
    {
        QFile File(FData.filePath(Name));
        return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
    }

private:
    QString Program() const { return FProgram.filePath(u"kalvetor-fiscal"_qs); }

    QTemporaryDir FProgram;
    QTemporaryDir FData;
    QProcessEnvironment FEnv;
};

class TElzabFamily : public TLibraryFamily
{
public:
    QString Paper() const override { return DataFile(u"paper.txt"_qs); }
    // Counts every begin call in the journal, whatever its result.
    int Begun() const override { return int(Journal().count(u"ReceiptBegin()"_qs)); }
    bool DocumentOpen() override
    {
        // The device lives in the library; the journal tells whether the
        // last document begun was ended or cancelled.
        const QString Calls = Journal();
        // Only a begin that returned 0 counts. A journal ending in "ReceiptBegin() = 0" followed
        // by "ReceiptCancel() = 0" is closed; one ending in "ReceiptBegin() = 0" alone is open; an
        // empty journal means nothing is open.
        const qsizetype Began = Calls.lastIndexOf(u"ReceiptBegin() = 0"_qs);
        return Began >= 0 && Calls.indexOf(u"ReceiptEnd(0) = 0"_qs, Began) < 0
            && Calls.indexOf(u"ReceiptCancel() = 0"_qs, Began) < 0;
    }

protected:
    QString Protocol() const override { return u"elzab"_qs; }
    // A port the port list offers on Linux.
    QString Port() const override { return u"/dev/ttyUSB0"_qs; }
    QString StandIn() const override { return QStringLiteral(ELZAB_STAND_IN); }
    QString LibraryFile() const override { return u"libelzabdr.so"_qs; }
    void Configure(QProcessEnvironment& Env, const QString& Folder) const override
    {
        Env.insert(u"KALVETOR_ELZAB_PAPER"_qs, Folder + u"/paper.txt"_qs);
        Env.insert(u"KALVETOR_ELZAB_STATE"_qs, Folder + u"/state.txt"_qs);
        Env.insert(u"KALVETOR_ELZAB_JOURNAL"_qs, Folder + u"/journal.txt"_qs);
    }

private:
    QString Journal() const { return DataFile(u"journal.txt"_qs); }
};

class TFarexFamily : public TLibraryFamily
{
public:
    QString Paper() const override { return DataFile(u"fprnuser-paper.txt"_qs); }
    // The device opens a receipt with its first sale line and prints its
    // heading at once.
    int Begun() const override { return int(Paper().count(u"PARAGON FISKALNY"_qs)); }
    // A state file that is missing reads as empty and so counts as closed.
    bool DocumentOpen() override { return DataFile(u"fprnuser-state.txt"_qs).contains(u"open=1"_qs); }

protected:
    QString Protocol() const override { return u"farex"_qs; }
    QString Port() const override { return u"/dev/ttyS0"_qs; }
    QString StandIn() const override { return QStringLiteral(FAREX_STAND_IN); }
    QString LibraryFile() const override { return u"libfprnuser.so"_qs; }
    void Configure(QProcessEnvironment& Env, const QString& Folder) const override
    {
        Env.insert(u"FPRNUSER_SIM_DIR"_qs, Folder);
    }
};

// Any name not matched above, "farex" included, gives the Farex family.
std::unique_ptr<TFamily> MakeFamily(const std::string& Name)
{
    if (Name == "thermal")
        return std::make_unique<TSimulatedFamily>(u"thermal"_qs, u"Thermal"_qs, QStringList { u"$h"_qs });
    if (Name == "emar")
        return std::make_unique<TSimulatedFamily>(u"emar"_qs, u"Emar"_qs, QStringList { u"$h"_qs });
    if (Name == "posnet")
        return std::make_unique<TSimulatedFamily>(
            u"posnet"_qs, u"Posnet"_qs, QStringList { u"trinit"_qs, u"trfvinit"_qs });
    if (Name == "novitus")
        return std::make_unique<TSimulatedFamily>(
            u"novitus"_qs, u"Novitus XML"_qs, QStringList { u"action=\"begin\""_qs });
    if (Name == "elzab")
        return std::make_unique<TElzabFamily>();
    return std::make_unique<TFarexFamily>();
}

QString Total(const QString& Amount)
{
    // Builds a pattern for "SUMA PLN", one or more spaces, the amount with its dot escaped, then a
    // newline. For example, "19.96" matches "SUMA PLN      19.96\n" but not "19x96".
    return u"SUMA PLN +"_qs + QRegularExpression::escape(Amount) + u"\\n"_qs;
}

class DocumentTable : public testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        // One family and one folder serve every case in a test, so the device state and the paper
        // carry over from case to case.
        Family = MakeFamily(GetParam());
        ASSERT_TRUE(Family->Start());
        ASSERT_TRUE(Folder.isValid());
    }

    QString Write(const QString& Xml)
    {
        // Every case writes the same document.xml; Truncate removes the tail left by a longer
        // previous document.
        const QString Path = Folder.filePath(u"document.xml"_qs);
        QFile File(Path);
        EXPECT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
        File.write(Xml.toUtf8());
        return Path;
    }

    std::unique_ptr<TFamily> Family;
    QTemporaryDir Folder;
};

TEST_P(DocumentTable, EachDocumentPrintsThePagesAmountsOrIsRefusedBeforeItIsBegun)
{
    for (const TCase& C : Cases()) {
        SCOPED_TRACE(C.Name);
        // A case is refused by every family when it has no Total, or by one family only when
        // RefusedBy names it, as with the ten-thousandths case on farex.
        const bool Refused = C.Total.isEmpty() || (C.RefusedBy && GetParam() == C.RefusedBy);
        const int BegunBefore = Family->Begun();
        // The paper keeps growing across cases, so only the text added by this run is checked.
        const qsizetype PaperBefore = Family->Paper().size();
        const TRun Run = Family->Print(Write(C.Xml));
        const QString Printed = Family->Paper().mid(PaperBefore);
        if (Refused) {
            // Reasons shared by all families are in Shows[0]; a single family's reason is in
            // RefusedWhy.
            const QString Why = C.Total.isEmpty() ? C.Shows.value(0) : C.RefusedWhy;
            EXPECT_EQ(Run.ExitCode, 1) << Run.Err.toStdString();
            EXPECT_TRUE(Run.Out.startsWith(u"receiptPrinted(1,false, \""_qs)) << Run.Out.toStdString();
            EXPECT_TRUE(Run.Out.contains(Why)) << Run.Out.toStdString();
            // An unchanged count shows the refusal came before any begin command reached the
            // device.
            EXPECT_EQ(Family->Begun(), BegunBefore);
            EXPECT_FALSE(Printed.contains(u"PARAGON"_qs)) << Printed.toStdString();
        } else {
            EXPECT_EQ(Run.ExitCode, 0) << Run.Out.toStdString() << Run.Err.toStdString();
            EXPECT_TRUE(Run.Out.startsWith(u"receiptPrinted(1,true, \""_qs)) << Run.Out.toStdString();
            EXPECT_EQ(Family->Begun(), BegunBefore + 1);
            EXPECT_TRUE(Printed.contains(QRegularExpression(Total(C.Total)))) << Printed.toStdString();
            for (const QString& Pattern : C.Shows)
                EXPECT_TRUE(Printed.contains(QRegularExpression(Pattern))) << Pattern.toStdString() << "\n"
                                                                           << Printed.toStdString();
        }
        // Checked after both outcomes, so the next case starts with no document open.
        EXPECT_FALSE(Family->DocumentOpen());
    }
}

// A document kept back from the development of the checks: quantities in
// thousandths, a comma in a name, Polish letters and two payment forms.
TEST_P(DocumentTable, HeldOutDocumentPrintsThePagesTotal)
{
    // Worked lines: 0.375 × 39.90 = 14.9625 gives 14.96, 6 × 2.49 = 14.94, and 1.245 × 4.99 =
    // 6.21255 gives 6.21. The payments, 50.00 + 29,10, add up to exactly 79.10.
    const QString Xml = Receipt({ Line(u"Ser żółty, plastry"_qs, u"0,375"_qs, u"39,90"_qs, u"C"_qs),
                                    Line(u"Woda źródlana 1,5 l"_qs, u"6"_qs, u"2,49"_qs, u"A"_qs),
                                    Line(u"Jabłka Szampion"_qs, u"1,245"_qs, u"4,99"_qs, u"C"_qs),
                                    Line(u"Kawa ziarnista"_qs, u"1"_qs, u"42.99"_qs, u"rate:23"_qs) },
        { Payment(u"1"_qs, u"Karta"_qs, u"50.00"_qs), Payment(u"0"_qs, u"Gotówka"_qs, u"29,10"_qs) });
    const TRun Run = Family->Print(Write(Xml));
    EXPECT_EQ(Run.ExitCode, 0) << Run.Out.toStdString() << Run.Err.toStdString();
    EXPECT_TRUE(Run.Out.startsWith(u"receiptPrinted(1,true, \""_qs)) << Run.Out.toStdString();
    // 14.96 + 14.94 + 6.21 + 42.99, as the page adds up its rounded lines.
    const QString Paper = Family->Paper();
    EXPECT_TRUE(Paper.contains(QRegularExpression(Total(u"79.10"_qs)))) << Paper.toStdString();
    // Each rounded line value with its letter; the "rate:23" line is expected under A.
    for (const char* Value : { "14.96 C", "14.94 A", "6.21 C", "42.99 A" })
        EXPECT_TRUE(Paper.contains(QString::fromLatin1(Value))) << Value << "\n" << Paper.toStdString();
    EXPECT_FALSE(Family->DocumentOpen());
}

// The family name becomes the suffix of each instance's test name.
INSTANTIATE_TEST_SUITE_P(Family, DocumentTable,
    testing::Values("thermal", "emar", "posnet", "novitus", "elzab", "farex"),
    [](const testing::TestParamInfo<std::string>& Info) { return Info.param; });

} // namespace
