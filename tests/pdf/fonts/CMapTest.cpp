/*
 * Checks how PdfCMap splits byte strings into codes and maps them to CIDs and text. parse builds a
 * map from CMap source, next reads one code at an offset, and lookupCid and lookupText query a
 * single code; predefined and orderingUnicode load installed CMap and CID-to-Unicode resources.
 * The local split helper drives next across a whole string, so most cases compare lists of code,
 * length and CID triples. The cases cover codespaces, malformed ranges, entry caps, ToUnicode
 * forms, usecmap inheritance, a write-then-parse round trip and the predefined GBK map, which is
 * skipped when its resource file is absent.
 */
#include "FontTestUtil.h"

#include "pdf/fonts/PdfCMap.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace pdf;
using fonttest::utf8;

namespace {

// One code as next reports it: the code value, how many bytes it took, and the CID it maps to.
struct Split {
    uint32_t code;
    int length;
    uint32_t cid;
};

// Walks the string from offset 0, appending each result and moving on by its length; the loop
// relies on next reporting at least one byte per code.
std::vector<Split> split(const PdfCMap& map, std::string_view bytes) {
    std::vector<Split> out;
    for (size_t pos = 0; pos < bytes.size();) {
        auto c = map.next(bytes, pos);
        out.push_back({c.code, c.length, c.cid});
        pos += size_t(c.length);
    }
    return out;
}

// Split is a plain aggregate with no comparison of its own, so whole triples are compared here.
bool operator==(const Split& a, const Split& b) {
    return a.code == b.code && a.length == b.length && a.cid == b.cid;
}

// Treats the presence of the GBK-EUC-H file under resourceDirectory as the sign that predefined
// CMaps are installed, so the GBK case can skip instead of failing.
bool haveResources() {
    return std::filesystem::exists(PdfCMap::resourceDirectory() + "/cMap/Adobe-GB1/GBK-EUC-H");
}

} // namespace

TEST(CMap, SplitsByMappedCodesWithoutCodespace) {
    // No codespace is given, so code lengths come from the mapped codes themselves: <20> is a
    // one-byte code and <8140> a two-byte one.
    auto map = PdfCMap::parse("2 begincidchar <20> 1 <8140> 633 endcidchar");
    ASSERT_TRUE(map);
    // 20 | 81 40 | unmatched 7F: code 32, one byte
    auto parts = split(*map, "\x20\x81\x40\x7F");
    ASSERT_EQ(parts.size(), 3u);
    // The extra parentheses keep the commas inside the braces from splitting the macro arguments.
    EXPECT_TRUE((parts[0] == Split{0x20, 1, 1}));
    EXPECT_TRUE((parts[1] == Split{0x8140, 2, 633}));
    EXPECT_TRUE((parts[2] == Split{32, 1, 32}));
}

TEST(CMap, CodespaceDecidesCodeLength) {
    // One-byte codes run from 00 to 80, and two-byte codes take first bytes 81 to FE and second
    // bytes 40 to FE; the cidrange numbers 8140 upward from CID 100.
    auto map = PdfCMap::parse("2 begincodespacerange <00> <80> <8140> <FEFE> endcodespacerange\n"
                              "1 begincidrange <8140> <817E> 100 endcidrange\n"
                              "1 beginnotdefrange <8240> <82FE> 7 endnotdefrange");
    ASSERT_TRUE(map);
    auto parts = split(*map, std::string("\x41\x81\x42\x82\x50\xFF", 6));
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_TRUE((parts[0] == Split{0x41, 1, 0})); // in the codespace, unmapped: CID 0
    // 0x8142 lies two past the start of the cidrange, so its CID is 100 + 2 = 102.
    EXPECT_TRUE((parts[1] == Split{0x8142, 2, 102}));
    EXPECT_TRUE((parts[2] == Split{0x8250, 2, 7})); // notdef range
    EXPECT_EQ(parts[3].length, 1);                  // outside every codespace: one byte
}

TEST(CMap, HostileRangesAreDroppedNotFatal) {
    auto map =
        PdfCMap::parse("3 begincidrange <0050> <0010> 5 <0000> <FFFF> 1 <FFFFFFFFFF> <00> 3 endcidrange\n"
                       "1 begincidchar <0041> 4294967295 endcidchar\n"
                       "1 beginbfrange <0000> <0002> [<0041> <0042>] endbfrange");
    ASSERT_TRUE(map);
    uint32_t cid = 0;
    EXPECT_TRUE(map->lookupCid(0x0020, 2, cid));
    // In <0000> <FFFF> starting at CID 1, code 0x20 maps to 1 + 0x20 = 0x21 and code 0xFFFF to 1 +
    // 0xFFFF = 0x10000, so the CID is not cut to 16 bits.
    EXPECT_EQ(cid, 0x21u); // from the <0000> <FFFF> range, not the reversed one
    EXPECT_TRUE(map->lookupCid(0xFFFF, 2, cid));
    EXPECT_EQ(cid, 0x10000u);
    EXPECT_EQ(map->entryCount(), 3u); // two CID ranges and the short bfrange (first two codes)
    // The bfrange array has two strings for three codes: code 0 gets A, code 1 gets B, and code 2
    // is left without text.
    EXPECT_EQ(utf8(map->lookupText(0x0001, 2)), "B");
    EXPECT_EQ(utf8(map->lookupText(0x0002, 2)), "");
}

