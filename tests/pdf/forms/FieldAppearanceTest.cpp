// The appearance streams written for field values.
#include "pdf/graphics/PdfFieldAppearance.h"
#include "pdf/model/PdfInteractiveForm.h"
#include "tests/pdf/forms/FormFixture.h"

#include <gtest/gtest.h>

using namespace pdf;
using formtest::formFile;
using formtest::openForm;

namespace {

std::string normalContent(PdfFormField& field, size_t widget = 0) {
    auto& annotation = field.widgets.at(widget).annotation;
    auto stream = annotation.normalAppearance();
    return stream ? stream->decodedData() : std::string();
}

struct Filled {
    std::unique_ptr<PdfDocument> document = openForm(formFile());
    PdfForm form{*document};
    Filled() { installFieldAppearances(form); }
    PdfFormField& set(const char* name, const std::string& value) {
        PdfFormField& f = *form.field(name);
        EXPECT_EQ(form.setValue(f, value), PdfFieldSetResult::Changed) << name;
        return f;
    }
};

TEST(FieldAppearance, TextFieldsShowTheirValue) {
    Filled filled;
    std::string name = normalContent(filled.set("name", "Hello"));
    EXPECT_NE(name.find("(Hello) Tj"), std::string::npos) << name;
    EXPECT_NE(name.find("/Tx BMC"), std::string::npos);
    EXPECT_NE(name.find("0 0 1 RG"), std::string::npos); // the /MK border colour
    // Passwords show one asterisk a character, never the text.
    std::string pin = normalContent(filled.set("pin", "abcde"));
    EXPECT_NE(pin.find("(*****) Tj"), std::string::npos) << pin;
    EXPECT_EQ(pin.find("abcde"), std::string::npos);
    // Several lines: one Tj each.
    std::string notes = normalContent(filled.set("notes", "first\nsecond"));
    EXPECT_NE(notes.find("(first) Tj"), std::string::npos) << notes;
    EXPECT_NE(notes.find("(second) Tj"), std::string::npos);
    EXPECT_FALSE(filled.form.needAppearances());
}

// A form that asks readers to draw its fields (/NeedAppearances) keeps asking after one field
// changed: the other fields still have only the producer's appearances, often empty ones.
TEST(FieldAppearance, AFormThatAskedReadersToDrawItsFieldsKeepsAsking) {
    std::unique_ptr<PdfDocument> document = openForm(formFile());
    PdfForm form{*document};
    form.setNeedAppearances(true);
    installFieldAppearances(form);
    ASSERT_EQ(form.setValue(*form.field("name"), "Hello"), PdfFieldSetResult::Changed);
    EXPECT_NE(normalContent(*form.field("name")).find("(Hello) Tj"), std::string::npos);
    EXPECT_TRUE(form.needAppearances());
}

double fontSizeOf(const std::string& content) {
    auto tf = content.find(" Tf");
    auto start = content.rfind(' ', tf - 1);
    return tf == std::string::npos ? -1 : std::stod(content.substr(start + 1, tf - start - 1));
}

TEST(FieldAppearance, AutomaticSize) {
    // /DA size 0 in a 100 x 20 field with a border of 1: the size is bound by the 18-unit height
    // for short text, by the 98-unit width for long text ("W" is 944 units: 98 / 7.552 = 12.97),
    // and never goes below 4.
    Filled filled;
    double shortSize = fontSizeOf(normalContent(filled.set("name", "ii")));
    EXPECT_GT(shortSize, 12);
    EXPECT_LT(shortSize, 22);
    EXPECT_DOUBLE_EQ(fontSizeOf(normalContent(filled.set("name", "WWWWWWWW"))), 12.97);
    filled.form.field("name")->maxLen = 0;
    EXPECT_DOUBLE_EQ(fontSizeOf(normalContent(filled.set("name", std::string(200, 'W')))), 4);
    // Empty text: 12.
    EXPECT_DOUBLE_EQ(fontSizeOf(normalContent(filled.set("name", ""))), 12);
}

TEST(FieldAppearance, CombCellsCentred) {
    // MaxLen 4 over a content width of 80: cells of 20; two characters centred start in cell 2.
    Filled filled;
    std::string code = normalContent(filled.set("code", "AB"));
    // "A" is 667 units wide at 12: 8.004; its x = 20 + (20 - 8.004) / 2 = 25.998.
    EXPECT_NE(code.find("25.998 "), std::string::npos) << code;
}

TEST(FieldAppearance, ChoiceFields) {
    Filled filled;
    std::string city = normalContent(filled.set("city", "sh"));
    EXPECT_NE(city.find("(Shanghai) Tj"), std::string::npos) << city; // the display text
    EXPECT_NE(city.find("1 0 0 rg"), std::string::npos);              // the /DA colour
    std::string langs = normalContent(filled.set("langs", "en"));
    EXPECT_NE(langs.find("0.6 0.75686 0.8549 rg"), std::string::npos) << langs; // the selected row
    EXPECT_NE(langs.find("(de) Tj"), std::string::npos);
}

TEST(FieldAppearance, DegenerateRectanglesGiveFiniteNumbers) {
    for (const char* rect : {"[10 10 10 10]", "[0 0 0 30]", "[5 5 6 5.5]"}) {
        std::string bytes = formFile();
        std::string from = "/Rect [10 350 110 370]";
        bytes.replace(bytes.find(from), from.size(), std::string("/Rect ") + rect);
        // Keep the offsets valid: pad or cut the line to its old length.
        int delta = int(from.size()) - int(std::string("/Rect ").size() + std::string(rect).size());
        bytes.insert(bytes.find(std::string("/Rect ") + rect) + 6 + std::string(rect).size(),
                     std::string(std::max(0, delta), ' '));
        auto document = openForm(bytes);
        PdfForm form(*document);
        installFieldAppearances(form);
        form.setValue(*form.field("name"), "abc");
        std::string content = normalContent(*form.field("name"));
        EXPECT_EQ(content.find("nan"), std::string::npos) << rect << content;
        EXPECT_EQ(content.find("inf"), std::string::npos) << rect << content;
        EXPECT_NE(content.find("(abc) Tj"), std::string::npos) << rect;
    }
}

TEST(FieldAppearance, Numbers) {
    EXPECT_EQ(appearanceNumber(1.0 / 0.0), "0");
    EXPECT_EQ(appearanceNumber(0.0 / 0.0), "0");
    EXPECT_EQ(appearanceNumber(-0.0001), "0");
    EXPECT_EQ(appearanceNumber(2.5), "2.5");
    EXPECT_EQ(appearanceNumber(12.3456), "12.346");
    auto da = PdfDefaultAppearance::parse("/F1 9 Tf 0 0 1 rg");
    EXPECT_EQ(da.fontName, "F1");
    EXPECT_EQ(da.fontSize, 9);
    EXPECT_EQ(da.colorOperator, "0 0 1 rg");
}

} // namespace

