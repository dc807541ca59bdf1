// One table of hostile texts through the cleaning step of every printer
// family: whatever a text holds, it stays one text of one field of one
// command.

#include "core/TextUtils.h"
#include "core/Windows1250.h"
#include "fiscal/drivers/LibraryText.h"
#include "fiscal/drivers/novitus/NovitusText.h"
#include "fiscal/drivers/posnet/PosnetField.h"
#include "fiscal/drivers/thermal/ThermalFrame.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace
{
const QString HostileTexts[] = {
    u"Wodka\tvt3"_qs, // a Posnet field of its own
    u"Chleb\rMleko"_qs, // the end of a Thermal text
    u"Ser\nzolty"_qs,
    u"5250000000\x1b\\"_qs, // the end of a Thermal frame
    u"\x1bP0$e8E\x1b\\"_qs, // a whole Thermal cancel
    u"\x02trcancel\t#1D4E\x03"_qs, // a whole Posnet frame
    u"\"/><receipt action=\"cancel\"/><x a=\""_qs, // out of a Novitus attribute
    u"</item><item name=\"x\">"_qs,
    u"a & b <c> 'd' &amp;"_qs,
    QString::fromUtf16(u"NUL\0cut", 7), // the end of a C string
    u"\x01\x7f\x85\x9f"_qs,
    u"Woda źródlana 1,5 l — „gazowana”"_qs,
};

bool HasControl(const QString& Text, QStringView Kept = {})
{
    return WithoutControls(Text, Kept) != Text;
}
} // namespace

TEST(HostileText, ThermalTextCannotEndItsTextOrFrame)
{
    for (const QString& Text : HostileTexts) {
        SCOPED_TRACE(Text.toStdString());
        const QByteArray Bytes = ThermalText(Text);
        // A sale line: number, command, name CR quantity CR letter/price/value/.
        const QByteArray Body = "1$l" + Bytes + "\r1.00\rA/1.00/1.00/";
        EXPECT_EQ(Body.count('\r'), 2);
        EXPECT_FALSE(Body.contains('\x1b'));
        const QByteArray Framed = ThermalFrame(Body);
        EXPECT_EQ(Framed.indexOf("\x1b\\"), Framed.size() - 2);
        EXPECT_FALSE(HasControl(QString::fromUtf8(Bytes)));
        EXPECT_EQ(QString::fromUtf8(Bytes), WithoutControls(Text));
        // A buyer's address keeps its line breaks, and nothing else.
        EXPECT_FALSE(HasControl(QString::fromUtf8(ThermalText(Text, true)), u"\n"));
    }
}

TEST(HostileText, PosnetValueStaysOneField)
{
    for (const QString& Text : HostileTexts) {
        SCOPED_TRACE(Text.toStdString());
        const QByteArray Body = "trline" + PosnetField("na", Text) + PosnetField("vt", u"0"_qs) + '\t';
        const QList<QByteArray> Fields = Body.split('\t');
        ASSERT_EQ(Fields.size(), 4);
        EXPECT_TRUE(Fields[1].startsWith("na"));
        EXPECT_EQ(Fields[2], "vt0");
        EXPECT_FALSE(Body.contains('\x02') || Body.contains('\x03'));
        EXPECT_EQ(DecodeWindows1250(Fields[1]), u"na"_qs + WithoutControls(Text));
        // Fields of several lines keep CR and LF, never a TAB.
        const QByteArray Lines = PosnetField("ad", Text, true);
        EXPECT_EQ(Lines.count('\t'), 1);
        EXPECT_FALSE(HasControl(DecodeWindows1250(Lines).mid(3), u"\r\n"));
    }
}

TEST(HostileText, NovitusTextStaysInItsAttributeOrElement)
{
    for (const QString& Text : HostileTexts) {
        SCOPED_TRACE(Text.toStdString());
        const QByteArray Xml = (u"<item name=\""_qs + NovitusAttribute(Text) + u"\" ptu=\"A\"><customer>"_qs
            + NovitusContent(Text) + u"</customer></item>"_qs)
                                   .toUtf8();
        pugi::xml_document Doc;
        ASSERT_TRUE(Doc.load_buffer(
            Xml.constData(), size_t(Xml.size()), pugi::parse_default | pugi::parse_ws_pcdata));
        const pugi::xml_node Item = Doc.first_child();
        EXPECT_STREQ(Item.name(), "item");
        EXPECT_FALSE(Item.next_sibling());
        EXPECT_EQ(std::distance(Item.attributes_begin(), Item.attributes_end()), 2);
        EXPECT_STREQ(Item.attribute("ptu").value(), "A");
        EXPECT_EQ(QString::fromUtf8(Item.attribute("name").value()), WithoutControls(Text));
        const pugi::xml_node Customer = Item.first_child();
        EXPECT_STREQ(Customer.name(), "customer");
        EXPECT_FALSE(Customer.next_sibling());
        // XML reads a CR LF or a lone CR as one LF.
        EXPECT_EQ(QString::fromUtf8(Customer.text().get()),
            WithoutControls(Text, u"\r\n").replace(u"\r\n"_qs, u"\n"_qs).replace(u'\r', u'\n'));
    }
}

TEST(HostileText, LibraryTextIsOneWholeCString)
{
    for (const QString& Text : HostileTexts) {
        SCOPED_TRACE(Text.toStdString());
        const QByteArray Bytes = LibraryText(Text);
        EXPECT_EQ(qstrlen(Bytes.constData()), size_t(Bytes.size()));
        EXPECT_EQ(QString::fromUtf8(Bytes.constData()), WithoutControls(Text));
    }
}
