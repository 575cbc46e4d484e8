/*
 * Builds colour spaces from PDF object text with PdfColorSpace::create against a FakeDocument,
 * then checks RGB conversion, rejection of malformed arrays, name lookup through resources,
 * initial colours, default decode arrays and 8-bit row conversion. Each test makes its own
 * FakeDocument and calls addObjects first, because many cases refer to the helper streams 5 to 11
 * by reference. The parameterised suite checks toRgb against expected floats within 0.003, and the
 * same colour through convertRow within about one byte step. The row tests decode each byte by
 * hand, call toRgb and compare the result with convertRow8, so the fast and single-colour paths
 * are held to agree.
 */
#include "GraphicsTestSupport.h"

#include "pdf/graphics/color/PdfColorSpace.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pdf;
using pdf::testing::FakeDocument;

namespace {

// One parameterised case: the colour-space text, the input components and the expected RGB, each
// channel in 0..1. The instantiation's lambda uses name as the gtest name, so it must be a valid
// identifier and unique.
struct ConversionCase {
    const char* name;
    const char* space; // colour-space object as PDF text (may refer to objects 5 and 6 below)
    std::vector<float> components;
    float r, g, b;
};

// Objects the cases may refer to.
void addObjects(FakeDocument& doc) {
    // An ICC stream with four components and no /Alternate. IccCmykWithoutAlternate expects
    // exactly the DeviceCMYK result for cyan.
    doc.addStream(5, "<< /N 4 >>", "profile bytes");
    // One component with a CalGray alternate. IccGrayThroughCalGray expects white for an input of
    // 1.
    doc.addStream(6, "<< /N 1 /Alternate [/CalGray << /WhitePoint [0.9505 1 1.089] >>] >>", "x");
    // /N 3 with a one-component alternate. IccMismatchedAlternateUsesDevice expects the DeviceRGB
    // result, passed through unchanged.
    doc.addStream(7, "<< /N 3 /Alternate /DeviceGray >>", "x");
    doc.addStream(8, "<< >>", std::string("\xFF\x00\x00\x00\x00\xFF", 6)); // red, blue
    // A type 4 function computing 1 − t and copying it to three outputs. Tint 0.25 gives 0.75 in
    // each channel, as SeparationType4ToRgb expects.
    doc.addStream(9, "<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] >>", "{1 exch sub dup dup}");
    // Two inputs pass through and two zeros are pushed after them, so (c, m) becomes CMYK (c, m,
    // 0, 0). Input {1, 0} gives plain cyan.
    doc.addStream(10, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] >>", "{0 0}");
    // An ICC stream whose /Range and Lab alternate give three components. This fixes the decode 0
    // 100 -128 127 -128 127 that the defaults test expects.
    doc.addStream(11,
                  "<< /N 3 /Range [0 100 -128 127 -128 127] /Alternate [/Lab << /WhitePoint [0.9642 1 "
                  "0.8249] /Range [-128 127 -128 127] >>] >>",
                  "x");
}

class ColorSpaceConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ColorSpaceConversion, ConvertsComponentsToRgb) {
    const auto& c = GetParam();
    FakeDocument doc;
    addObjects(doc);
    auto cs = PdfColorSpace::create(doc.parse(c.space), &doc);
    ASSERT_TRUE(cs) << c.space;
    // The count is checked before toRgb reads c.components, because the vector length is the
    // number of values handed over.
    ASSERT_EQ(cs->componentCount(), int(c.components.size()));
    float rgb[3];
    cs->toRgb(c.components.data(), rgb);
    EXPECT_NEAR(rgb[0], c.r, 0.003f);
    EXPECT_NEAR(rgb[1], c.g, 0.003f);
    EXPECT_NEAR(rgb[2], c.b, 0.003f);
    // The row conversion agrees with the single colour.
    uint8_t row[3];
    // This converts one pixel of float components to three bytes. The 1.01 tolerance allows for
    // one rounding step after scaling by 255.
    cs->convertRow(c.components.data(), 1, row);
    EXPECT_NEAR(row[0], c.r * 255, 1.01);
    EXPECT_NEAR(row[1], c.g * 255, 1.01);
    EXPECT_NEAR(row[2], c.b * 255, 1.01);
}

