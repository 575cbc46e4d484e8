// The content interpreter and the rendering device over arbitrary bytes, with a fixed small
// resource dictionary (graphics states, a soft mask, forms, patterns, a shading, a Type 3 font).
#include "pdf/base/PdfParser.h"
#include "pdf/graphics/content/PdfContentParser.h"
#include "pdf/graphics/content/PdfDictionaryResources.h"
#include "pdf/graphics/platform/PdfCanvas.h"
#include "pdf/graphics/render/PdfRenderingDevice.h"

#include <cstdint>
#include <string>

using namespace pdf;

namespace {

// Parses PDF dictionary text into a dictionary object, so the fixed resources below can be written
// as PDF source.
Ref<PdfDictionary> dict(const std::string& text) {
    return PdfParser(text).readDictionary();
}

// Wraps raw data in a stream with the parsed dictionary and gives it its own object number at
// generation 0; the streams here use the distinct numbers 101 to 109.
Ref<PdfStream> stream(const std::string& d, const std::string& data, int32_t number) {
    auto s = makeRef<PdfStream>(dict(d), data);
    s->setNumber(number, 0);
    return s;
}

// The resources refer to each other on purpose: the soft mask's group draws F0, F0 draws F1 and F1
// draws F0 again, pattern P0 selects itself inside its own tile, and glyph b draws F0 and shows
// glyph a, so nesting and recursion limits are reached from short inputs.
Ref<PdfDictionary> makeResources() {
    auto res =
        dict("<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <FF000000FF00>] /CS1 [/Pattern /DeviceRGB] "
             "/CS2 [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
             "/C1 [0 1 0 0] /N 1 >>] >> "
             "/Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 50 0] "
             "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true true] "
             ">> >> "
             ">>");
    // G0 changes alpha, blend mode, line width and dash at once; G1 turns a soft mask off and G2
    // only sets a blend mode.
    auto gs = dict("<< /G0 << /ca 0.5 /CA 0.5 /BM /Multiply /LW 3 /D [[2 1] 0] >> /G1 << /SMask /None >> "
                   "/G2 << /BM /Darken >> >>");
    auto maskGroup = stream("<< /Subtype /Form /BBox [0 0 64 64] /Group << /S /Transparency >> >>",
                            "1 g 0 0 32 64 re f /F0 Do", 101);
    auto mask = dict("<< /SMask << /S /Luminosity /BC [0] /TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 "
                     "[0] /N 1 >> >> >>");
    // The mask's group is attached after parsing, because the parser only builds direct objects
    // from text and the group must be a stream.
    mask->getDictionary("SMask")->set("G", maskGroup);
    gs->set("M0", mask);
    res->set("ExtGState", gs);
    auto x = makeRef<PdfDictionary>();
    // F0 draws at half scale shifted by 8 and then draws F1, which sets G0 and draws F0, so the
    // two forms call each other without end.
    auto f0 = stream("<< /Subtype /Form /BBox [0 0 64 64] /Matrix [0.5 0 0 0.5 8 8] >>",
                     "0 0 1 rg 0 0 20 20 re f /F1 Do", 102);
    auto f1 = stream("<< /Subtype /Form /BBox [0 0 64 64] /Group << /S /Transparency /I true /K true >> >>",
                     "/G0 gs 1 0 0 rg 10 10 30 30 re f /F0 Do", 103);
    x->set("F0", f0);
    x->set("F1", f1);
    // Two by two pixels at 8 bits of one gray component need exactly 2 * 2 * 1 = 4 bytes, hence
    // the explicit length, since the data holds NUL bytes.
    x->set("Im0",
           stream("<< /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
                  std::string("\x00\xff\xff\x00", 4), 104));
    // Eight one-bit mask pixels fit in the single data byte; the Decode array reverses which bit
    // value paints.
    x->set("Im1",
           stream("<< /Subtype /Image /Width 8 /Height 1 /ImageMask true /Decode [1 0] >>", "\xa5", 105));
    res->set("XObject", x);
    auto p = makeRef<PdfDictionary>();
    p->set("P0", stream("<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] /XStep 8 /YStep 8 >>",
                        "1 0 0 rg 0 0 4 4 re f /P0 scn", 106));
    p->set(
        "P1",
        dict(
            "<< /PatternType 2 /Shading << /ShadingType 3 /ColorSpace /DeviceGray /Coords [32 32 0 32 32 30] "
            "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >>"));
    // The tile steps of 3 are smaller than the 4 by 4 box, so neighbouring tiles overlap.
    p->set("P2", stream("<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 4 4] /XStep 3 /YStep 3 >>",
                        "0 0 4 4 re f", 107));
    res->set("Pattern", p);
    // Codes 97 and 98 map to glyphs a and b with widths 1000 and 500.
    auto font =
        dict("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
             "/FirstChar 97 /LastChar 98 /Widths [1000 500] /Encoding << /Differences [97 /a /b] >> >>");
    auto procs = makeRef<PdfDictionary>();
    procs->set("a", stream("<< >>", "1000 0 d0 0 0 1000 1000 re f", 108));
    // Glyph b uses d1 and then draws a form and another glyph of the same font, which only the
    // shared resources make resolvable.
    procs->set("b", stream("<< >>", "500 0 0 0 500 500 d1 /F0 Do (a) Tj", 109));
    font->set("CharProcs", procs);
    auto fonts = makeRef<PdfDictionary>();
    fonts->set("T3", font);
    res->set("Font", fonts);
    font->set("Resources", res); // glyphs that use the fonts again: a cycle the bounds must stop
    return res;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, so the resources are built once per process and every input runs against the same
    // objects.
    static Ref<PdfDictionary> resourceDict = makeResources();
    static PdfDictionaryResources resources(resourceDict);
    std::string_view content(reinterpret_cast<const char*>(data), size);
    auto commands = PdfContentParser::parse(content, &resources);
    PdfCanvas canvas(64, 64);
    canvas.clear(0xFFFFFFFF);
    PdfRenderContext context;
    // The callback counts down on each call and asks for cancellation on the 20000th, which bounds
    // inputs whose loops or recursion would otherwise not end.
    size_t budget = 20000;
    context.cancelCallback = [&] { return --budget == 0; };
    PdfRenderingDevice painter(canvas);
    PdfContentInterpreter device(context, painter);
    // Flips the y axis onto the 64 pixel canvas: PDF point (0, 0) lands at pixel row 64 and (0,
    // 64) at row 0.
    device.setInitialMatrix({1, 0, 0, -1, 0, 64});
    device.saveState();
    device.execute(*commands, &resources);
    device.finish();
    // Content may leave unbalanced q operators; restoring down to depth zero unwinds them together
    // with the state saved before execution.
    while (device.stackDepth() > 0)
        device.restoreState();
    return 0;
}