TEST(FieldAppearance, ValuesTheFormFontCannotShowUseAnInstalledFont) {
    Filled filled;
    PdfFormField& field = filled.set("name", "用户");
    auto stream = field.widgets.at(0).annotation.normalAppearance();
    ASSERT_NE(stream, nullptr);
    auto fonts = stream->dictionary()->getDictionary("Resources")->getDictionary("Font");
    ASSERT_NE(fonts, nullptr);
    ASSERT_EQ(fonts->entries().size(), 1u);
    auto font = fonts->getDictionary(fonts->entries().begin()->first);
    ASSERT_NE(font, nullptr);
    if (font->getName("Subtype") != "Type0") GTEST_SKIP() << "no installed font shows 用户";
    EXPECT_NE(font->getName("BaseFont").find("CALVPD+"), std::string::npos);
    // The text is set in that font, and nothing asks readers to draw the field themselves.
    const std::string content = stream->decodedData();
    EXPECT_NE(content.find("/" + fonts->entries().begin()->first + " "), std::string::npos) << content;
    EXPECT_FALSE(filled.form.needAppearances());
    // Latin text stays in the form's own font.
    std::string latin = normalContent(filled.set("name", "Ann B"));
    EXPECT_NE(latin.find("/Helv "), std::string::npos) << latin;
}

