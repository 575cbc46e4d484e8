#include "ImageTestSupport.h"

#include "pdf/base/PdfException.h"
#include "pdf/graphics/codecs/JBIG2Image.h"
#include "pdf/graphics/codecs/JPXImage.h"
#include "pdf/graphics/codecs/PdfDCTDecoder.h"
#include "pdf/graphics/color/PdfColorSpace.h"
#include "pdf/graphics/images/PdfDocumentImage.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace pdf;
using namespace pdf::test;

namespace {

std::string fixture(const std::string& name) {
    return readFile(std::string(CALV_FIXTURE_DIR) + "/images/" + name);
}

// The picture of the JPEG 2000 fixtures (see make_fixtures.py).
uint32_t pattern(int x, int y) {
    return 0xFF000000u | uint32_t(x * 4 % 256) << 16 | uint32_t(y * 5 % 256) << 8 |
           uint32_t((x + y) * 2 % 256);
}

Ref<PdfDecodedImage> decodeStream(ImageObjects& objects, const std::string& dict, std::string data, int w = 0,
                                  int h = 0) {
    return PdfImageDecoder::decodeXObject(objects.stream(60, dict, std::move(data)), nullptr, nullptr, w, h);
}

int channel(uint32_t px, int shift) {
    return int(px >> shift & 0xFF);
}

void expectNear(uint32_t actual, uint32_t expected, int tolerance) {
    for (int shift : {0, 8, 16, 24})
        EXPECT_NEAR(channel(actual, shift), channel(expected, shift), tolerance)
            << std::hex << actual << " vs " << expected;
}

TEST(ImageDct, GrayRgbAndCmykDecode) {
    const std::vector<uint32_t> kYellowToGreen = {0xFFFFF200, 0xFFC3E013, 0xFF87CE26, 0xFF4BBC38};
    struct Case {
        const char* name;
        const char* file;
        const char* dict;
        std::vector<uint32_t> expected; // at x = 4, 12, 20, 28 of row 4
    };
    const Case cases[] = {
        {"gray", "gray.jpg", "/ColorSpace /DeviceGray", {0xFF000000, 0xFF3C3C3C, 0xFF787878, 0xFFB4B4B4}},
        {"rgb", "rgb.jpg", "/ColorSpace /DeviceRGB", {0xFF0000C8, 0xFF2400C8, 0xFF4800C8, 0xFF6C00C8}},
        // C = 0, 60, 120, 180, Y = 255: yellow to green, as stored (APP14 or not). The colour
        // layer's CMYK cube has yellow (1, 0.949, 0) and green (0, 0.651, 0.3137) at these corners,
        // and interpolates between them.
        {"cmyk_adobe_marker", "cmyk-adobe.jpg", "/ColorSpace /DeviceCMYK", kYellowToGreen},
        {"cmyk_no_marker", "cmyk-plain.jpg", "/ColorSpace /DeviceCMYK", kYellowToGreen},
        // Inverted: C = 255, 195, 135, 75 with M = K = 255: between (0.1412, 0, 0) and (0, 0, 0.0078).
        {"cmyk_inverted_by_decode",
         "cmyk-adobe.jpg",
         "/ColorSpace /DeviceCMYK /Decode [1 0 1 0 1 0 1 0]",
         {0xFF000002, 0xFF080002, 0xFF110001, 0xFF190001}},
        {"colour_space_from_file", "rgb.jpg", "", {0xFF0000C8, 0xFF2400C8, 0xFF4800C8, 0xFF6C00C8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageObjects objects;
        auto image = decodeStream(
            objects,
            std::string("<< /Width 32 /Height 16 /BitsPerComponent 8 /Filter /DCTDecode ") + c.dict + " >>",
            fixture(c.file));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width(), 32);
        for (int i = 0; i < 4; ++i)
            expectNear(pixel(*image, 4 + i * 8, 4), c.expected[i], 4);
    }
}

TEST(ImageDct, DamagedFramesAndScaledDecoding) {
    std::string jpeg = fixture("rgb.jpg");
    // A frame header with height 0 decodes with the dictionary's height.
    std::string zero = PdfDCTDecoder::patchFrameHeight(jpeg, 0);
    ASSERT_NE(zero, jpeg);
    ImageObjects objects;
    auto image = decodeStream(
        objects, "<< /Width 32 /Height 16 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode >>",
        zero);
    ASSERT_TRUE(image);
    expectNear(pixel(*image, 12, 4), 0xFF2400C8, 4);
    // A target of a quarter of the size decodes at 1/4 scale.
    auto source = PdfDCTDecoder::createScanlineSource(jpeg, 8, 4, 16);
    EXPECT_EQ(source->width(), 8);
    EXPECT_EQ(source->height(), 4);
    // Data cut inside the scan draws what is there; garbage draws nothing; neither crashes.
    size_t scan = jpeg.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    auto truncated = decodeStream(
        objects, "<< /Width 32 /Height 16 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode >>",
        jpeg.substr(0, scan + 60));
    ASSERT_TRUE(truncated);
    expectNear(pixel(*truncated, 1, 1), 0xFF0000C8, 4);
    auto garbage = decodeStream(
        objects, "<< /Width 32 /Height 16 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode >>",
        std::string(200, '\x5A'));
    EXPECT_FALSE(garbage);
    EXPECT_THROW(PdfDCTDecoder::patchFrameHeight("\x12\x34", 5), PdfException);
    // The headers as read: the CMYK fixture's Adobe marker says transform 0.
    PdfDCTInfo info;
    ASSERT_TRUE(PdfDCTDecoder::readInfo(fixture("cmyk-adobe.jpg"), info));
    EXPECT_EQ(info.components, 4);
    EXPECT_TRUE(info.adobeMarker);
    EXPECT_EQ(info.adobeTransform, 0);
    ASSERT_TRUE(PdfDCTDecoder::readInfo(fixture("cmyk-plain.jpg"), info));
    EXPECT_FALSE(info.adobeMarker);
    EXPECT_FALSE(PdfDCTDecoder::readInfo("\xFF\xD8 nothing", info));
}

TEST(ImageJpx, TiledCodestreamDecodesTileRowByTileRow) {
    std::string data = fixture("tiled.j2k");
    auto info = JPXImage::readInfo(data);
    EXPECT_EQ(info.tilesAcross, 4);
    EXPECT_EQ(info.tilesDown, 3);
    ImageObjects objects;
    auto image = decodeStream(
        objects, "<< /Width 64 /Height 48 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode >>",
        data);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width(), 64);
    ASSERT_EQ(image->height(), 48);
    int wrong = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            wrong += pixel(*image, x, y) != pattern(x, y);
    EXPECT_EQ(wrong, 0);
    // The whole image as interleaved bytes.
    int n = 0, w = 0, h = 0;
    auto bytes = JPXImage::decode(data, n, w, h);
    ASSERT_EQ(n, 3);
    ASSERT_EQ(bytes.size(), size_t(64) * 48 * 3);
    EXPECT_EQ(0xFF000000u | uint32_t(bytes[(47 * 64 + 63) * 3]) << 16 |
                  uint32_t(bytes[(47 * 64 + 63) * 3 + 1]) << 8 | bytes[(47 * 64 + 63) * 3 + 2],
              pattern(63, 47));
    // A quarter-size target decodes two resolution levels down.
    auto reduced = JPXImage::createScanlineSource(data, false, 16, 12);
    EXPECT_EQ(reduced->width(), 16);
    EXPECT_EQ(reduced->height(), 12);
    // PCRL progression (and any other order) decodes too.
    auto pcrl = decodeStream(objects, "<< /Width 64 /Height 48 /BitsPerComponent 8 /Filter /JPXDecode >>",
                             fixture("pcrl.j2k"));
    ASSERT_TRUE(pcrl);
    EXPECT_EQ(pixel(*pcrl, 63, 47), pattern(63, 47));
}

TEST(ImageJpx, DeepSamplesAreScaledToEightBits) {
    ImageObjects objects;
    auto image = decodeStream(objects, "<< /Width 4 /Height 2 /ColorSpace /DeviceGray /Filter /JPXDecode >>",
                              fixture("gray16.j2k"));
    ASSERT_TRUE(image);
    const int expected[2][4] = {{0x00, 0x40, 0x80, 0xFF}, {0x01, 0x10, 0xC0, 0xFF}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixel(*image, x, y), 0xFF000000u | uint32_t(expected[y][x]) * 0x010101u)
                << x << "," << y;
}

TEST(ImageJpx, AlphaChannelFollowsSMaskInData) {
    std::string data = fixture("alpha.jp2");
    struct Case {
        const char* name;
        const char* dict;
        bool transparent;
    };
    const Case cases[] = {{"smaskindata_1", "/SMaskInData 1", true},
                          {"smaskindata_0", "/SMaskInData 0", false},
                          {"no_colour_space", "/SMaskInData 1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageObjects objects;
        std::string cs = std::string(c.name) == "no_colour_space" ? "" : "/ColorSpace /DeviceRGB ";
        auto image =
            decodeStream(objects, "<< /Width 8 /Height 4 /Filter /JPXDecode " + cs + c.dict + " >>", data);
        ASSERT_TRUE(image);
        // Pixel (2, 1): RGB (60, 60, 100) with alpha 71.
        uint32_t px = pixel(*image, 2, 1);
        if (c.transparent) {
            EXPECT_EQ(px >> 24, 71u);
            EXPECT_NEAR(channel(px, 16), 60 * 71 / 255, 1);
        } else {
            EXPECT_EQ(px, 0xFF3C3C64u);
        }
    }
}

TEST(ImageJpx, BrokenCodestreamsAreNotDrawn) {
    std::string data = fixture("tiled.j2k");
    std::string wrongMarkerLength = data;
    wrongMarkerLength[5] = '\x02'; // SIZ length
    std::string hugeSize = data;
    // SIZ Xsiz/Ysiz set to 0x7FFFFFFF.
    for (int i : {8, 12})
        hugeSize.replace(size_t(i), 4, "\x7F\xFF\xFF\xFF", 4);
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"garbage", std::string(300, 'x')},
        {"only_main_header", data.substr(0, 120)},
        {"wrong_siz_length", wrongMarkerLength},
        {"absurd_size", hugeSize},
        {"cut_in_tile_data", data.substr(0, data.size() * 2 / 3)}, // the decoder reports the missing tiles
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        ImageObjects objects;
        auto image = decodeStream(
            objects, "<< /Width 64 /Height 48 /ColorSpace /DeviceRGB /Filter /JPXDecode >>", bytes);
        EXPECT_FALSE(image);
    }
    EXPECT_THROW(JPXImage::readInfo("nonsense"), JPXException);
    try {
        JPXImage::readInfo("nonsense");
    } catch (const JPXException& e) {
        EXPECT_STREQ(e.what(), "无效格式");
    }
}

