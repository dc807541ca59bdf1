/*
 * Reads the environment orders that steer the simulated reader and turns the fields file into
 * UTF-16 items. FromEnvironment parses the failure list and picks the fields path. ReadFieldsFile
 * then reads that path line by line, undoes the backslash escapes and converts each line from
 * UTF-8 with Utf16.
 */
#include "SimOrders.h"

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <sstream>

namespace {
// Finds the folder of the shared object that holds this function, and falls back to the current
// folder.
std::string LibraryFolder()
{
    Dl_info Info{};
    if (!dladdr(reinterpret_cast<void*>(&LibraryFolder), &Info) || !Info.dli_fname)
        return ".";
    const std::string Path = Info.dli_fname;
    const auto Slash = Path.rfind('/');
    return Slash == std::string::npos ? "." : Path.substr(0, Slash);
}

std::string Unescape(const std::string& Line)
{
    std::string Result;
    for (std::size_t I = 0; I < Line.size(); ++I) {
        // A lone backslash at the end of the line is kept as it is, and an unknown escape such as
        // \t keeps both of its characters.
        if (Line[I] != '\\' || I + 1 == Line.size()) {
            Result += Line[I];
            continue;
        }
        const char Next = Line[++I];
        if (Next == 'r')
            Result += '\r';
        else if (Next == 'n')
            Result += '\n';
        else if (Next == '\\')
            Result += '\\';
        else
            Result += {'\\', Next};
    }
    return Result;
}
}

TSimOrders TSimOrders::FromEnvironment()
{
    TSimOrders Orders;
    if (const char* Fail = std::getenv("COMBOOCR_SIM_FAIL")) {
        std::stringstream List(Fail);
        std::string Order;
        while (std::getline(List, Order, ',')) {
            const auto Colon = Order.find(':');
            // An order without a colon fails with code 1, so read:5,create gives read 5 and create
            // 1. A repeated call keeps its last code, and atoi turns a non-numeric code into 0,
            // which means success.
            const std::string Call = Order.substr(0, Colon);
            Orders.Failures[Call] = Colon == std::string::npos ? 1 : std::atoi(Order.c_str() + Colon + 1);
        }
    }
    const char* Fields = std::getenv("COMBOOCR_SIM_FIELDS");
    // An empty variable counts as unset.
    Orders.FieldsPath = Fields && *Fields ? Fields : LibraryFolder() + "/comboOcr-fields.txt";
    return Orders;
}

int TSimOrders::FailureOf(const std::string& Call) const
{
    const auto Found = Failures.find(Call);
    return Found == Failures.end() ? 0 : Found->second;
}

bool ReadFieldsFile(const std::string& Path, std::vector<std::u16string>& Items)
{
    std::ifstream File(Path, std::ios::binary);
    if (!File)
        return false;
    std::string Line;
    while (std::getline(File, Line)) {
        // Blank lines are skipped, so an empty file gives no items yet still returns true.
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (!Line.empty())
            Items.push_back(Utf16(Unescape(Line)));
    }
    return true;
}

std::u16string Utf16(const std::string& Utf8)
{
    std::u16string Result;
    for (std::size_t I = 0; I < Utf8.size();) {
        const unsigned char Lead = Utf8[I];
        // The lead byte sets the sequence length. A stray continuation byte, or a sequence cut off
        // by the end of the string, becomes U+FFFD and advances by one byte.
        const int Length = Lead < 0x80 ? 1 : Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 0;
        if (Length == 0 || I + Length > Utf8.size()) {
            Result += u'\uFFFD';
            ++I;
            continue;
        }
        // 0x7F >> Length keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
        // three and 0x07 for four.
        char32_t Code = Length == 1 ? Lead : Lead & (0x7F >> Length);
        for (int K = 1; K < Length; ++K)
            Code = (Code << 6) | (static_cast<unsigned char>(Utf8[I + K]) & 0x3F);
        I += Length;
        // A code point above 0xFFFF becomes a surrogate pair. U+1F600 minus 0x10000 is 0xF600,
        // which gives 0xD83D and 0xDE00.
        if (Code >= 0x10000) {
            Code -= 0x10000;
            Result += static_cast<char16_t>(0xD800 + (Code >> 10));
            Result += static_cast<char16_t>(0xDC00 + (Code & 0x3FF));
        } else {
            Result += static_cast<char16_t>(Code);
        }
    }
    return Result;
}
