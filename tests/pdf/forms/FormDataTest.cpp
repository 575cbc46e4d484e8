// Form data out and back in: the four formats, format choice, and data that cannot be read.
#include "pdf/base/PdfException.h"
#include "pdf/model/PdfFormData.h"
#include "pdf/model/PdfInteractiveForm.h"
#include "tests/pdf/forms/FormFixture.h"

#include <gtest/gtest.h>

using namespace pdf;
using formtest::formFile;
using formtest::openForm;

namespace {

// Tests saving form data in four formats and loading it back against the in-memory fixture form.
// Each test opens a fresh document, changes values through PdfForm, writes them with saveFormData,
// reads them with loadFormData and compares the values gathered by valuesOf. Other tests pin the
// exact written text, the choice of format by file name and by leading bytes, and the rule that
// unreadable or oversized data throws and leaves every value as it was.
std::map<std::string, std::string> valuesOf(const PdfForm& form) {
    std::map<std::string, std::string> out;
    // Keyed by full name, so each field counts once while full names differ, as they do for the
    // fixture's second name field, listed as "name (1)".
    for (auto* f : form.fields())
        out[f->fullName] = f->valueText();
    return out;
}

TEST(FormData, RoundTripEveryFormat) {
    for (auto format :
         {PdfFormDataFormat::FDF, PdfFormDataFormat::XFDF, PdfFormDataFormat::XML, PdfFormDataFormat::TXT}) {
        // A fresh document for each format, so the reset further down never carries into the next
        // round.
        auto document = openForm(formFile());
        PdfForm form(*document);
        // The values mix non-ASCII text, a line break and double quotes, so each format's escaping
        // is exercised.
        form.setValue(*form.field("name"), "Zoe 中");
        form.setValue(*form.field("notes"), "line 1\nline \"2\"");
        form.setValue(*form.field("color"), "blue");
        form.setValue(*form.field("agree"), "Yes");
        form.setValue(*form.field("city"), "sh");
        form.setValue(*form.field("pin"), "secret");
        auto before = valuesOf(form);
        std::string data = saveFormData(form, format);
        // pin is the fixture's password field; its value must stay out of every format.
        EXPECT_EQ(data.find("secret"), std::string::npos) << int(format);
        form.reset();
        // Without this check, a reset that changed nothing would let the round trip pass
        // trivially.
        EXPECT_NE(valuesOf(form), before);
        loadFormData(form, data);
        auto after = valuesOf(form);
        before["pin"] = ""; // the password never went out; the reset emptied it
        EXPECT_EQ(after, before) << int(format) << "\n" << data;
    }
}

TEST(FormData, WrittenShapes) {
    auto document = openForm(formFile());
    PdfForm form(*document);
    form.setValue(*form.field("notes"), "a\nb");
    std::string fdf = saveFormData(form, PdfFormDataFormat::FDF);
    EXPECT_EQ(fdf.rfind("%FDF-1.2\n", 0), 0u);
    // The LF given to setValue goes out as CR LF, written inside the FDF string as the octal
    // escapes \015\012.
    EXPECT_NE(fdf.find("<< /T (notes) /V (a\\015\\012b) >>"), std::string::npos) << fdf;
    // A field under a node is written nested in its parent's /Kids, not under a dotted name.
    EXPECT_NE(fdf.find("<< /T (person) /Kids [\n<< /T (age) /V (42) >>]"), std::string::npos) << fdf;
    // code has no /V in the fixture, so its entry carries the title alone.
    EXPECT_NE(fdf.find("<< /T (code) >>"), std::string::npos); // no value, no /V
    EXPECT_EQ(fdf.find("(send)"), std::string::npos);          // push buttons carry nothing
    std::string xfdf = saveFormData(form, PdfFormDataFormat::XFDF);
    EXPECT_NE(
        xfdf.find(
            "    <field name=\"notes\">\n      <value>a</value>\n      <value>b</value>\n    </field>\n"),
        std::string::npos)
        << xfdf;
    EXPECT_NE(xfdf.find("    <field name=\"person.age\">"), std::string::npos);
    // A field with no value is written as an empty element.
    EXPECT_NE(xfdf.find("    <field name=\"code\"/>\n"), std::string::npos);
    std::string xml = saveFormData(form, PdfFormDataFormat::XML);
    // "name (1)" cannot stand as an element name, so it is written under a derived name, with the
    // full name kept in the original attribute.
    EXPECT_NE(xml.find("  <name_1_ xfdf:original=\"name (1)\">"), std::string::npos) << xml;
    std::string txt = saveFormData(form, PdfFormDataFormat::TXT);
    // The TXT header row lists the names tab-separated in /Fields order, the person node included.
    EXPECT_NE(txt.find("name\tagree\tcolor\tcity\tperson\t"), std::string::npos) << txt;
    // The value row follows after CR LF: agree is still Off, and the person column holds an empty
    // quoted cell.
    EXPECT_NE(txt.find("\r\nAnn\tOff\tred\tBeijing\t\"\"\t"), std::string::npos) << txt;
}

TEST(FormData, TextInTheSystemCodePage) {
    auto document = openForm(formFile());
    PdfForm form(*document);
    form.setValue(*form.field("name"), "中");
    std::string txt = saveFormData(form, PdfFormDataFormat::TXT);
    EXPECT_NE(txt.find("\r\n\xD6\xD0\t"), std::string::npos); // 中 in GBK
    // A quoted cell: doubled quotes become one, CR LF splits lines.
    form.reset();
    // A header naming two columns, then one data row whose cells are quoted.
    loadFormData(form, std::string("name\tnotes\t\r\n\"a\"\"b\"\t\"x\r\ny\"\t\r\n"));
    EXPECT_EQ(form.field("name")->valueText(), "a\"b");
    // The CR LF inside a quoted cell stays in the value instead of ending the row.
    EXPECT_EQ(form.field("notes")->valueText(), "x\r\ny");
}

TEST(FormData, FormatByNameAndByContent) {
    // Extensions match without regard to case and only in the last path component. In this mapping
    // ".xfd" selects XFDF, while ".xfdf" falls to TXT.
    EXPECT_EQ(formDataFormatForPath("a/b.XFD"), PdfFormDataFormat::XFDF);
    EXPECT_EQ(formDataFormatForPath("b.xfdf"), PdfFormDataFormat::TXT);
    EXPECT_EQ(formDataFormatForPath("b.fdf"), PdfFormDataFormat::FDF);
    EXPECT_EQ(formDataFormatForPath("b.Xml"), PdfFormDataFormat::XML);
    EXPECT_EQ(formDataFormatForPath("dir.fdf/b"), PdfFormDataFormat::TXT);
    // Content detection skips a UTF-8 byte order mark and accepts a lower-case FDF header.
    EXPECT_EQ(detectFormDataFormat("\xEF\xBB\xBF%fdf-1.2"), PdfFormDataFormat::FDF);
    EXPECT_EQ(detectFormDataFormat("<?XML version"), PdfFormDataFormat::XML);
    // Without a leading XML declaration, an xfdf element alone is not recognised and gives TXT.
    EXPECT_EQ(detectFormDataFormat("<xfdf>"), PdfFormDataFormat::TXT);
}

TEST(FormData, UnreadableDataLeavesTheFormAlone) {
    // The FDF cases lack a trailer, lack /Fields, or hold a field whose /Kids contains itself. The
    // XML cases end early, declare an entity, or name an external document type. The last is a TXT
    // header with no line end.
    const char* cases[] = {
        "%FDF-1.2\n1 0 obj << /FDF << /Fields [<< /T (name) /V (x) >>] >> >> endobj\n", // no trailer
        "%FDF-1.2\n1 0 obj << /FDF << >> >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF",  // no /Fields
        "%FDF-1.2\n1 0 obj << /FDF << /Fields [2 0 R] >> >> endobj\n2 0 obj << /T (a) /Kids [2 0 R] >> "
        "endobj\n"
        "trailer << /Root 1 0 R >>\n%%EOF",                             // a /Kids cycle
        "<?xml version=\"1.0\"?><fields><name><value>x</value></name>", // cut short
        "<?xml version=\"1.0\"?><!DOCTYPE f [<!ENTITY a \"xxxxxxxx\">]><fields><name>&a;</name></fields>",
        "<?xml version=\"1.0\"?><!DOCTYPE f SYSTEM \"file:///etc/passwd\"><fields><name>x</name></fields>",
        "name only without line end",
    };
    for (const char* c : cases) {
        auto document = openForm(formFile());
        PdfForm form(*document);
        try {
            loadFormData(form, c);
            // Reaching this line means the data was accepted, which counts as a failure.
            ADD_FAILURE() << "read: " << c;
        } catch (const PdfException& e) {
            // Every refusal carries the same message, kFormDataReadError.
            EXPECT_STREQ(e.what(), kFormDataReadError);
        }
        // Loading is all or nothing: even the first case, which sets name to x, must leave the
        // fixture's value "Ann".
        EXPECT_EQ(form.field("name")->valueText(), "Ann") << c;
    }
}

TEST(FormData, HugeDataIsRefused) {
    auto document = openForm(formFile());
    PdfForm form(*document);
    // One cell of 40u << 20 = 41,943,040 bytes, between a valid header and a row end.
    std::string huge = "name\t\r\n" + std::string(40u << 20, 'x') + "\t\r\n";
    EXPECT_THROW(loadFormData(form, huge), PdfException);
    // The refusal comes before any value is applied.
    EXPECT_EQ(form.field("name")->valueText(), "Ann");
}

TEST(FormData, NamesTheFormLacksAreIgnored) {
    auto document = openForm(formFile());
    PdfForm form(*document);
    // XFDF naming one field the form lacks and one dotted name it has.
    loadFormData(form, "<?xml version=\"1.0\"?><xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><fields>"
                       "<field name=\"nobody\"><value>1</value></field>"
                       "<field name=\"person.age\"><value>7</value></field></fields></xfdf>");
    // The unknown name is skipped without an error, and the known one is still set.
    EXPECT_EQ(form.field("person.age")->valueText(), "7");
    EXPECT_EQ(form.field("name")->valueText(), "Ann");
}

} // namespace