TEST(CMap, EntryCountsAreCapped) {
    // No count precedes begincidchar and every entry repeats code <01>; the count still stops
    // exactly at kMaxEntries, so duplicates are counted one by one and are not merged before the
    // cap applies.
    std::string data = "begincidchar\n";
    for (size_t i = 0; i < PdfCMap::kMaxEntries + 10; ++i)
        data += "<01> 1\n";
    data += "endcidchar";
    auto map = PdfCMap::parse(data);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->entryCount(), PdfCMap::kMaxEntries);
}

TEST(CMap, ToUnicodeForms) {
    // The map sits inside PostScript resource boilerplate that parse has to step over; text values
    // are UTF-16BE, so <D83DDE00> is one surrogate pair and <00660066> is two characters.
    auto map = PdfCMap::parse("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                              "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                              "3 beginbfchar <0003> <0020> <0004> <D83DDE00> <0005> <00660066> endbfchar\n"
                              "3 beginbfrange <0010> <0012> <0041> <0020> <0021> [<0061> <00660069>] "
                              "<0030> <0031> <D835DC00> endbfrange\n"
                              "endcmap CMapName currentdict /CMap defineresource pop end end");
    ASSERT_TRUE(map);
    struct Row {
        uint32_t code;
        const char* text;
    } rows[] = {
        {0x0003, " "}, {0x0004, "\U0001F600"}, {0x0005, "ff"}, {0x0010, "A"},          {0x0012, "C"},
        {0x0020, "a"}, {0x0021, "fi"},         {0x0013, ""},   {0x0031, "\U0001D401"},
    };
    // With a single destination string, a bfrange adds the offset to its last UTF-16 unit: 0x0012
    // gives 0x0041 + 2, which is C, and 0x0031 gives D835 DC01, the pair for U+1D401. 0x0013 lies
    // outside every range and yields empty text.
    for (const auto& r : rows)
        EXPECT_EQ(utf8(map->lookupText(r.code, 2)), r.text) << std::hex << r.code;
}

TEST(CMap, UseCMapInheritsCodesAndCodespace) {
    auto base = PdfCMap::parse("/CMapName /Base def 1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                               "1 begincidrange <0000> <00FF> 1000 endcidrange");
    // Receives the usecmap name and a depth, and hands back the parsed Base map or nullptr.
    auto resolver = [&](const std::string& name, int) { return name == "Base" ? base : nullptr; };
    auto map = PdfCMap::parse("/Base usecmap 1 begincidchar <0041> 7 endcidchar", resolver);
    ASSERT_TRUE(map);
    // The length is given because the bytes contain zeros that would end a C string; both codes
    // are two bytes long because the inherited codespace is <0000> <FFFF>.
    auto parts = split(*map, std::string("\x00\x41\x00\x42", 4));
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].cid, 7u);    // own entry wins
    // 0x0042 has no entry of the map's own, so Base's range applies: 1000 + 0x42 = 1066.
    EXPECT_EQ(parts[1].cid, 1066u); // inherited range
    // A map that uses itself does not recurse without end.
    std::function<std::shared_ptr<const PdfCMap>(const std::string&, int)> selfish;
    // The std::function lets the lambda refer to itself; it passes the depth it receives back into
    // parse.
    selfish = [&](const std::string&, int depth) { return PdfCMap::parse("/Self usecmap", selfish, depth); };
    EXPECT_NO_THROW(PdfCMap::parse("/Self usecmap 1 begincidchar <01> 1 endcidchar", selfish));
}

TEST(CMap, WritesToUnicodeThatReadsBack) {
    std::vector<std::pair<uint16_t, std::u32string>> entries = {
        {0x0001, U"A"}, {0x0002, U"\u4E2D"}, {0x0003, U"ffi"}, {0x0004, U"\U0001F600"}};
    // Builds CMap source for the two-byte codes under the name F1; parsing it back must return
    // every text, including the supplementary character and the three-letter string.
    std::string data = PdfCMap::createToUnicodeData(entries, "F1");
    EXPECT_NE(data.find("<0001> <0041>"), std::string::npos);
    auto map = PdfCMap::parse(data);
    ASSERT_TRUE(map);
    for (auto& [code, text] : entries)
        EXPECT_EQ(map->lookupText(code, 2), text);
}

TEST(CMap, PredefinedGbkMapsBytesToCidsAndUnicode) {
    if (!haveResources()) GTEST_SKIP() << "CMap resources (poppler-data) are not installed";
    auto map = PdfCMap::predefined("GBK-EUC-H");
    ASSERT_TRUE(map);
    // A table indexed by CID for the GB1 ordering, used to turn the split's CIDs into characters.
    auto unicode = PdfCMap::orderingUnicode("GB1");
    ASSERT_TRUE(unicode);
    // "中文 A": D6 D0, CE C4, 20, 41
    auto parts = split(*map, "\xD6\xD0\xCE\xC4\x20\x41");
    ASSERT_EQ(parts.size(), 4u);
    std::u32string text;
    for (auto& p : parts)
        text += (*unicode)[p.cid];
    EXPECT_EQ(utf8(text.substr(0, 2)), "中文");
    // The space byte is a one-byte code in GBK-EUC-H, unlike the two-byte Chinese codes before it.
    EXPECT_EQ(parts[2].length, 1);
    EXPECT_FALSE(PdfCMap::predefined("GBK-EUC-V")->writingMode() == 0);
    // Names that are no resource names never reach the file system.
    EXPECT_FALSE(PdfCMap::predefined("../cidToUnicode/Adobe-GB1"));
    EXPECT_FALSE(PdfCMap::predefined("No-Such-CMap"));
}