TEST(ImageJbig2, FailedStreamsReadAsAllSamplesSet) {
    // No page information: nothing decodes, the image reads as white in DeviceGray.
    EXPECT_TRUE(JBIG2Image::decode(std::string(40, '\x01'), "", 16, 4).empty());
    ImageObjects objects;
    auto image = decodeStream(
        objects, "<< /Width 16 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode >>",
        std::string(40, '\x01'));
    ASSERT_TRUE(image);
    EXPECT_EQ(pixel(*image, 5, 2), 0xFFFFFFFFu);
}

} // namespace

namespace {

std::string be32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// One segment of an embedded stream: number, type, no referred-to segments, page 1, its data.
std::string segment(uint32_t number, int type, const std::string& data) {
    return be32(number) + char(type) + '\0' + '\x01' + be32(uint32_t(data.size())) + data;
}

// A text region's data: region information, flags, the optional fields they call for, the
// instance count and a few bytes of coded data.
std::string textRegion(uint32_t width, uint32_t height, unsigned flags, uint32_t instances) {
    std::string d = be32(width) + be32(height) + be32(0) + be32(0) + '\0';
    d += char(flags >> 8);
    d += char(flags);
    if (flags & 0x0001) d += std::string(2, '\0');
    if ((flags & 0x0002) && !(flags & 0x8000)) d += std::string(4, '\0');
    return d + be32(instances) + std::string(8, '\xFF');
}

// A fuzz_jbig2 input: two bytes giving the length of the globals, the globals, the page's segments.
std::pair<std::string_view, std::string_view> splitFuzzInput(std::string_view input) {
    const size_t globals = std::min(input.size() - 2, size_t(uint8_t(input[0])) << 8 | uint8_t(input[1]));
    input.remove_prefix(2);
    return {input.substr(0, globals), input.substr(globals)};
}

// Inputs the fuzzers found: each used to keep a decoder busy for many seconds.
TEST(ImageCodecFuzzFindings, HostileStreamsAreRefusedOrEmpty) {
    // 32,780 tiles of 16 rows: refused before the library prepares every tile.
    std::string tiles = fixture("fuzz-jpx-many-tiles.j2k");
    EXPECT_THROW(JPXImage::readInfo(tiles), JPXException);
    EXPECT_THROW(JPXImage::createScanlineSource(tiles, true, 64, 64), JPXException);
    // A damaged symbol dictionary in the globals (two length bytes, globals, page data): the
    // allocator's bounds stop it; the stream gives empty data.
    const std::string jbig2 = fixture("fuzz-jbig2-bad-symbols.bin");
    ASSERT_GT(jbig2.size(), 2u);
    const auto [badGlobals, badPage] = splitFuzzInput(jbig2);
    EXPECT_TRUE(JBIG2Image::decode(badPage, badGlobals, 200, 100).empty());
    // A text region of 59 x 1 pixels asking for 4,294,967,295 symbol instances (no globals):
    // decoded with its count cut, a page of the declared size.
    std::string instances = fixture("fuzz-jbig2-many-instances.bin");
    ASSERT_GT(instances.size(), 2u);
    const std::string page = JBIG2Image::decode(std::string_view(instances).substr(2), "", 200, 100);
    EXPECT_TRUE(page.empty() || page.size() == size_t(25) * 100);
    // A text region of 399 x 400 pixels asking for four billion refined instances: the bytes
    // its refinements take stop it (it kept the decoder busy for 23 s of CPU).
    std::string refined = fixture("fuzz-jbig2-refined-instances.bin");
    ASSERT_GT(refined.size(), 2u);
    const std::string refinedPage = JBIG2Image::decode(std::string_view(refined).substr(2), "", 200, 100);
    EXPECT_TRUE(refinedPage.empty() || refinedPage.size() == size_t(25) * 100);
    // Globals whose symbol dictionary reads empty height classes without end once its data has
    // run out (four billion of them; over two minutes): the decoder is stopped and freed.
    const std::string endless = fixture("fuzz-jbig2-endless-height-classes.bin");
    ASSERT_GT(endless.size(), 13u);
    const auto [endlessGlobals, endlessPage] = splitFuzzInput(endless);
    EXPECT_TRUE(JBIG2Image::decode(endlessPage, endlessGlobals, 200, 100).empty());
    // The same dictionary among the page's own segments, after sound globals (an extension
    // segment nobody needs): stopped as well, and the globals freed with the page.
    const std::string dictionary(endlessGlobals.substr(11));
    const std::string pageInfo = be32(200) + be32(100) + be32(0) + be32(0) + std::string(3, '\0');
    const std::string pageSegments = segment(1, 48, pageInfo) + segment(2, 0, dictionary);
    const std::string extension = be32(0) + char(62) + std::string(2, '\0') + be32(4) + be32(0);
    EXPECT_TRUE(JBIG2Image::decode(pageSegments, extension, 200, 100).empty());
}

} // namespace

