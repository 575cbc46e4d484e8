// The field tree of a form, its values and how changes are written back into the file.
#include "pdf/model/PdfDocumentSaver.h"
#include "pdf/model/PdfInteractiveForm.h"
#include "tests/pdf/forms/FormFixture.h"

#include <gtest/gtest.h>

using namespace pdf;
using formtest::formFile;
using formtest::openForm;

namespace {

// Tests PdfForm's view of the fixture: the field tree with full names, kinds and widgets, the
// values as read, the results of setValue, saving and reopening, reset and clear, a document
// without a form, and a tree nested beyond the depth bound. saved writes a document into memory
// with saveDocument, so a test can search the bytes and reopen them with openForm. Each test
// starts from a fresh openForm, so changes never leak between tests.
std::string saved(PdfDocument& document) {
    PdfMemoryOutputStream out;
    saveDocument(document, out);
    return out.data();
}

TEST(InteractiveForm, TreeGivesFullNamesKindsAndWidgets) {
    auto document = openForm(formFile());
    PdfForm form(*document);
    // The second field titled name is reached as "name (1)"; person.age is the dotted full name of
    // the kid under person.
    struct Case {
        const char* name;
        PdfFormFieldType type;
        size_t widgets;
    } cases[] = {
        {"name", PdfFormFieldType::Text, 1},        {"agree", PdfFormFieldType::CheckBox, 1},
        {"color", PdfFormFieldType::RadioGroup, 2}, {"city", PdfFormFieldType::ComboBox, 1},
        {"person.age", PdfFormFieldType::Text, 1},  {"pin", PdfFormFieldType::Text, 1},
        {"name (1)", PdfFormFieldType::Text, 1},    {"code", PdfFormFieldType::Text, 1},
        {"langs", PdfFormFieldType::ListBox, 1},    {"send", PdfFormFieldType::PushButton, 1},
        {"notes", PdfFormFieldType::Text, 1},       {"badkids", PdfFormFieldType::Text, 1},
        {"empty", PdfFormFieldType::Text, 0},
    };
    for (auto& c : cases) {
        PdfFormField* f = form.field(c.name);
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(f->type, c.type) << c.name;
        ASSERT_EQ(f->widgets.size(), c.widgets) << c.name;
        // A field whose /Kids is no array is its own widget, on no page.
        if (c.widgets) {
            // badkids gets pageIndex -1 because no page's /Annots lists it; every other widget
            // here sits on page 0.
            EXPECT_EQ(f->widgets[0].pageIndex, std::string(c.name) == "badkids" ? -1 : 0) << c.name;
        }
    }
    // person has a kid and no type of its own, so field() finds it as a node.
    EXPECT_EQ(form.field("person")->type, PdfFormFieldType::Node);
    // The field list is exactly as long as the table above.
    EXPECT_EQ(form.fields().size(), std::size(cases));
    // The /Kids cycle and the /Kids dictionary are reported, not followed.
    ASSERT_EQ(form.warnings().size(), 2u);
    // Looking up the second radio widget's dictionary gives back its field, color.
    EXPECT_EQ(form.fieldOfWidget(form.field("color")->widgets[1].annotation.dictionary.get()),
              form.field("color"));
}

TEST(InteractiveForm, ValuesAsRead) {
    auto document = openForm(formFile());
    PdfForm form(*document);
    EXPECT_EQ(form.field("name")->valueText(), "Ann");
    EXPECT_EQ(form.field("name")->defaultText(), "Bob");
    EXPECT_EQ(form.field("color")->valueText(), "red");
    EXPECT_EQ(form.field("city")->options.size(), 2u);
    // A pair in /Opt splits into an export value and a display text.
    EXPECT_EQ(form.field("city")->options[1].exportValue, "sh");
    EXPECT_EQ(form.field("city")->options[1].text, "Shanghai");
    // A value that matches no option is dropped.
    EXPECT_EQ(form.field("langs")->values(), (std::vector<std::string>{"fr", "de"}));
    // Indexes count from zero in /Opt order [en fr de], so fr and de are 1 and 2.
    EXPECT_EQ(form.field("langs")->selectedIndexes(), (std::vector<int>{1, 2}));
    // The stored one\rtwo reads as two lines.
    EXPECT_EQ(form.field("notes")->values(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(form.field("person.age")->isReadOnly(), true);
    EXPECT_EQ(form.field("agree")->buttonStates(), (std::vector<std::string>{"Yes"}));
}

TEST(InteractiveForm, SettingValues) {
    auto document = openForm(formFile());
    PdfForm form(*document);
    // The cases run in order on one form, so each starts from the value the previous one left. The
    // second name case is Unchanged only because the first already stored abcdefgh, and Maybe
    // keeps the Yes set just before it.
    struct Case {
        const char* field;
        const char* input;
        PdfFieldSetResult result;
        const char* value; // afterwards
    } cases[] = {
        {"name", "  abcdefghij  ", PdfFieldSetResult::Changed, "abcdefgh"}, // trimmed, cut to MaxLen 8
        {"name", "abcdefgh", PdfFieldSetResult::Unchanged, "abcdefgh"},
        {"name", "中文字符", PdfFieldSetResult::Changed, "中文字符"},
        {"agree", "yes", PdfFieldSetResult::Changed, "Yes"}, // state names ignore case
        {"agree", "Maybe", PdfFieldSetResult::NoSuchState, "Yes"},
        {"agree", "", PdfFieldSetResult::Changed, "Off"},
        {"color", "Blue", PdfFieldSetResult::Changed, "blue"},  // an /Opt export value names a widget
        {"city", "Shanghai", PdfFieldSetResult::Changed, "sh"}, // display text gives the export value
        {"city", "Paris", PdfFieldSetResult::NoSuchOption, "sh"},
        {"person.age", "43", PdfFieldSetResult::ReadOnly, "42"},
        {"send", "x", PdfFieldSetResult::NotAValueField, ""},
        {"langs", "en\nde", PdfFieldSetResult::Changed, "en\r\nde"},
    };
    for (auto& c : cases) {
        PdfFormField* f = form.field(c.field);
        EXPECT_EQ(form.setValue(*f, c.input), c.result) << c.field << " " << c.input;
        // For langs, the two selections read back joined by CR LF.
        EXPECT_EQ(f->valueText(), c.value) << c.field << " " << c.input;
    }
    // The radio widgets follow the value.
    EXPECT_EQ(form.field("color")->widgets[0].annotation.appearanceState, "Off");
    EXPECT_EQ(form.field("color")->widgets[1].annotation.appearanceState, "blue");
    // An import lifts the read-only flag.
    EXPECT_EQ(form.setValue(*form.field("person.age"), "43", true), PdfFieldSetResult::Changed);
    EXPECT_TRUE(document->isModified());
}

TEST(InteractiveForm, ChangesAreSavedAndPasswordsNeverAre) {
    auto document = openForm(formFile());
    std::string bytes;
    {
        // The form lives only in this scope; bytes keeps the saved file after the form is gone.
        PdfForm form(*document);
        form.setValue(*form.field("name"), "Zed");
        form.setValue(*form.field("agree"), "Yes");
        form.setValue(*form.field("city"), "sh");
        form.setValue(*form.field("notes"), "a\nb");
        form.setValue(*form.field("pin"), "s3cr3t-pw");
        EXPECT_EQ(form.field("pin")->valueText(), "s3cr3t-pw"); // in memory it is there
        bytes = saved(*document);
    }
    EXPECT_EQ(bytes.find("s3cr3t-pw"), std::string::npos);
    // Neither the new password nor the fixture's old one is written.
    EXPECT_EQ(bytes.find("(1234)"), std::string::npos); // the old secret went too
    auto reopened = openForm(bytes);
    PdfForm form(*reopened);
    EXPECT_EQ(form.field("name")->valueText(), "Zed");
    EXPECT_EQ(form.field("agree")->valueText(), "Yes");
    EXPECT_EQ(form.field("agree")->widgets[0].annotation.appearanceState, "Yes");
    EXPECT_EQ(form.field("city")->valueText(), "sh");
    // The LF given to setValue comes back as CR LF after saving and reopening.
    EXPECT_EQ(form.field("notes")->valueText(), "a\r\nb");
    // The password field reopens empty.
    EXPECT_EQ(form.field("pin")->valueText(), "");
    // A text value is one string even with several lines.
    EXPECT_NE(bytes.find("/V (a\\r\\nb)"), std::string::npos);
}

TEST(InteractiveForm, ResetAndClear) {
    auto document = openForm(formFile());
    PdfForm form(*document);
    form.setValue(*form.field("name"), "Zed");
    form.setValue(*form.field("color"), "blue");
    form.reset();
    // The fixture's /DV for name is Bob.
    EXPECT_EQ(form.field("name")->valueText(), "Bob");
    EXPECT_EQ(form.field("color")->valueText(), "Off");   // no default: off
    EXPECT_EQ(form.field("person.age")->valueText(), ""); // reset ignores read-only
    form.setValue(*form.field("city"), "sh");
    // clear empties values where reset restores defaults, so name becomes "" rather than Bob.
    form.clear();
    EXPECT_EQ(form.field("name")->valueText(), "");
    EXPECT_EQ(form.field("city")->valueText(), "");
}

TEST(InteractiveForm, FillingFollowsPermissionsAndDocumentsWithoutForm) {
    auto document = openForm(formFile());
    PdfForm form(*document);
    EXPECT_TRUE(form.fillingAllowed()); // not encrypted
    pdftest::PdfTestFileBuilder b;
    // Adds a catalog and a page tree pointing at page 3, with no AcroForm.
    pdftest::addCatalogAndTree(b, "3 0 R");
    b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    b.xrefTable("/Root 1 0 R /Size 4");
    auto plain = openForm(b.data());
    PdfForm none(*plain);
    EXPECT_FALSE(none.hasForm());
    EXPECT_TRUE(none.fields().empty());
}

TEST(InteractiveForm, DeepAndWideTreesAreBounded) {
    // 200 nested nodes: the tree is cut at the depth bound without a crash.
    pdftest::PdfTestFileBuilder b;
    // Here the AcroForm is a direct dictionary with a single top-level field, 10.
    b.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] >> >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    // Each object 10 + i has 11 + i as its only kid, so the chain is 200 levels deep and object
    // 209 points at the leaf 210.
    for (int i = 0; i < 200; ++i)
        b.object(10 + i,
                 "<< /T (n" + std::to_string(i) + ") /FT /Tx /Kids [" + std::to_string(11 + i) + " 0 R] >>");
    b.object(210, "<< /T (leaf) /FT /Tx /V (x) >>");
    b.xrefTable("/Root 1 0 R /Size 211");
    auto document = openForm(b.data());
    PdfForm form(*document);
    EXPECT_LE(form.fields().size(), 1u); // at most the node where the cut fell
    EXPECT_FALSE(form.warnings().empty());
    // The leaf lies beyond the bound and is never reached.
    EXPECT_EQ(form.field("leaf"), nullptr);
}

} // namespace
