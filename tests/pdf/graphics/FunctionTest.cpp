/*
 * Builds PDF function objects of types 0, 2, 3 and 4, the /Identity name and arrays of functions
 * from PDF text through PdfFunction::create, then compares their input and output counts and
 * evaluated outputs with each case. Objects 1 and 2 of the fake document are linear ramps from 0
 * to 1 and from 10 to 20, which the stitching and array cases reference. Further tests list
 * dictionaries and streams that create must refuse, a deep tree of stitching functions that must
 * be refused, and four threads evaluating one shared calculator function at once.
 */
#include "GraphicsTestSupport.h"

#include "pdf/graphics/functions/PdfFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace pdf;
using pdf::testing::FakeDocument;

namespace {

// The sizes of in and out double as the expected input and output counts.
struct FunctionCase {
    const char* name;
    const char* dict; // function dictionary as PDF text
    std::string data; // stream data when the function is a stream (types 0 and 4)
    std::vector<double> in;
    std::vector<double> out;
};

// Empty data selects a plain dictionary; otherwise the dictionary becomes stream object 99,
// replaced on each call.
Ref<PdfFunction> makeFunction(FakeDocument& doc, const char* dict, const std::string& data) {
    if (data.empty()) return PdfFunction::create(doc.parse(dict));
    return PdfFunction::create(doc.addStream(99, dict, data));
}

class FunctionEvaluation : public ::testing::TestWithParam<FunctionCase> {};

TEST_P(FunctionEvaluation, GivesTheExpectedOutputs) {
    const auto& c = GetParam();
    FakeDocument doc;
    // Added again for each case because each case gets a fresh document.
    doc.add(1, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>");
    doc.add(2, "<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] /N 1 >>");
    auto f = makeFunction(doc, c.dict, c.data);
    ASSERT_TRUE(f) << c.dict;
    ASSERT_EQ(f->inputCount(), int(c.in.size()));
    ASSERT_EQ(f->outputCount(), int(c.out.size()));
    std::vector<double> out(c.out.size());
    f->evaluate(c.in.data(), out.data());
    // Outputs are compared with a tolerance of 1e-6.
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(out[i], c.out[i], 1e-6) << "output " << i;
}

// The length is passed so the embedded NUL byte stays in the string; constructing from the literal
// alone would stop at it.
const std::string k2Samples("\x00\xFF", 2);

// The lambda at the end names each case after its name field, so names must be unique identifiers.
// Worked values: type 2 gives C0 + x^N × (C1 − C0), so 0.5² = 0.25; with C0 [1 0 0] and C1 [0 0 1]
// at 0.25 it gives 0.75, 0, 0.25. Stitching with bound 0.5 maps 0.49 onto 0.98 of ramp 1, sends
// 0.5 itself to ramp 2 (10), and without /Encode maps 0.75 to 0.5 of ramp 2, 15. A calculator that
// pops from an empty stack yields each output's Range low.
INSTANTIATE_TEST_SUITE_P(
    Types, FunctionEvaluation,
    ::testing::Values(
        // Type 0
        FunctionCase{"Sampled8Middle",
                     "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
                     k2Samples,
                     {0.5},
                     {0.5}},
        FunctionCase{"Sampled8QuarterClampedInput",
                     "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
                     k2Samples,
                     {-3},
                     {0}},
        FunctionCase{
            "SampledDecodeInverts",
            "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Decode [1 0] /Size [2] /BitsPerSample 8 >>",
            k2Samples,
            {0.25},
            {0.75}},
        FunctionCase{
            "SampledEncodePicksOneSample",
            "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Encode [1 1] /Size [2] /BitsPerSample 8 >>",
            k2Samples,
            {0},
            {1}},
        FunctionCase{"Sampled1Bit",
                     "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 1 >>",
                     "\x50",
                     {1.0 / 3},
                     {1}},
        FunctionCase{"Sampled4BitLastSample",
                     "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 4 >>",
                     "\x0F",
                     {1},
                     {1}},
        FunctionCase{"Sampled12Bit",
                     "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 12 >>",
                     std::string("\x00\x0F\xFF", 3),
                     {0.5},
                     {0.5}},
        FunctionCase{"Sampled16Bit",
                     "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 16 >>",
                     std::string("\x00\x00\xFF\xFF", 4),
                     {0.25},
                     {0.25}},
        FunctionCase{"Sampled32Bit",
                     "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 32 >>",
                     std::string("\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 8),
                     {0.75},
                     {0.75}},
        FunctionCase{"SampledTwoOutputs",
                     "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1] /Size [2] /BitsPerSample 8 >>",
                     std::string("\x00\xFF\xFF\x00", 4),
                     {0.25},
                     {0.25, 0.75}},
        FunctionCase{"SampledBilinearCentre",
                     "<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8 >>",
                     std::string("\x00\xFF\xFF\xFF", 4),
                     {0.5, 0.5},
                     {0.75}},
        FunctionCase{"SampledBilinearFirstInputFastest",
                     "<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8 >>",
                     std::string("\x00\xFF\x00\x00", 4),
                     {1, 0},
                     {1}},
        FunctionCase{"SampledShortDataReadsZero",
                     "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8 >>",
                     "\xFF",
                     {1},
                     {0}},
        // Type 2
        FunctionCase{"ExponentialSquare",
                     "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>",
                     "",
                     {0.5},
                     {0.25}},
        FunctionCase{"ExponentialDefaultsC0C1", "<< /FunctionType 2 /Domain [0 1] /N 1 >>", "", {0.3}, {0.3}},
        FunctionCase{"ExponentialThreeOutputs",
                     "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>",
                     "",
                     {0.25},
                     {0.75, 0, 0.25}},
        FunctionCase{"ExponentialRangeClamps",
                     "<< /FunctionType 2 /Domain [0 1] /Range [0 0.5] /C0 [0] /C1 [1] /N 1 >>",
                     "",
                     {0.9},
                     {0.5}},
        FunctionCase{"ExponentialNegativeBaseFractionalPowerIsNotNaN",
                     "<< /FunctionType 2 /Domain [-1 1] /C0 [0] /C1 [1] /N 0.5 >>",
                     "",
                     {-1},
                     {0}},
        // Type 3
        FunctionCase{
            "StitchingLowerPart",
            "<< /FunctionType 3 /Domain [0 1] /Functions [1 0 R 2 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>",
            "",
            {0.49},
            {0.98}},
        FunctionCase{
            "StitchingBoundGoesToSecond",
            "<< /FunctionType 3 /Domain [0 1] /Functions [1 0 R 2 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>",
            "",
            {0.5},
            {10}},
        FunctionCase{
            "StitchingUpperEnd",
            "<< /FunctionType 3 /Domain [0 1] /Functions [1 0 R 2 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>",
            "",
            {1},
            {20}},
        FunctionCase{
            "StitchingEncodeReverses",
            "<< /FunctionType 3 /Domain [0 1] /Functions [1 0 R 2 0 R] /Bounds [0.5] /Encode [1 0 1 0] >>",
            "",
            {0.25},
            {0.5}},
        FunctionCase{"StitchingWithoutEncode",
                     "<< /FunctionType 3 /Domain [0 1] /Functions [1 0 R 2 0 R] /Bounds [0.5] >>",
                     "",
                     {0.75},
                     {15}},
        // Type 4
        FunctionCase{"CalculatorDoublesClamped",
                     "<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>",
                     "{2 mul}",
                     {0.7},
                     {1}},
        FunctionCase{"CalculatorUnknownOperatorIgnored",
                     "<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>",
                     "{2 mul frobnicate}",
                     {0.3},
                     {0.6}},
        FunctionCase{"CalculatorGrayToCmyk",
                     "<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] >>",
                     "{dup 0 mul exch dup 0 mul exch dup 0 mul exch 1 mul }",
                     {0.4},
                     {0, 0, 0, 0.4}},
        FunctionCase{
            "CalculatorGrayToCmykRolls",
            "<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] >>",
            "{1.000000 2 1 roll 1.000000 2 1 roll 1.000000 2 1 roll 0 index 1.000000 \ncvr exch sub 2 1 roll "
            "5 -1 roll 1.000000 cvr exch sub 5 1 \nroll 4 -1 roll 1.000000 cvr exch sub 4 1 roll 3 -1 roll "
            "1.000000 \ncvr exch sub 3 1 roll 2 -1 roll 1.000000 cvr exch sub 2 1 \nroll pop }",
            {0.4},
            {0, 0, 0, 0.4}},
        FunctionCase{"CalculatorFailureGivesRangeLow",
                     "<< /FunctionType 4 /Domain [0 1] /Range [0.25 1 0 1] >>",
                     "{pop pop pop}",
                     {0.5},
                     {0.25, 0}},
        FunctionCase{"IdentityName", "/Identity", "", {0.3}, {0.3}},
        FunctionCase{"ArrayConcatenates", "[1 0 R 2 0 R]", "", {0.5}, {0.5, 15}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FunctionCreation, MalformedFunctionsAreRefused) {
    FakeDocument doc;
    doc.add(1, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>");
    // Object 3 has two outputs, so stitching it with the one-output object 1 mixes output counts.
    doc.add(3, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>");
    doc.add(4, "<< /FunctionType 3 /Domain [0 1] /Functions [4 0 R] /Bounds [] >>"); // contains itself
    struct Case {
        const char* dict;
        std::string data;
    } cases[] = {
        {"<< /FunctionType 2 /C0 [0] /C1 [1] /N 1 >>", ""},                     // no Domain
        {"<< /FunctionType 2 /Domain [0 1 2] /N 1 >>", ""},                     // odd Domain
        {"<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] >>", ""},            // no N
        {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1 1] /N 1 >>", ""}, // C0/C1 lengths differ
        {"<< /FunctionType 3 /Domain [0 1] /Functions [1 0 R 3 0 R] /Bounds [0.5] >>", ""}, // outputs differ
        {"<< /FunctionType 3 /Domain [0 1] /Functions [1 0 R 1 0 R] >>", ""},               // no Bounds
        {"4 0 R", ""},
        {"<< /FunctionType 5 /Domain [0 1] >>", ""},
        {"<< /Domain [0 1] >>", ""},
        {"/Default", ""},
        {"<< /FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8 >>", "ab"},              // no Range
        {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 7 >>", "ab"}, // bit depth
        {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8 >>", "ab"}, // empty grid
        {"<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
         "ab"}, // Size count
        {"<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [100000 100000] /BitsPerSample 8 >>",
         "ab"},                                                              // huge grid
        {"<< /FunctionType 4 /Domain [0 1] >>", "{dup}"},                    // no Range
        {"<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "dup"},         // no procedure
        {"<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "{dup} {dup}"}, // two procedures
        {"<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "{dup"},        // unclosed
        {"<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "{{dup}}"},     // a procedure without if
        {"<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "{true {1} {2} {3} ifelse}"},
        {"<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "{(text) pop}"},
        {"<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "{[1] pop}"},
    };
    for (const auto& c : cases) {
        Ref<PdfBase> obj;
        if (c.data.empty()) {
            obj = doc.parse(c.dict);
            // References are resolved first, so the "4 0 R" case reaches create as the stitching
            // dictionary that lists itself, not as a reference.
            if (auto ref = obj->asReference()) obj = doc.resolveReference(ref->number(), 0);
        } else {
            obj = doc.addStream(99, c.dict, c.data);
        }
        // Refusal shows as an empty result from create.
        EXPECT_FALSE(PdfFunction::create(obj)) << c.dict << " " << c.data;
    }
}

TEST(FunctionCreation, WideTreesOfStitchingFunctionsAreBounded) {
    // Each level refers to the next one 40 times: evaluating the tree would cost 40^depth.
    FakeDocument doc;
    doc.add(100, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    // Level L lists object 100 + L − 1 forty times, with 39 bounds i/40 splitting [0 1] evenly;
    // object 100 is the exponential leaf.
    for (int level = 1; level <= 30; ++level) {
        std::string list, bounds;
        for (int i = 0; i < 40; ++i)
            list += std::to_string(100 + level - 1) + " 0 R ";
        for (int i = 1; i < 40; ++i)
            bounds += std::to_string(i / 40.0) + " ";
        doc.add(100 + level,
                "<< /FunctionType 3 /Domain [0 1] /Functions [" + list + "] /Bounds [" + bounds + "] >>");
    }
    // The top of the tree would reach 40^30 leaf evaluations and is refused, while level 1, with
    // only 40 leaves, is still accepted.
    EXPECT_FALSE(PdfFunction::create(doc.resolveReference(130, 0)));
    EXPECT_TRUE(PdfFunction::create(doc.resolveReference(101, 0)));
}

TEST(FunctionEvaluation, SharedFunctionsEvaluateConcurrently) {
    FakeDocument doc;
    auto f = PdfFunction::create(doc.addStream(1, "<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1] >>",
                                               "{dup mul dup 0.5 gt {1 exch sub} if dup}"));
    ASSERT_TRUE(f);
    // Squares x and replaces results above 0.5 by 1 − x², e.g. 0.8 → 0.64 → 0.36; the final dup
    // makes the second output equal the first.
    auto expected = [](double x) {
        double y = x * x;
        return y > 0.5 ? 1 - y : y;
    };
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so the counters need no lock.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                // Inputs are k / 999 for k in 0..999, visited in a different order by each thread.
                double x = ((i * 7 + t * 13) % 1000) / 999.0, out[2];
                f->evaluate(&x, out);
                // A 1e-12 tolerance suffices because the function does the same arithmetic as
                // expected().
                if (std::fabs(out[0] - expected(x)) > 1e-12 || out[1] != out[0]) ++failures[size_t(t)];
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int n : failures)
        EXPECT_EQ(n, 0);
}

} // namespace