TEST(ImageJbig2, TextRegionInstanceCountsAreBoundByTheirPixels) {
    struct Case {
        const char* name;
        int type;
        uint32_t width, height;
        unsigned flags;
        uint32_t instances;
        uint32_t expected; // 0: the stream is left as it is
    } cases[] = {
        {"four billion in 59 x 1 pixels", 6, 59, 1, 0, 0xFFFFFFFFu, 65536},
        {"more than the pixels of a large region", 6, 1000, 1000, 0, 5000000, 1000000},
        {"intermediate region", 4, 1000, 1000, 0, 5000000, 1000000},
        {"lossless region", 7, 1000, 1000, 0, 5000000, 1000000},
        {"Huffman coded: two bytes of table choices first", 6, 100, 100, 0x0001, 0x10000000, 65536},
        {"refined with AT pixels: four bytes first", 6, 100, 100, 0x0002, 0x10000000, 65536},
        {"refined with the other template: no AT pixels", 6, 100, 100, 0x8002, 0x10000000, 65536},
        {"a sound count", 6, 100, 100, 0, 2000, 0},
        {"a generic region is not a text region", 38, 59, 1, 0, 0xFFFFFFFFu, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A small first segment, so the walk has to step over it.
        const std::string first = segment(0, 48, std::string(19, '\0'));
        const std::string text = textRegion(c.width, c.height, c.flags, c.instances);
        const std::string stream = first + segment(1, c.type, text);
        const std::string bounded = JBIG2Image::boundTextRegionInstances(stream);
        if (c.expected == 0) {
            EXPECT_TRUE(bounded.empty());
            continue;
        }
        ASSERT_EQ(bounded.size(), stream.size());
        const size_t countAt = stream.size() - 8 - 4;
        EXPECT_EQ(bounded.substr(countAt, 4), be32(c.expected));
        // Nothing else changes.
        EXPECT_EQ(bounded.substr(0, countAt), stream.substr(0, countAt));
        EXPECT_EQ(bounded.substr(countAt + 4), stream.substr(countAt + 4));
    }
    // A region cut short before its count is left alone.
    const std::string cut = segment(0, 6, textRegion(59, 1, 0, 0xFFFFFFFFu).substr(0, 20));
    EXPECT_TRUE(JBIG2Image::boundTextRegionInstances(cut).empty());
}
