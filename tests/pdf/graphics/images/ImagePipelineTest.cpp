/*
 * Checks the image decoding pipeline on XObject streams built in memory. Each stream is registered
 * in an ImageObjects resolver under an object number, so masks named as "n 0 R" resolve; mask
 * streams are registered before the image that names them. The image is then decoded through
 * PdfImageDecoder::decodeXObject or PdfDocumentImage, and pixels are read back as ARGB32 values.
 * The cases cover unpacking at each bit depth, Decode arrays, missing data, colour-key, stencil
 * and soft masks, image masks as coverage, resampling weights and the choice of decode size.
 */
#include "ImageTestSupport.h"

#include "pdf/graphics/color/PdfColorSpace.h"
#include "pdf/graphics/images/PdfDocumentImage.h"
#include "pdf/graphics/images/PdfImageInterpolators.h"

#include <gtest/gtest.h>

using namespace pdf;
using namespace pdf::test;

namespace {

// Always registers the stream as object 10, so a later call on the same ImageObjects replaces the
// earlier stream. w and h are passed through to decodeXObject; the tests leave them at 0.
Ref<PdfDecodedImage> decode(ImageObjects& objects, const std::string& dict, std::string data, int w = 0,
                            int h = 0) {
    auto s = objects.stream(10, dict, std::move(data));
    return PdfImageDecoder::decodeXObject(s, nullptr, nullptr, w, h);
}

// An opaque ARGB value with v in all three colour channels, for example gray(128) = 0xFF808080.
uint32_t gray(int v) {
    return 0xFF000000u | uint32_t(v) << 16 | uint32_t(v) << 8 | uint32_t(v);
}

struct DepthCase {
    const char* name;
    int bpc;
    std::string data;
    std::vector<int> expected; // gray values of a 4 x 1 image
};

TEST(ImageSamples, BitDepthsUnpackMostSignificantFirstAndScale) {
    // Samples are unpacked most significant bit first and scaled to 0..255. With bpc 2, 0b00011011
    // gives 0, 1, 2, 3, which times 85 gives 0, 85, 170, 255. With bpc 4, 0x0F 0x85 gives 0, 15,
    // 8, 5, which times 17 gives 0, 255, 136, 85. With bpc 16 only the high byte counts: 0x1234
    // gives 0x12.
    const DepthCase cases[] = {
        {"bpc1", 1, bytes({0b10100000}), {255, 0, 255, 0}},
        {"bpc2", 2, bytes({0b00011011}), {0, 85, 170, 255}},
        {"bpc4", 4, bytes({0x0F, 0x85}), {0, 255, 136, 85}},
        {"bpc8", 8, bytes({0, 64, 128, 255}), {0, 64, 128, 255}},
        {"bpc16_high_byte",
         16,
         bytes({0x12, 0x34, 0xFF, 0x00, 0x80, 0xFF, 0x00, 0xFF}),
         {0x12, 0xFF, 0x80, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageObjects objects;
        auto image = decode(objects,
                            "<< /Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent " +
                                std::to_string(c.bpc) + " >>",
                            c.data);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width(), 4);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixel(*image, x, 0), gray(c.expected[x])) << "x=" << x;
    }
}

TEST(ImageSamples, DecodeArraysMapSamples) {
    struct Case {
        const char* name;
        std::string dict;
        std::string data;
        std::vector<uint32_t> expected;
    };
    // Worked cases: half range maps 255 to 0.5, which reads 128. The inverted blue decode turns
    // 255 into 0, leaving pure red. Full CMYK inverted is no ink, so white. Indexed samples 0 and
    // 1 pick palette red and green. Index 200 lies past hival 1 and reads entry 1. Decode [1 0] on
    // a 1-bit index swaps the entries, so sample 0 shows 0xFF.
    const Case cases[] = {
        {"gray_inverted",
         "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0] >>",
         bytes({0, 255}),
         {gray(255), gray(0)}},
        {"gray_half_range",
         "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [0 0.5] >>",
         bytes({0, 255}),
         {gray(0), gray(128)}},
        {"rgb_blue_inverted",
         "<< /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [0 1 0 1 1 0] >>",
         bytes({255, 0, 255}),
         {0xFFFF0000u}},
        {"cmyk_cyan",
         "<< /Width 1 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8 >>",
         bytes({255, 0, 0, 0}),
         {0xFF00ADEFu}}, // the colour layer's cyan (0, 0.6784, 0.9373)
        {"cmyk_inverted_decode",
         "<< /Width 1 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8 /Decode [1 0 1 0 1 0 1 0] >>",
         bytes({255, 255, 255, 255}),
         {0xFFFFFFFFu}},
        {"indexed_1bit",
         "<< /Width 2 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>] /BitsPerComponent 1 >>",
         bytes({0b01000000}),
         {0xFFFF0000u, 0xFF00FF00u}},
        {"indexed_8bit_clamped",
         "<< /Width 2 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <0000FF00FF00>] /BitsPerComponent 8 >>",
         bytes({0, 200}),
         {0xFF0000FFu, 0xFF00FF00u}},
        {"indexed_decode_swapped",
         "<< /Width 2 /Height 1 /ColorSpace [/Indexed /DeviceGray 1 <00FF>] /BitsPerComponent 1 /Decode [1 "
         "0] >>",
         bytes({0b01000000}),
         {gray(255), gray(0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageObjects objects;
        auto image = decode(objects, c.dict, c.data);
        ASSERT_TRUE(image);
        for (size_t x = 0; x < c.expected.size(); ++x)
            EXPECT_EQ(pixel(*image, int(x), 0), c.expected[x]) << std::hex << pixel(*image, int(x), 0);
    }
}

TEST(ImageSamples, MissingAndShortDataReadSafely) {
    ImageObjects objects;
    // No data at all: every sample has all bits set (white in DeviceGray).
    auto empty = decode(objects, "<< /Width 3 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", "");
    ASSERT_TRUE(empty);
    EXPECT_EQ(pixel(*empty, 2, 1), gray(255));
    // Short data: what is there is drawn, the rest reads as zero samples.
    auto shortData = decode(objects, "<< /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
                            bytes({9, 7, 5}));
    ASSERT_TRUE(shortData);
    EXPECT_EQ(pixel(*shortData, 0, 1), gray(5));
    EXPECT_EQ(pixel(*shortData, 1, 1), gray(0));
    // Unusable dictionaries give no image.
    for (const char* dict :
         {"<< /Width 0 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
          "<< /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 3 >>",
          "<< /Width 2 /Height 2 /BitsPerComponent 8 >>",
          "<< /Width 2 /Height 2 /ColorSpace /Pattern /BitsPerComponent 8 >>",
          "<< /Width 2147483647 /Height 2147483647 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>"}) {
        SCOPED_TRACE(dict);
        EXPECT_FALSE(decode(objects, dict, bytes({1, 2, 3, 4})));
    }
}

TEST(ImageMasks, ColorKeyRangesAreClampedAndOrdered) {
    struct Case {
        const char* name;
        const char* mask;
        std::vector<int> transparentValues;
    };
    // A gray sample is transparent when min <= v <= max. A negative minimum acts as 0. A swapped
    // pair [30 10] acts as [10 30], so 31 stays visible and 21 is hidden.
    const Case cases[] = {
        {"range_10_20", "[10 20]", {10, 15, 20}},
        {"negative_min_is_zero", "[-5 3]", {0, 3}},
        {"swapped_pair", "[30 10]", {10, 15, 20, 21, 30}},
    };
    const std::string data = bytes({0, 3, 4, 9, 10, 15, 20, 21, 30, 31});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageObjects objects;
        auto image =
            decode(objects,
                   std::string("<< /Width 10 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask ") +
                       c.mask + " >>",
                   data);
        ASSERT_TRUE(image);
        for (int x = 0; x < 10; ++x) {
            int v = uint8_t(data[x]);
            bool clear = std::find(c.transparentValues.begin(), c.transparentValues.end(), v) !=
                         c.transparentValues.end();
            // A transparent pixel reads 0 in every channel, alpha included.
            EXPECT_EQ(pixel(*image, x, 0), clear ? 0u : gray(v)) << "value " << v;
        }
    }
    // On a 4-bit RGB image the key compares the raw 4-bit samples.
    ImageObjects objects;
    // The nibbles are 1 0 F 2 0 E 0 0. Pixel 0 is (1, 0, 15), inside [1 2], [0 0] and [15 15], so
    // it is hidden. Pixel 1 is (2, 0, 14); blue misses 15, so it stays opaque.
    auto rgb = decode(
        objects, "<< /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 4 /Mask [1 2 0 0 15 15] >>",
        bytes({0x10, 0xF2, 0x0E, 0x00}));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(pixel(*rgb, 0, 0), 0u);
    EXPECT_EQ(pixel(*rgb, 1, 0) >> 24, 0xFFu);
}

TEST(ImageMasks, StencilMaskHidesWhereSampleIsOne) {
    ImageObjects objects;
    // Stencil bits 0 and 1: the set bit hides pixel 1, and pixel 0 keeps its opaque red.
    objects.stream(20, "<< /Width 2 /Height 1 /ImageMask true /BitsPerComponent 1 >>", bytes({0b01000000}));
    objects.stream(21, "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
                   bytes({0, 255}));
    auto image =
        decode(objects, "<< /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask 20 0 R >>",
               bytes({255, 0, 0, 0, 0, 255}));
    ASSERT_TRUE(image);
    EXPECT_EQ(pixel(*image, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixel(*image, 1, 0), 0u);
    // An 8-bit "Mask" stream is no stencil mask: it is ignored.
    auto unmasked =
        decode(objects, "<< /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask 21 0 R >>",
               bytes({255, 0, 0, 0, 0, 255}));
    ASSERT_TRUE(unmasked);
    // With mask 21 ignored, the blue pixel stays fully opaque.
    EXPECT_EQ(pixel(*unmasked, 1, 0), 0xFF0000FFu);
}

TEST(ImageMasks, ImageMaskGivesCoverage) {
    struct Case {
        const char* name;
        const char* decodeArray;
        std::vector<int> coverage;
    };
    const Case cases[] = {{"default_zero_paints", "", {255, 0, 255, 0}},
                          {"decode_1_0_one_paints", "/Decode [1 0]", {0, 255, 0, 255}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageObjects objects;
        // The result is an Alpha8 coverage bitmap with rows padded to a multiple of 4 bytes. Bits
        // 0101 give 255, 0, 255, 0 by default, and Decode [1 0] flips which bit paints.
        auto image =
            decode(objects, std::string("<< /Width 4 /Height 1 /ImageMask true ") + c.decodeArray + " >>",
                   bytes({0b01010000}));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->format(), PdfDecodedImage::Format::Alpha8);
        EXPECT_EQ(image->stride() % 4, 0);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(image->row(0)[x], c.coverage[x]) << x;
    }
}

TEST(ImageMasks, SoftMaskWithMatteUnpremultiplies) {
    ImageObjects objects;
    objects.stream(30, "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Matte [1 1 1] >>",
                   bytes({128, 0}));
    auto image =
        decode(objects, "<< /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 30 0 R >>",
               bytes({200, 200, 200, 10, 20, 30}));
    ASSERT_TRUE(image);
    // 1 + (200/255 - 1) / (128/255) = 0.5703 -> 145, alpha 128, stored premultiplied: 145 * 128 / 255 = 73.
    uint32_t px = pixel(*image, 0, 0);
    EXPECT_EQ(px >> 24, 128u);
    EXPECT_EQ(px & 0xFF, 73u);
    // Alpha 0 leaves the pixel all zero, whatever the matte or colour.
    EXPECT_EQ(pixel(*image, 1, 0), 0u);
    EXPECT_FALSE(image->isOpaque());
    // Without a matte the colour is only premultiplied: 200 * 128 / 255 = 100.
    objects.stream(31, "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
                   bytes({128, 255}));
    auto plain =
        decode(objects, "<< /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 31 0 R >>",
               bytes({200, 200, 200, 10, 20, 30}));
    ASSERT_TRUE(plain);
    EXPECT_EQ(pixel(*plain, 0, 0), 0x80646464u);
    // Alpha 255 keeps the colour unchanged: 10, 20, 30 are 0x0A, 0x14, 0x1E.
    EXPECT_EQ(pixel(*plain, 1, 0), 0xFF0A141Eu);
}

TEST(ImageResampling, WeightsOfSupersamplingAndBilinear) {
    // 3 pixels onto 2: target 0 = 2/3 p0 + 1/3 p1, target 1 = 1/3 p1 + 2/3 p2.
    auto down = PdfInterpolationWeights::superSampling(3, 2);
    ASSERT_EQ(down.count[0], 2);
    ASSERT_EQ(down.count[1], 2);
    EXPECT_EQ(down.start[0], 0);
    EXPECT_EQ(down.start[1], 1);
    // Weights are fixed point with 22 fraction bits: one is 4194304, a third 1398101.
    EXPECT_NEAR(double(down.weights[down.offset[0]]), 2796203, 4);
    EXPECT_NEAR(double(down.weights[down.offset[0] + 1]), 1398101, 4);
    // 2 pixels onto 4 sample at 0, 0.5, 1, 1.5.
    auto up = PdfInterpolationWeights::bilinear(2, 4);
    // Target 0 falls exactly on pixel 0, so it takes one weight. Target 3 at 1.5 lies past the
    // last pixel, so its first weight is a full one.
    EXPECT_EQ(up.count[0], 1);
    EXPECT_EQ(up.count[1], 2);
    EXPECT_EQ(up.start[2], 1);
    EXPECT_EQ(up.weights[up.offset[3]], 4194304u);

    // A known pattern through the whole pipeline.
    ImageObjects objects;
    auto s = objects.stream(40, "<< /Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
                            bytes({0, 90, 255}));
    auto image = PdfDocumentImage::fromStream(s, nullptr);
    PdfImageParameters p;
    p.isNull = false;
    p.width = 2;
    p.height = 1;
    // Asking 2 by 1 of a 3 by 1 image goes through the supersampling weights above.
    auto reduced = image->createImageData(p);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(pixel(*reduced, 0, 0), gray(30));  // (0 * 2 + 90) / 3
    EXPECT_EQ(pixel(*reduced, 1, 0), gray(200)); // (90 + 255 * 2) / 3
    auto s2 = objects.stream(41, "<< /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
                             bytes({0, 200, 100, 40}));
    auto image2 = PdfDocumentImage::fromStream(s2, nullptr);
    p.width = 4;
    p.height = 4;
    auto enlarged = image2->createImageData(p);
    ASSERT_TRUE(enlarged);
    // Rows and columns sample at 0, 0.5, 1, 1.5. Row 1 at x 0.5 blends 100 from the first row and
    // 70 from the second, giving 85. Row 3 and column 3 repeat the last pixels.
    const int expected[4][4] = {{0, 100, 200, 200}, {50, 85, 120, 120}, {100, 70, 40, 40}, {100, 70, 40, 40}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixel(*enlarged, x, y), gray(expected[y][x])) << x << "," << y;
}

TEST(ImageResampling, DecodeSizeFollowsRequestAndMasks) {
    struct Case {
        const char* name;
        int w, h;
        int maskW, maskH; // 0: no soft mask
        int reqW, reqH;
        int expectW, expectH;
    };
    // A 300 by 300 image keeps its own size against a 100 request, while 301 by 300 drops to the
    // request. The size never exceeds the image's own. A finer soft mask raises it to the mask's
    // size, but never past the request. 8192 caps each side.
    const Case cases[] = {
        {"small_image_full_size", 300, 300, 0, 0, 100, 100, 300, 300},
        {"large_image_device_size", 301, 300, 0, 0, 100, 100, 100, 100},
        {"never_above_own_size", 400, 400, 0, 0, 800, 900, 400, 400},
        {"finer_mask_sets_size", 100, 100, 400, 400, 800, 800, 400, 400},
        {"finer_mask_bounded_by_request", 100, 100, 400, 400, 200, 250, 200, 250},
        {"huge_request_is_capped", 20000, 20000, 0, 0, 20000, 20000, 8192, 8192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageObjects objects;
        std::string smask;
        // The mask is registered as object 50 first, so the image dictionary can name it.
        if (c.maskW) {
            objects.stream(50,
                           "<< /Width " + std::to_string(c.maskW) + " /Height " + std::to_string(c.maskH) +
                               " /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
                           "");
            smask = " /SMask 50 0 R";
        }
        auto s = objects.stream(51,
                                "<< /Width " + std::to_string(c.w) + " /Height " + std::to_string(c.h) +
                                    " /ColorSpace /DeviceRGB /BitsPerComponent 8" + smask + " >>",
                                "");
        auto image = PdfDocumentImage::fromStream(s, nullptr);
        // Only dictionary sizes are used here, so the empty data does not matter.
        auto p = image->normalizeParameters(c.reqW, c.reqH);
        EXPECT_EQ(p.width, c.expectW);
        EXPECT_EQ(p.height, c.expectH);
    }
}

} // namespace

namespace {

// Found by fuzzing: a soft mask that names itself as its soft mask recursed without end.
TEST(ImageMasks, MasksThatReferToThemselvesDoNotRecurse) {
    ImageObjects objects;
    // Object 1 names itself as its soft mask and object 2 as its mask, and object 2 names itself
    // as well.
    objects.stream(
        1, "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 1 0 R /Mask 2 0 R >>",
        bytes({255, 0}));
    objects.stream(2, "<< /Width 2 /Height 1 /ImageMask true /Mask 2 0 R /SMask 1 0 R >>", bytes({0}));
    auto image =
        objects.stream(3, "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 1 0 R >>",
                       bytes({10, 20}));
    auto decoded = PdfImageDecoder::decodeXObject(image, nullptr, nullptr, 0, 0);
    ASSERT_TRUE(decoded);
    // The expected values follow from object 1's own samples, 255 and 0, as alpha for gray 10 and
    // 20.
    EXPECT_EQ(pixel(*decoded, 0, 0), 0xFF0A0A0Au);
    EXPECT_EQ(pixel(*decoded, 1, 0), 0u);
    auto self = PdfImageDecoder::decodeXObject(objects.stream(4,
                                                              "<< /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                                              "/BitsPerComponent 8 /SMask 4 0 R >>",
                                                              bytes({7})),
                                               nullptr, nullptr, 0, 0);
    ASSERT_TRUE(self);
    // The image used as its own soft mask gives its sample, 7, as alpha.
    EXPECT_EQ(pixel(*self, 0, 0) >> 24, 7u);
}

} // namespace