// A push button of 100 x 50 without border whose icon is a 20 x 10 form, with the caption "Go"
// under it in 12-point Helvetica, whose ascent and descent span one em: a 12-unit line, so the
// icon gets the 100 x 38 above it.
std::string buttonContent(const std::string& mk, const std::string& iconBox = "[0 0 20 10]") {
    pdftest::PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 /MediaBox [0 0 200 200] >>");
    b.object(3, "<< /Fields [5 0 R] /DR << /Font << /Helv 6 0 R >> >> /DA (/Helv 12 Tf 0 g) >>");
    b.object(4, "<< /Type /Page /Parent 2 0 R /Annots [5 0 R] >>");
    b.object(5, "<< /Type /Annot /Subtype /Widget /P 4 0 R /FT /Btn /Ff 65536 /T (go) /Rect [0 0 100 50] "
                "/BS << /W 0 >> /MK << /CA (Go) /I 7 0 R " +
                    mk + " >> >>");
    b.object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.stream(7, "0 0 1 rg 0 0 20 10 re f", "/Type /XObject /Subtype /Form /BBox " + iconBox);
    b.xrefTable("/Root 1 0 R /Size 8");
    auto document = openForm(b.data());
    PdfForm form(*document);
    PdfFormField& button = *form.field("go");
    buildFieldAppearance(form, button);
    auto stream = button.widgets.at(0).annotation.normalAppearance();
    if (!stream) return {};
    auto objects = stream->dictionary()->getDictionary("Resources")->getDictionary("XObject");
    std::string content = stream->decodedData();
    if (objects && objects->getRaw("CalvIcon")) content += "\n[icon resource]";
    return content;
}

TEST(FieldAppearance, PushButtonIconsAreFittedAroundTheCaption) {
    struct Case {
        const char* name;
        std::string mk, iconBox;
        const char* expected; // in the content; empty: no icon drawn
    } cases[] = {
        {"below, proportional", "/TP 2", "[0 0 20 10]", "3.8 0 0 3.8 12 12 cm\n/CalvIcon Do"},
        {"below, never scaled", "/TP 2 /IF << /SW /N >>", "[0 0 20 10]", "1 0 0 1 40 26 cm"},
        {"anamorphic, to the corner", "/TP 1 /IF << /S /A /A [0 0] >>", "[0 0 20 10]", "5 0 0 5 0 0 cm"},
        {"a form's own origin", "/TP 1", "[10 10 30 20]", "5 0 0 5 -50 -50 cm"},
        {"caption only", "/TP 0", "[0 0 20 10]", ""},
        {"a zero-width icon", "/TP 2", "[0 0 0 10]", ""},
    };
    for (const auto& c : cases) {
        const std::string content = buttonContent(c.mk, c.iconBox);
        EXPECT_EQ(content.find("nan"), std::string::npos) << c.name;
        EXPECT_EQ(content.find("inf"), std::string::npos) << c.name;
        if (*c.expected) {
            EXPECT_NE(content.find(c.expected), std::string::npos) << c.name << "\n" << content;
            EXPECT_NE(content.find("[icon resource]"), std::string::npos) << c.name;
        } else {
            EXPECT_EQ(content.find("Do"), std::string::npos) << c.name << "\n" << content;
            EXPECT_NE(content.find("(Go) Tj"), std::string::npos) << c.name;
        }
    }
    // Icon only: no caption drawn.
    EXPECT_EQ(buttonContent("/TP 1").find("(Go) Tj"), std::string::npos);
}
