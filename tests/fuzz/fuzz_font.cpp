// Font loading over arbitrary bytes: FreeType faces from memory with our lookups, the CMap
// reader, and whole font dictionaries carrying the bytes as their program or /ToUnicode.
#include "pdf/base/PdfObjects.h"
#include "pdf/base/PdfParser.h"
#include "pdf/fonts/PdfCMap.h"
#include "pdf/fonts/PdfFont.h"
#include "pdf/fonts/platform/PdfFontFace.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace pdf;

namespace {

Ref<PdfDictionary> parseDict(const char* text) {
    PdfParser parser(text);
    return parser.readDictionary();
}

// Creates the font and walks every decoded glyph of the text; a dictionary that yields no font
// ends here.
void exerciseFont(const Ref<PdfDictionary>& dict, const std::string& text) {
    Ref<PdfFont> font = PdfFont::create(dict);
    if (!font) return;
    for (auto& g : font->decode(text))
        (void)g;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte chooses the case and the remaining bytes are the data; their first 64 bytes
    // also serve as text to decode.
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string sample = bytes.substr(0, 64);
    switch (data[0] % 6) {
    case 0: {
        Ref<PdfFontFace> face = PdfFontFace::fromMemory(bytes);
        if (!face) break;
        // Queries codes 0, 7, 14 up to 252 through each lookup of the face, the cmap lookup in the
        // 0xF000 range.
        for (uint32_t c = 0; c < 256; c += 7) {
            face->glyphForUnicode(c);
            face->glyphForCmap(3, 0, 0xF000 + c);
            face->glyphForBuiltinCode(c);
            face->advanceWidth(c);
            face->glyphName(c);
        }
        face->glyphForName("A");
        break;
    }
    case 1: {
        auto map = PdfCMap::parse(bytes);
        if (!map) break;
        // Walks the sample code by code, advancing by the length of each match.
        for (size_t pos = 0; pos < sample.size();)
            pos += size_t(map->next(sample, pos).length);
        map->lookupText(0x41, 1);
        break;
    }
    case 2:
    case 3:
    // Cases 2 to 4 become indexes 0 to 2 into both tables, pairing TrueType with FontFile2, Type1
    // with FontFile and Type0 with FontFile3; e.g. a first byte of 9 gives 9 % 6 - 2 = 1, the
    // Type1 dictionary.
    case 4: {
        static const char* const dicts[] = {
            "<< /Subtype /TrueType /BaseFont /ABCDEF+Arial /FirstChar 32 /Widths [500] /FontDescriptor << "
            "/Flags 4 >> >>",
            "<< /Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [65 /A /uni4E2D] >> /FontDescriptor "
            "<< /Flags 32 >> >>",
            "<< /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-H /DescendantFonts [<< /Subtype "
            "/CIDFontType0 "
            "/BaseFont /Foo /W [1 [500] 2 3 400] /FontDescriptor << /Flags 4 >> >>] >>",
        };
        static const char* const keys[] = {"FontFile2", "FontFile", "FontFile3"};
        int which = data[0] % 6 - 2;
        Ref<PdfDictionary> dict = parseDict(dicts[which]);
        Ref<PdfDictionary> descriptor = dict->getDictionary("FontDescriptor");
        if (!descriptor)
            descriptor = dict->getArray("DescendantFonts")->getDictionary(0)->getDictionary("FontDescriptor");
        descriptor->set(keys[which], makeRef<PdfStream>(makeRef<PdfDictionary>(), bytes));
        exerciseFont(dict, sample);
        break;
    }
    case 5: {
        Ref<PdfDictionary> dict =
            parseDict("<< /Subtype /Type0 /BaseFont /F /DescendantFonts [<< /Subtype /CIDFontType2 "
                      "/BaseFont /F >>] >>");
        // The same bytes serve as both the ToUnicode and the Encoding CMap streams.
        dict->set("ToUnicode", makeRef<PdfStream>(makeRef<PdfDictionary>(), bytes));
        dict->set("Encoding", makeRef<PdfStream>(makeRef<PdfDictionary>(), bytes));
        exerciseFont(dict, sample);
        break;
    }
    }
    return 0;
}
