// The interpreter through the device interface alone: what a non-drawing consumer (a text
// recogniser, a printer) receives, with no canvas anywhere.
#include "pdf/base/PdfParser.h"
#include "pdf/graphics/content/PdfContentInterpreter.h"
#include "pdf/graphics/content/PdfContentParser.h"
#include "pdf/graphics/content/PdfDictionaryResources.h"
#include "pdf/graphics/device/PdfDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pdf;

namespace {

// Parses dictionary text in PDF syntax, such as "<< /ca 0.5 >>", so every resource below reads
// like the file it imitates.
Ref<PdfDictionary> dict(const std::string& text) {
    PdfParser parser(text);
    return parser.readDictionary();
}

// Pairs a parsed dictionary with raw content bytes; the forms and the Type 3 glyph procedure are
// built with it.
Ref<PdfStream> stream(const std::string& dictText, const std::string& data) {
    return makeRef<PdfStream>(dict(dictText), data);
}

// Values copied out of one glyph run inside drawGlyphs, so the tests can inspect them after
// interpret() has returned.
struct RecordedRun {
    std::u32string text;
    std::vector<uint32_t> codes;
    std::vector<double> advances, xs;
    PdfMatrix textMatrix, ctm, runToDevice;
    double fontSize = 0, scaling = 0, rise = 0;
    int mode = 0;
};

// Writes down what it is told.
class RecordingDevice : public PdfDevice {
public:
    // Paint, group and marked-content calls append a label here in call order, and the tests
    // compare the whole sequence.
    std::vector<std::string> events;
    std::vector<RecordedRun> runs;
    std::vector<double> fillAlphas; // the state's fill alpha at each fill
    std::vector<PdfDevicePath> fills;
    // Save and restore notifications; the tests require them to end equal, even when a form leaves
    // its own q operators open.
    int saved = 0, restored = 0;
    // Returned from beginGroup; with false the group test expects no "end group" event, and it
    // expects the group's fill to see the outer fill alpha.
    bool composeGroups = true;
    // Answered by runsGlyphProcedures; the Type 3 test expects the procedure's fill only when this
    // is true.
    bool glyphProcedures = true;

    void fillPath(const PdfDevicePath& path, bool, bool) override {
        events.push_back("fill");
        fills.push_back(path);
        // Reads the interpreter's state at the moment of painting, which is how the tests see
        // which alpha reached content inside a group.
        fillAlphas.push_back(interpreter().state().fillAlpha);
    }
    void stateSaved() override { ++saved; }
    void stateRestored() override { ++restored; }
    // Form G, whose /Group has /I true, is labelled "group isolated"; the return value decides
    // whether an "end group" follows, as the group test's expected events show.
    bool beginGroup(const PdfTransparencyGroup& group) override {
        events.push_back(std::string("group") + (group.isolated ? " isolated" : ""));
        return composeGroups;
    }
    void endGroup() override { events.push_back("end group"); }
    void drawGlyphs(const PdfGlyphRun& run) override {
        events.push_back("text");
        RecordedRun r;
        for (size_t i = 0; i < run.size(); ++i) {
            r.text += (*run.glyphs)[i].unicode;
            r.codes.push_back((*run.glyphs)[i].code);
            r.advances.push_back((*run.advances)[i]);
            r.xs.push_back((*run.positions)[i].x);
        }
        r.textMatrix = run.textMatrix, r.ctm = run.ctm, r.runToDevice = run.runToDevice;
        r.fontSize = run.fontSize, r.scaling = run.horizontalScaling, r.rise = run.rise;
        r.mode = run.renderMode;
        runs.push_back(r);
    }
    bool runsGlyphProcedures() const override { return glyphProcedures; }
    void beginMarkedContent(const PdfMarkedContent& content) override {
        events.push_back("begin " + content.tag + describe(content));
    }
    void endMarkedContent() override { events.push_back("end"); }
    void markedPoint(const PdfMarkedContent& content) override {
        events.push_back("point " + content.tag + describe(content));
    }

private:
    // Gives "" without a properties dictionary; otherwise a space, the resource name (empty for an
    // inline dictionary, giving " : /ActualText"), a colon and " /Key" for each key in entries()
    // order.
    static std::string describe(const PdfMarkedContent& content) {
        if (!content.properties) return "";
        std::string s = " " + content.propertiesName + ":";
        for (const auto& [key, value] : content.properties->entries())
            s += " /" + key;
        return s;
    }
};

// Simple font F1 with widths 600 500 400 for A B C, 250 for the space; Type 3 font T3 whose "a"
// is a square filling its 1000-unit cell.
Ref<PdfDictionary> resources() {
    // /Widths starts at FirstChar 32 with the space's 250, then 32 zeros for codes 33 to 64, then
    // A, B and C at 65 to 67: 36 entries, as LastChar 67 needs.
    std::string widths = "[250";
    for (int c = 33; c <= 64; ++c)
        widths += " 0";
    widths += " 600 500 400]";
    auto res = makeRef<PdfDictionary>();
    auto fonts = makeRef<PdfDictionary>();
    fonts->set("F1", dict("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                          "/FirstChar 32 /LastChar 67 /Widths " +
                          widths + " >>"));
    // The 0.001 FontMatrix makes 1000 glyph units one text-space unit, so at size 10 a cell is 10
    // units; /Differences names code 97 "a".
    auto t3 =
        dict("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
             "/FirstChar 97 /LastChar 97 /Widths [1000] /Encoding << /Differences [97 /a] >> >>");
    auto procs = makeRef<PdfDictionary>();
    // d1 declares a 1000-unit advance and the box 0 0 1000 1000, and re f fills exactly that box.
    procs->set("a", stream("<< >>", "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f"));
    t3->set("CharProcs", procs);
    fonts->set("T3", t3);
    res->set("Font", fonts);
    auto props = makeRef<PdfDictionary>();
    // Named property list for BDC and DP operands written /oc1; its keys show up in the
    // marked-content labels.
    props->set("oc1", dict("<< /Type /OCG /Name (Layer) >>"));
    res->set("Properties", props);
    auto gs = makeRef<PdfDictionary>();
    gs->set("Half", dict("<< /ca 0.5 >>"));
    res->set("ExtGState", gs);
    auto xobjects = makeRef<PdfDictionary>();
    xobjects->set("G", stream("<< /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency /I true >> >>",
                              "0 0 5 5 re f"));
    // A form that leaves saved states and an open text object behind.
    xobjects->set("Loose", stream("<< /Subtype /Form /BBox [0 0 10 10] >>", "q q 1 0 0 1 5 5 cm BT"));
    res->set("XObject", xobjects);
    return res;
}

struct Interpreted {
    int skipped = 0;
    size_t depth = 0;
};

// Resources are rebuilt for each call and handed to both the parser and the interpreter, since
// named operands are resolved while parsing; initial becomes the starting CTM, as the first test's
// 2 0 0 2 0 0 shows.
Interpreted interpret(PdfDevice& device, const std::string& content, const PdfMatrix& initial = {}) {
    auto resDict = resources();
    PdfDictionaryResources res(resDict);
    auto commands = PdfContentParser::parse(content, &res);
    PdfRenderContext context;
    PdfContentInterpreter interpreter(context, device);
    interpreter.setInitialMatrix(initial);
    interpreter.execute(*commands, &res);
    interpreter.finish();
    return {context.skippedCommands, interpreter.stackDepth()};
}

// Compares a to f in that order within 1e-9, naming the failing index.
void expectMatrix(const PdfMatrix& m, std::vector<double> want, const char* what) {
    std::vector<double> got{m.a, m.b, m.c, m.d, m.e, m.f};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-9) << what << " [" << i << "]";
}

