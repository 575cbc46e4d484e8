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