// Some worked cases. RgbClamped expects 1.2 to come out as 1. CalRgbGamma gives 0.5² = 0.25.
// CalRgbMatrixEncodesLinear sRGB-encodes a linear 0.2: 1.055·0.2^(1/2.4) − 0.055 ≈ 0.4845.
// CalGrayLightness expects (116·0.18^(1/3) − 16)/100 = 0.4950. LabMidGray turns L 50 into Y =
// (66/116)³ ≈ 0.184, which encodes to 0.4663. Indexed inputs round (0.6 becomes index 1) and are
// clamped to 0..hival (7 becomes 1, −3 becomes 0).
INSTANTIATE_TEST_SUITE_P(
    Families, ColorSpaceConversion,
    ::testing::Values(
        ConversionCase{"Gray", "/DeviceGray", {0.25f}, 0.25f, 0.25f, 0.25f},
        ConversionCase{"GrayShortName", "/G", {1}, 1, 1, 1},
        ConversionCase{"RgbClamped", "/DeviceRGB", {0.5f, 1.2f, 0}, 0.5f, 1, 0},
        ConversionCase{"RgbInArray", "[/DeviceRGB]", {0.1f, 0.2f, 0.3f}, 0.1f, 0.2f, 0.3f},
        ConversionCase{"CmykCyan", "/DeviceCMYK", {1, 0, 0, 0}, 0, 0.6784f, 0.9373f},
        ConversionCase{"CmykBlack", "/DeviceCMYK", {0, 0, 0, 1}, 0.1373f, 0.1216f, 0.1255f},
        ConversionCase{"CmykWhite", "/CMYK", {0, 0, 0, 0}, 1, 1, 1},
        ConversionCase{"CmykHalfCyan", "/DeviceCMYK", {0.5f, 0, 0, 0}, 0.5f, 0.8392f, 0.9686f},
        ConversionCase{"CmykRedCorner", "/DeviceCMYK", {0, 1, 1, 0}, 0.9294f, 0.1098f, 0.1412f},
        ConversionCase{"CalRgbIdentityIsSrgb",
                       "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]",
                       {0.2f, 0.5f, 0.9f},
                       0.2f,
                       0.5f,
                       0.9f},
        ConversionCase{"CalRgbMatrixWhite",
                       "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 "
                       "0.1192 0.1805 0.0722 0.9505] >>]",
                       {1, 1, 1},
                       1,
                       1,
                       1},
        ConversionCase{"CalRgbMatrixEncodesLinear",
                       "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 "
                       "0.1192 0.1805 0.0722 0.9505] >>]",
                       {0.2f, 0.2f, 0.2f},
                       0.4845f,
                       0.4845f,
                       0.4845f},
        ConversionCase{"CalRgbGamma",
                       "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2 2 2] >>]",
                       {0.5f, 0.5f, 0.5f},
                       0.25f,
                       0.25f,
                       0.25f},
        ConversionCase{"CalGrayWhite", "[/CalGray << /WhitePoint [0.9505 1 1.089] >>]", {1}, 1, 1, 1},
        ConversionCase{"CalGrayLightness",
                       "[/CalGray << /WhitePoint [0.9505 1 1.089] >>]",
                       {0.18f},
                       0.4950f,
                       0.4950f,
                       0.4950f},
        ConversionCase{
            "CalGrayGamma", "[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>]", {0}, 0, 0, 0},
        ConversionCase{"LabWhiteD50", "[/Lab << /WhitePoint [0.9642 1 0.8249] >>]", {100, 0, 0}, 1, 1, 1},
        ConversionCase{"LabMidGray",
                       "[/Lab << /WhitePoint [0.9642 1 0.8249] >>]",
                       {50, 0, 0},
                       0.4663f,
                       0.4663f,
                       0.4663f},
        ConversionCase{"LabBlack",
                       "[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-128 127 -128 127] >>]",
                       {0, 0, 0},
                       0,
                       0,
                       0},
        ConversionCase{"IccCmykWithoutAlternate", "[/ICCBased 5 0 R]", {1, 0, 0, 0}, 0, 0.6784f, 0.9373f},
        ConversionCase{"IccGrayThroughCalGray", "[/ICCBased 6 0 R]", {1}, 1, 1, 1},
        ConversionCase{
            "IccMismatchedAlternateUsesDevice", "[/ICCBased 7 0 R]", {0.1f, 0.2f, 0.3f}, 0.1f, 0.2f, 0.3f},
        ConversionCase{"IccLabAlternate", "[/ICCBased 11 0 R]", {100, 0, 0}, 1, 1, 1},
        ConversionCase{"IndexedString", "[/Indexed /DeviceRGB 1 <00FF00 0000FF>]", {1}, 0, 0, 1},
        ConversionCase{"IndexedStream", "[/Indexed /DeviceRGB 1 8 0 R]", {0}, 1, 0, 0},
        ConversionCase{"IndexedIndexRounds", "[/Indexed /DeviceRGB 1 8 0 R]", {0.6f}, 0, 0, 1},
        ConversionCase{"IndexedOutOfRangeTakesLast", "[/Indexed /DeviceRGB 1 8 0 R]", {7}, 0, 0, 1},
        ConversionCase{"IndexedNegativeTakesFirst", "[/Indexed /DeviceRGB 1 8 0 R]", {-3}, 1, 0, 0},
        ConversionCase{
            "IndexedShortTablePadsZero", "[/Indexed /DeviceRGB 1 <FFFFFF 8080>]", {1}, 0.502f, 0.502f, 0},
        ConversionCase{"IndexedHivalAbove255", "[/Indexed /DeviceGray 300 <00>]", {255}, 0, 0, 0},
        ConversionCase{"IndexedOverCmyk", "[/Indexed /DeviceCMYK 0 <FF000000>]", {0}, 0, 0.6784f, 0.9373f},
        ConversionCase{"SeparationType2ToCmyk",
                       "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 "
                       "0 0 0] /N 1 >>]",
                       {1},
                       0,
                       0.6784f,
                       0.9373f},
        ConversionCase{"SeparationType2NoTint",
                       "[/Separation (Spot) /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 "
                       "[1 0 0 0] /N 1 >>]",
                       {0},
                       1,
                       1,
                       1},
        ConversionCase{
            "SeparationType4ToRgb", "[/Separation /Spot /DeviceRGB 9 0 R]", {0.25f}, 0.75f, 0.75f, 0.75f},
        ConversionCase{"DeviceNType4ToCmyk",
                       "[/DeviceN [/Cyan /Magenta] /DeviceCMYK 10 0 R]",
                       {1, 0},
                       0,
                       0.6784f,
                       0.9373f},
        ConversionCase{"NChannelAsDeviceN",
                       "[/DeviceN [/Cyan /Magenta] /DeviceCMYK 10 0 R << /Subtype /NChannel >>]",
                       {0, 1},
                       0.9255f,
                       0,
                       0.549f},
        ConversionCase{"PatternWithUnderlyingRgb", "[/Pattern /DeviceRGB]", {0, 1, 0}, 0, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Every entry must make create return null rather than a usable space.
TEST(ColorSpaceCreation, InvalidArraysGiveNoSpace) {
    FakeDocument doc;
    addObjects(doc);
    doc.add(20,
            "[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>]");
    // Loop names itself, while Other and Loop2 name each other. These names can only fail if
    // create stops following the chain instead of resolving names without end.
    doc.setResources("<< /ColorSpace << /Loop /Loop /Other /Loop2 /Loop2 /Other >> >>");
    const char* bad[] = {
        "/Unknown",
        "/Loop",  // names itself
        "/Other", // a cycle of two names
        "[/Indexed /DeviceRGB 1]",
        "[/Indexed /Pattern 1 <00>]",
        "[/Indexed [/Indexed /DeviceRGB 0 <000000>] 0 <00>]",
        "[/Indexed /DeviceRGB 1 42]",
        "[/Foo /DeviceRGB]",
        "[42]",
        "[]",
        "[/ICCBased]",
        "[/ICCBased << /N 3 >>]",
        "[/CalRGB << >>]",
        "[/CalRGB << /WhitePoint [1 2 1] >>]",
        "[/CalGray << /WhitePoint [-1 1 1] >>]",
        "[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [10 -10 0 1] >>]",
        "[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [0 1] >>]",
        "20 0 R", // two outputs for three alternate components
        "[/Separation /Spot /DeviceRGB /NoFunction]",
        "[/Separation 42 /DeviceGray /Identity]",
        "[/DeviceN [/A /B] /DeviceCMYK 9 0 R]", // one input for two colorants
        "[/Separation /Spot /Pattern /Identity]",
        "42",
    };
    for (const char* text : bad) {
        Ref<PdfBase> obj = doc.parse(text);
        // Only the "20 0 R" entry parses to a reference. It is resolved first so that create sees
        // the separation array itself; all other entries go to create exactly as parsed.
        if (auto ref = obj ? obj->asReference() : nullptr) obj = doc.resolveReference(ref->number(), 0);
        EXPECT_FALSE(PdfColorSpace::create(obj, &doc)) << text;
    }
}

TEST(ColorSpaceCreation, NamedSpacesResolveThroughResources) {
    FakeDocument doc;
    addObjects(doc);
    // /CS1 names /CS0, which names an ICCBased array, so the lookup takes two steps. Object 5 has
    // no /Alternate, so its base is expected to be DeviceCMYK, from /N 4.
    doc.setResources("<< /ColorSpace << /CS0 [/ICCBased 5 0 R] /CS1 /CS0 /Sep [/Separation /All /DeviceGray "
                     "/Identity] >> >>");
    auto cs = PdfColorSpace::create(doc.parse("/CS1"), &doc);
    ASSERT_TRUE(cs);
    EXPECT_EQ(cs->family(), "ICCBased");
    EXPECT_EQ(cs->componentCount(), 4);
    EXPECT_EQ(cs->base()->family(), "DeviceCMYK");
    auto sep = PdfColorSpace::create(doc.parse("/Sep"), &doc);
    ASSERT_TRUE(sep);
    EXPECT_EQ(sep->kind(), PdfColorFamily::Separation);
    // Without a document, a resource name such as /CS0 cannot be looked up and gives no space.
    // Device names still work without one, as the last check shows.
    EXPECT_FALSE(PdfColorSpace::create(doc.parse("/CS0"), nullptr));
    EXPECT_FALSE(sep->paintsNothing());
    // Only a Separation whose colorant is /None paints nothing. A DeviceN array with /None next to
    // a real colorant still paints.
    EXPECT_TRUE(
        PdfColorSpace::create(doc.parse("[/Separation /None /DeviceGray /Identity]"), &doc)->paintsNothing());
    EXPECT_FALSE(PdfColorSpace::create(doc.parse("[/DeviceN [/None /Cyan] /DeviceCMYK 10 0 R]"), &doc)
                     ->paintsNothing());
    // Device names need no resources and are shared.
    EXPECT_EQ(PdfColorSpace::create(doc.parse("/DeviceRGB"), nullptr), PdfColorSpace::deviceRGB());
}

TEST(ColorSpaceDefaults, InitialColorAndDecodeFollowTheFamily) {
    FakeDocument doc;
    addObjects(doc);
    // initial holds the starting components. decode8 holds one min/max pair per component for
    // 8-bit samples.
    struct Case {
        const char* space;
        std::vector<float> initial;
        std::vector<float> decode8;
    } cases[] = {
        {"/DeviceCMYK", {0, 0, 0, 1}, {0, 1, 0, 1, 0, 1, 0, 1}},
        {"[/Indexed /DeviceRGB 1 <000000FFFFFF>]", {0}, {0, 255}},
        {"[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [10 20 -5 5] >>]",
         {0, 10, 0},
         {0, 100, 10, 20, -5, 5}},
        {"[/ICCBased 11 0 R]", {0, 0, 0}, {0, 100, -128, 127, -128, 127}},
        {"[/Separation /Spot /DeviceRGB 9 0 R]", {1}, {0, 1}},
    };
    for (const auto& c : cases) {
        auto cs = PdfColorSpace::create(doc.parse(c.space), &doc);
        ASSERT_TRUE(cs) << c.space;
        std::vector<float> initial(c.initial.size()), decode(c.decode8.size());
        cs->initialColor(initial.data());
        cs->defaultDecode(8, decode.data());
        EXPECT_EQ(initial, c.initial) << c.space;
        EXPECT_EQ(decode, c.decode8) << c.space;
    }
    float d[2];
    PdfColorSpace::create(doc.parse("[/Indexed /DeviceRGB 1 <000000FFFFFF>]"), &doc)->defaultDecode(4, d);
    // The Indexed decode upper bound is 2^bits − 1: 255 for 8 bits and 15 for 4 bits.
    EXPECT_EQ(d[1], 15);
}

TEST(ColorSpaceRows, EightBitRowsMatchSingleColours) {
    FakeDocument doc;
    addObjects(doc);
    const char* spaces[] = {
        "/DeviceGray",
        "/DeviceRGB",
        "/DeviceCMYK",
        "[/ICCBased 11 0 R]",
        "[/Indexed /DeviceRGB 2 <FF0000 00FF00 0000FF>]",
        "[/Separation /Spot /DeviceRGB 9 0 R]",
        "[/DeviceN [/Cyan /Magenta] /DeviceCMYK 10 0 R]",
        "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 1.8 1.8] >>]",
        ("[/CalRGB << /WhitePoint [0.9642 1 0.8249] /Gamma [2.2 2.2 2.2] /Matrix [0.4361 0.2225 0.0139 "
         "0.3851 "
         "0.7169 0.0971 0.1431 0.0606 0.7141] >>]"),
        "[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>]",
        "[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-128 127 -128 127] >>]",
    };
    for (const char* text : spaces) {
        auto cs = PdfColorSpace::create(doc.parse(text), &doc);
        ASSERT_TRUE(cs) << text;
        const int nc = cs->componentCount();
        // Repeated pixels exercise the caches of the row converters.
        std::vector<uint8_t> samples;
        // The repeated values 2, 2 and 200 make the row converters meet pixels they have just
        // seen.
        const uint8_t values[] = {0, 1, 2, 64, 128, 200, 255, 2, 2, 200};
        for (uint8_t v : values)
            for (int k = 0; k < nc; ++k)
                samples.push_back(uint8_t(v + 37 * k));
        const int n = int(std::size(values));
        std::vector<uint8_t> row(size_t(3 * n));
        cs->convertRow8(samples.data(), n, row.data());
        // 64 decode entries give room for 32 components, the size of comps below.
        float decode[64];
        cs->defaultDecode(8, decode);
        for (int i = 0; i < n; ++i) {
            float comps[32], rgb[3];
            for (int k = 0; k < nc; ++k)
                comps[k] = decode[2 * k] +
                           samples[size_t(i * nc + k)] / 255.0f * (decode[2 * k + 1] - decode[2 * k]);
            // An Indexed sample is its index, so the raw byte is used. This equals what the 0..255
            // decode range gives.
            if (cs->kind() == PdfColorFamily::Indexed) comps[0] = samples[size_t(i)];
            cs->toRgb(comps, rgb);
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(row[size_t(3 * i + ch)], rgb[ch] * 255, 1.6)
                    << text << " pixel " << i << " channel " << ch;
        }
    }
}

TEST(ColorSpaceRows, CmykBlackByteIsBlack) {
    const uint8_t cmyk[] = {0, 0, 0, 255, 255, 0, 0, 0};
    uint8_t rgb[6];
    // Two pixels: black through K alone, then full cyan.
    PdfColorSpace::deviceCMYK()->convertRow8(cmyk, 2, rgb);
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 0);
    // The second pixel is expected to be 0, 173, 239, the CmykCyan floats times 255. The first
    // pixel is exact black, unlike the float CmykBlack case.
    EXPECT_EQ(rgb[3], 0);
    EXPECT_EQ(rgb[4], 173);
    EXPECT_EQ(rgb[5], 239);
}

TEST(ColorSpaceCreation, LabClampsToItsRange) {
    FakeDocument doc;
    auto cs = PdfColorSpace::create(
        doc.parse("[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-10 10 -10 10] >>]"), &doc);
    ASSERT_TRUE(cs);
    // a* = 60 and b* = −40 lie outside [-10 10]. They must convert exactly like the edge values 10
    // and −10.
    float beyond[] = {50, 60, -40}, edge[] = {50, 10, -10}, a[3], b[3];
    cs->toRgb(beyond, a);
    cs->toRgb(edge, b);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(a[i], b[i]);
    EXPECT_GT(a[0], a[1]); // a* > 0 is reddish: red above green
}

TEST(ColorSpaceCreation, IndexedLookupBytesSpanTheBaseRange) {
    FakeDocument doc;
    auto lab = PdfColorSpace::create(doc.parse("[/Lab << /WhitePoint [0.9642 1 0.8249] >>]"), &doc);
    auto indexed = PdfColorSpace::create(
        doc.parse("[/Indexed [/Lab << /WhitePoint [0.9642 1 0.8249] >>] 0 <80FF00>]"), &doc);
    ASSERT_TRUE(lab && indexed);
    // Each lookup byte b maps to min + b/255·(max − min) on the base range. Byte 128 on L 0..100
    // gives 100·128/255, and the bytes FF and 00 on the default a and b range of −100..100 give
    // 100 and −100.
    float lab3[] = {100 * 128 / 255.0f, 100, -100}, zero[] = {0}, a[3], b[3];
    lab->toRgb(lab3, a);
    indexed->toRgb(zero, b);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-5);
}

} // namespace