TEST(ContentDevice, GlyphRunsCarryTextCodesAdvancesAndMatrices) {
    RecordingDevice device;
    // Font size 10, Tz 50, Tc 2, Tw 4, rise 3, a TJ adjustment of -500 after "B".
    interpret(device, "BT /F1 10 Tf 50 Tz 2 Tc 4 Tw 3 Ts 1 0 0 1 20 30 Tm [(AB) -500 (C )] TJ 3 Tr (A) Tj ET",
              {2, 0, 0, 2, 0, 0});
    ASSERT_EQ(device.runs.size(), 2u);
    const RecordedRun& r = device.runs[0];
    EXPECT_EQ(r.text, U"ABC ");
    EXPECT_EQ(r.codes, (std::vector<uint32_t>{65, 66, 67, 32}));
    // (width * 10 + Tc [+ Tw for the space] - adjustment) * Th: A 8*0.5, B (5+2+5)*0.5, C 6*0.5,
    // space (2.5+2+4)*0.5.
    ASSERT_EQ(r.advances.size(), 4u);
    EXPECT_NEAR(r.advances[0], 4, 1e-9);
    EXPECT_NEAR(r.advances[1], 6, 1e-9);
    EXPECT_NEAR(r.advances[2], 3, 1e-9);
    EXPECT_NEAR(r.advances[3], 4.25, 1e-9);
    // Origins in ems of the scaled font (10 * 0.5 = 5 units each).
    EXPECT_NEAR(r.xs[1], 0.8, 1e-9);
    EXPECT_NEAR(r.xs[2], 2.0, 1e-9);
    EXPECT_NEAR(r.xs[3], 2.6, 1e-9);
    EXPECT_EQ(r.fontSize, 10);
    EXPECT_EQ(r.scaling, 0.5);
    EXPECT_EQ(r.rise, 3);
    // The mode is 0 because 3 Tr comes only after the TJ.
    EXPECT_EQ(r.mode, 0);
    expectMatrix(r.textMatrix, {1, 0, 0, 1, 20, 30}, "Tm");
    expectMatrix(r.ctm, {2, 0, 0, 2, 0, 0}, "CTM");
    // [10 x 0.5, 0, 0, 10, 0, rise 3] = [5 0 0 10 0 3]; times Tm it gives [5 0 0 10 20 33]; times
    // the CTM it gives [10 0 0 20 40 66].
    expectMatrix(r.runToDevice, {10, 0, 0, 20, 40, 66}, "text rendering matrix");
    // Invisible text is reported too, after the pen moved 4 + 6 + 3 + 4.25 units.
    const RecordedRun& hidden = device.runs[1];
    EXPECT_EQ(hidden.text, U"A");
    // Mode 3 paints nothing, yet the run still reaches drawGlyphs, so a text consumer sees hidden
    // text.
    EXPECT_EQ(hidden.mode, 3);
    expectMatrix(hidden.textMatrix, {1, 0, 0, 1, 37.25, 30}, "Tm after the string");
}

