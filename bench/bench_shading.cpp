// Speed of shading rasterisation, colour conversion and function evaluation at page sizes.
// Run: build/release/bench/bench_shading
#include "pdf/base/PdfParser.h"
#include "pdf/graphics/color/PdfColorSpace.h"
#include "pdf/graphics/functions/PdfFunction.h"
#include "pdf/graphics/shading/PdfShading.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace pdf;

namespace {

// 8.5 x 96 = 816 and 11 x 96 = 1056.
constexpr int kPageW = 816, kPageH = 1056; // Letter at 96 dpi

Ref<PdfBase> parse(const std::string& text) {
    // Every call adds a copy of the text here, and these copies are never released while the
    // process runs.
    static std::vector<std::string> keep; // the parser reads from the text in place
    keep.push_back(text);
    PdfParser p(keep.back());
    return p.readObject();
}

Ref<PdfStream> stream(const std::string& dictText, std::string data) {
    Ref<PdfBase> d = parse(dictText);
    // dictText must parse to a dictionary, because its asDictionary() becomes the stream's
    // dictionary.
    return makeRef<PdfStream>(Ref<PdfDictionary>(d->asDictionary()), std::move(data));
}

void rasterizePage(benchmark::State& state, const Ref<PdfShading>& s, const PdfMatrix& m) {
    // The pixel buffer is allocated once, outside the loop. With 4-byte pixels the row stride is
    // kPageW * 4 bytes.
    std::vector<uint32_t> pixels(size_t(kPageW) * kPageH);
    for (auto _ : state) {
        s->rasterize(pixels.data(), kPageW, kPageH, kPageW * 4, m, 0, 0, true);
        benchmark::DoNotOptimize(pixels.data());
    }
    // Counts items as pixels: 816 x 1056 = 861,696 per rasterisation.
    state.SetItemsProcessed(int64_t(state.iterations()) * kPageW * kPageH);
}

// A type 2 function with N 1 blends linearly from red (C0) at t=0 to blue (C1) at t=1. The axial
// and radial cases share it.
const char* kRamp = "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

void BM_AxialPage(benchmark::State& state) {
    auto s =
        PdfShading::create(parse(std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 600 300] "
                                             "/Extend [true true] ") +
                                 kRamp + " >>"),
                           nullptr);
    // Scales by 1.33 and flips y around the page height. For example, the axis end (600, 300)
    // lands at device (798, 1056 - 399 = 657).
    rasterizePage(state, s, PdfMatrix{1.33, 0, 0, -1.33, 0, 1056});
}
BENCHMARK(BM_AxialPage);

void BM_RadialPage(benchmark::State& state) {
    auto s = PdfShading::create(
        parse(std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [200 300 10 300 400 400] "
                          "/Extend [true true] ") +
              kRamp + " >>"),
        nullptr);
    // The gradient runs between a circle at (200, 300) of radius 10 and a circle at (300, 400) of
    // radius 400. Extend colours the area beyond both circles too.
    rasterizePage(state, s, PdfMatrix{1.33, 0, 0, -1.33, 0, 1056});
}
BENCHMARK(BM_RadialPage);

void BM_FunctionBasedCalculatorPage(benchmark::State& state) {
    // Given inputs x and y, "2 copy mul" leaves x y xy on the stack, "3 1 roll" gives xy x y, and
    // "exch" gives xy y x. So red = xy, green = y and blue = x.
    auto fn =
        stream("<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] >>", "{2 copy mul 3 1 roll exch}");
    // The Matrix stretches the unit domain over the 612 x 792 point page.
    Ref<PdfBase> dict = parse("<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [612 0 0 792 0 0] >>");
    // The function is a stream, which cannot be written inside the dictionary text, so it is set
    // afterwards.
    dict->asDictionary()->set("Function", fn);
    auto s = PdfShading::create(dict, nullptr);
    rasterizePage(state, s, PdfMatrix{1.33, 0, 0, -1.33, 0, 1056});
}
BENCHMARK(BM_FunctionBasedCalculatorPage);

void BM_GouraudLatticePage(benchmark::State& state) {
    // A 64x64 lattice over the page: 7938 triangles.
    std::string data;
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            data += {char(c * 4), char(r * 4), char(c * 4), char(r * 4), char(255 - c * 4)};
    auto s = PdfShading::create(
        stream("<< /ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
               "/VerticesPerRow 64 /Decode [0 640 0 830 0 1 0 1 0 1] >>",
               data),
        nullptr);
    rasterizePage(state, s, PdfMatrix{1.33, 0, 0, -1.33, 0, 1056});
}
BENCHMARK(BM_GouraudLatticePage);

void BM_CoonsPatchesPage(benchmark::State& state) {
    // 10x10 flat patches with curved inner control points covering the page.
    std::string data;
    for (int py = 0; py < 10; ++py)
        for (int px = 0; px < 10; ++px) {
            // A flag of 0 starts an independent patch that carries 12 points and 4 colours. Each
            // patch is 1 + 24 + 12 = 37 bytes, and the 100 patches make 3700 bytes.
            data.push_back(0);
            // Patch origins step 25 coordinate units, so the 10 patches span 0..250 of the 255
            // that Decode maps onto 612 x 792.
            const int x0 = px * 25, y0 = py * 25;
            // The boundary runs up the left edge, across the top, down the right edge and back
            // along the bottom.
            const int pts[12][2] = {{0, 0},   {0, 8},   {0, 16}, {0, 25}, {8, 25}, {16, 25},
                                    {25, 25}, {25, 16}, {25, 8}, {25, 0}, {16, 0}, {8, 0}};
            for (auto& p : pts)
                data.push_back(char(x0 + p[0])), data.push_back(char(y0 + p[1]));
            for (int k = 0; k < 12; ++k)
                data.push_back(char(px * 25 + k * 9));
        }
    auto s = PdfShading::create(
        stream("<< /ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
               "/BitsPerFlag 8 /Decode [0 612 0 792 0 1 0 1 0 1] >>",
               data),
        nullptr);
    rasterizePage(state, s, PdfMatrix{1.33, 0, 0, -1.33, 0, 1056});
}
BENCHMARK(BM_CoonsPatchesPage);

void BM_CmykRow8(benchmark::State& state) {
    // 64 rows of page width: 4 input bytes and 3 output bytes per pixel.
    std::vector<uint8_t> cmyk(size_t(kPageW) * 4 * 64), rgb(size_t(kPageW) * 3 * 64);
    for (size_t i = 0; i < cmyk.size(); ++i)
        cmyk[i] = uint8_t(i * 2654435761u >> 24);
    auto cs = PdfColorSpace::deviceCMYK();
    for (auto _ : state) {
        // Converts 816 x 64 = 52,224 pixels per call.
        cs->convertRow8(cmyk.data(), kPageW * 64, rgb.data());
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPageW * 64);
}
BENCHMARK(BM_CmykRow8);

void BM_CalculatorEvaluate(benchmark::State& state) {
    auto f = PdfFunction::create(
        stream("<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] >>",
               "{dup 0.5 gt {1 exch sub} if dup 0.3 mul exch dup 0.6 mul exch dup 0.1 mul exch 1 mul}"));
    // The input climbs by 0.001 each iteration and returns to 0 once it passes 1, so both sides of
    // "0.5 gt" are exercised. For 0.25, out is 0.075, 0.15, 0.025, 0.25; above 0.5, x is first
    // replaced by 1 - x.
    double in = 0.25, out[4];
    for (auto _ : state) {
        in = in > 1 ? 0 : in + 0.001;
        f->evaluate(&in, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_CalculatorEvaluate);

} // namespace

BENCHMARK_MAIN();
