/*
 * Converts between Unicode and the single-byte code pages of a Posnet printer. Bytes below 0x80
 * pass through unchanged. A higher byte is first matched against the page's eleven table-drawing
 * codes, then, for Mazovia, against its Polish letters, and only then decoded by the page's base
 * Qt codec. Encoding builds its reverse table from this same byte decoding, so the two directions
 * agree.
 */
#include "devices/posnet/PosnetCodePage.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>
#include <array>

namespace {

// └ ┘ ┌ ┐ ┴ ┬ ├ ┤ │ ─ ┼, in the order of the protocol's table.
constexpr std::array<char16_t, 11> BoxElements {u'└', u'┘', u'┌', u'┐', u'┴', u'┬', u'├', u'┤', u'│', u'─', u'┼'};

// Where each page keeps the table-drawing elements.
const std::array<unsigned char, 11> &BoxCodes(TPosnetCodePage Page)
{
    // Position i in each array is the byte that prints BoxElements[i], so the order must follow
    // BoxElements.
    static const std::array<unsigned char, 11> windows {0x81, 0x88, 0x90, 0x98, 0xA0, 0xA4,
                                                        0xA8, 0xAD, 0xB2, 0xB4, 0xB8};
    static const std::array<unsigned char, 11> mazovia {0xC8, 0xBC, 0xC9, 0xBB, 0xCA, 0xCB,
                                                        0xCC, 0xB9, 0xBA, 0xCD, 0xCE};
    static const std::array<unsigned char, 11> latin2 {0x81, 0x82, 0x83, 0x84, 0x85, 0x86,
                                                       0x87, 0x88, 0x89, 0x8A, 0x8B};
    switch (Page) {
    case TPosnetCodePage::Mazovia: return mazovia;
    case TPosnetCodePage::Latin2: return latin2;
    // Windows1250, and any value outside the enum, falls back to the Windows table.
    default: return windows;
    }
}

// Mazovia is code page 437 with the Polish letters in these places.
const QHash<unsigned char, char16_t> &MazoviaLetters()
{
    static const QHash<unsigned char, char16_t> letters {
        {0x86, u'ą'}, {0x8D, u'ć'}, {0x8F, u'Ą'}, {0x90, u'Ę'}, {0x91, u'ę'}, {0x92, u'ł'},
        {0x95, u'Ć'}, {0x98, u'Ś'}, {0x9C, u'Ł'}, {0x9E, u'ś'}, {0xA0, u'Ź'}, {0xA1, u'Ż'},
        {0xA2, u'ó'}, {0xA3, u'Ó'}, {0xA4, u'ń'}, {0xA5, u'Ń'}, {0xA6, u'ź'}, {0xA7, u'ż'},
    };
    return letters;
}

const char *BaseName(TPosnetCodePage Page)
{
    switch (Page) {
    case TPosnetCodePage::Mazovia: return "IBM437";
    case TPosnetCodePage::Latin2: return "ISO-8859-2";
    default: return "windows-1250";
    }
}

// What one byte of the page prints as.
QChar DecodeByte(unsigned char Byte, TPosnetCodePage Page)
{
    if (Byte < 0x80)
        return QChar(char16_t(Byte));
    const auto &box = BoxCodes(Page);
    for (size_t i = 0; i < box.size(); ++i)
        if (box[i] == Byte)
            return QChar(BoxElements[i]);
    // These letters replace the IBM437 meaning of their bytes; the box codes checked above take
    // priority over them.
    if (Page == TPosnetCodePage::Mazovia && MazoviaLetters().contains(Byte))
        return QChar(MazoviaLetters().value(Byte));
    // A new decoder for each byte means no error state carries over from one byte to the next.
    QStringDecoder decoder(BaseName(Page));
    const QString s = decoder.decode(QByteArray(1, char(Byte)));
    // A byte the codec cannot map, or maps to more than one UTF-16 unit, prints as "?".
    return s.size() == 1 && !decoder.hasError() ? s.at(0) : QChar(u'?');
}

} // namespace

QString DecodePosnetText(const QByteArray &Bytes, TPosnetCodePage Page)
{
    QString text;
    text.reserve(Bytes.size());
    for (const char c : Bytes)
        text += DecodeByte(static_cast<unsigned char>(c), Page);
    return text;
}

QByteArray EncodePosnetText(const QString &Text, TPosnetCodePage Page)
{
    // The page's own bytes for every character it prints; the table
    // elements at the places the protocol gives them.
    QHash<char16_t, char> table;
    // The loop runs from 0xFF down, so when two bytes decode to the same character the lower byte
    // is inserted last and wins. Bytes that decode to "?" are left out, so they never become
    // targets.
    for (int b = 0xFF; b >= 0x80; --b) {
        const QChar c = DecodeByte(static_cast<unsigned char>(b), Page);
        if (c != u'?')
            table.insert(c.unicode(), char(b));
    }
    // The box entries are inserted afterwards so they override any other byte the base codec gives
    // for the same drawing character.
    const auto &box = BoxCodes(Page);
    for (size_t i = 0; i < box.size(); ++i)
        table.insert(BoxElements[i], char(box[i]));
    QByteArray bytes;
    bytes.reserve(Text.size());
    for (const QChar c : Text) {
        // ASCII goes out as itself without the table; anything the table lacks becomes "?".
        if (c.unicode() < 0x80)
            bytes += char(c.unicode());
        else
            bytes += table.value(c.unicode(), '?');
    }
    return bytes;
}
