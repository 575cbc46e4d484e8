// What every annotation has: flags deciding where it shows, and the appearance it is drawn with.
#include "pdf/base/PdfParser.h"
#include "pdf/model/PdfAnnotation.h"

#include <gtest/gtest.h>

using namespace pdf;

namespace {

PdfAnnotation annotationOf(const std::string& text) {
    PdfParser parser(text);
    PdfAnnotation annotation;
    EXPECT_TRUE(annotation.readCommon(parser.readDictionary()));
    return annotation;
}

TEST(Annotation, FlagsDecideScreenAndPaper) {
    struct Case {
        const char* flags;
        bool onScreen, onPaper;
    } cases[] = {
        {"", true, false},       // no /F: shown, not printed
        {"/F 4", true, true},    // Print
        {"/F 6", false, false},  // Hidden wins over Print
        {"/F 36", false, true},  // NoView + Print: paper only
        {"/F 1", true, false},   // Invisible alone changes neither
        {"/F (x)", true, false}, // not a number: no flags
    };
    for (const auto& c : cases) {
        PdfAnnotation a = annotationOf(std::string("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] ") +
                                       c.flags + " >>");
        EXPECT_EQ(a.isShown(false), c.onScreen) << c.flags;
        EXPECT_EQ(a.isShown(true), c.onPaper) << c.flags;
        EXPECT_EQ(a.subtype, "Square");
    }
}

TEST(Annotation, NormalAppearanceFollowsTheState) {
    auto on = makeRef<PdfStream>(makeRef<PdfDictionary>(), "on");
    auto single = makeRef<PdfStream>(makeRef<PdfDictionary>(), "single");
    auto byState = makeRef<PdfDictionary>();
    byState->set("On", on);
    byState->set("Off", makeRef<PdfDictionary>()); // not a stream
    struct Case {
        const char* name;
        Ref<PdfBase> normal; // /AP /N
        const char* state;   // /AS
        PdfStream* expected;
    } cases[] = {
        {"one appearance, state ignored", single, "On", single.get()},
        {"state picks its appearance", byState, "On", on.get()},
        {"state without an appearance", byState, "Missing", nullptr},
        {"state whose entry is no stream", byState, "Off", nullptr},
        {"states without a state", byState, "", nullptr},
        {"no appearance", nullptr, "On", nullptr},
    };
    for (const auto& c : cases) {
        PdfAnnotation a = annotationOf("<< /Subtype /Widget /Rect [0 0 10 10] >>");
        if (c.normal) {
            a.appearance = makeRef<PdfDictionary>();
            a.appearance->set("N", c.normal);
        }
        a.appearanceState = c.state;
        int32_t number = 0;
        EXPECT_EQ(a.normalAppearance(&number).get(), c.expected) << c.name;
        EXPECT_EQ(number, kUndefined) << c.name; // direct streams have no number
    }
}

} // namespace