TEST(ContentDevice, MarkedContentWithProperties) {
    RecordingDevice device;
    // The Span's inline dictionary has no resource name, MP carries no properties, and DP takes a
    // named or an inline dictionary; the first EMC closes Span.
    interpret(device, "/OC /oc1 BDC 0 0 1 1 re f /Span << /ActualText (x) >> BDC EMC EMC "
                      "/Tag MP /Tag2 /oc1 DP /Tag3 << /MCID 4 >> DP");
    std::vector<std::string> want{"begin OC oc1: /Type /Name",
                                  "fill",
                                  "begin Span : /ActualText",
                                  "end",
                                  "end",
                                  "point Tag",
                                  "point Tag2 oc1: /Type /Name",
                                  "point Tag3 : /MCID"};
    EXPECT_EQ(device.events, want);
}

TEST(ContentDevice, GroupsAndNestedContentKeepTheStateBalanced) {
    struct Case {
        bool compose;
        std::vector<std::string> events;
        std::vector<double> alphas; // fill alpha inside the group, then after it
    } cases[] = {
        {true, {"group isolated", "fill", "end group", "fill"}, {1.0, 0.5}},
        {false, {"group isolated", "fill", "fill"}, {0.5, 0.5}},
    };
    for (const auto& c : cases) {
        RecordingDevice device;
        device.composeGroups = c.compose;
        auto result = interpret(device, "/Half gs /G Do /Loose Do 0 0 1 1 re f");
        EXPECT_EQ(device.events, c.events) << "compose " << c.compose;
        EXPECT_EQ(device.fillAlphas, c.alphas) << "compose " << c.compose;
        EXPECT_EQ(device.saved, device.restored) << "compose " << c.compose;
        EXPECT_EQ(result.depth, 0u);
        EXPECT_EQ(result.skipped, 0);
        // The loose form's cm does not leak: the last fill is at the page's origin.
        ASSERT_FALSE(device.fills.empty());
        // The final rectangle starts at 0 0, so had Loose's 5 5 translation stayed in force this
        // would read 5.
        EXPECT_EQ(device.fills.back().points[0], 0);
    }
}

TEST(ContentDevice, Type3ProceduresRunOnlyWhenTheDeviceWantsThem) {
    for (bool wanted : {true, false}) {
        RecordingDevice device;
        device.glyphProcedures = wanted;
        // The first Tj is visible; after 3 Tr the second is invisible, so at most one fill can
        // come from the procedure.
        interpret(device, "BT /T3 10 Tf 1 0 0 1 20 30 Tm (a) Tj 3 Tr (a) Tj ET");
        ASSERT_EQ(device.runs.size(), 2u);
        EXPECT_EQ(device.runs[0].text, U"a");
        // The procedure's square lands on the glyph's 10-unit cell; invisible text runs none.
        ASSERT_EQ(device.fills.size(), wanted ? 1u : 0u);
        if (wanted) {
            double x0, y0, x1, y1;
            ASSERT_TRUE(device.fills[0].bounds(x0, y0, x1, y1));
            // The 0 to 1000 box, scaled by 0.001 and size 10, spans 0 to 10, and Tm shifts it to x
            // 20 to 30 and y 30 to 40.
            EXPECT_NEAR(x0, 20, 1e-9);
            EXPECT_NEAR(y0, 30, 1e-9);
            EXPECT_NEAR(x1, 30, 1e-9);
            EXPECT_NEAR(y1, 40, 1e-9);
        }
        EXPECT_EQ(device.saved, device.restored);
    }
}

TEST(ContentDevice, NullDeviceRunsEveryKindOfContent) {
    PdfNullDevice device;
    // Clipping, stroking, marked content, simple and Type 3 text, invisible text and both forms
    // all pass through a device that overrides nothing.
    auto result = interpret(device, "q 1 0 0 1 5 5 cm /Half gs 0 0 10 10 re W n 0 0 1 1 re f 0 0 m 5 5 l S "
                                    "/OC /oc1 BDC BT /F1 12 Tf (ABC) Tj /T3 10 Tf (a) Tj 7 Tr (A) Tj ET EMC "
                                    "/G Do /Loose Do Q q");
    EXPECT_EQ(result.skipped, 0);
    EXPECT_EQ(result.depth, 1u); // the trailing q stays open
}

} // namespace
