// Flattening: widgets leave their pages and their appearances join the page content; the fields
// leave the form. On a small fixture and, through calvpdf, on a corpus form read back by qpdf and
// pdftotext.
#include "pdf/graphics/PdfFieldAppearance.h"
#include "pdf/graphics/PdfFormFlatten.h"
#include "pdf/model/PdfInteractiveForm.h"
#include "pdf/model/PdfPage.h"
#include "support/Corpus.h"
#include "support/ProcessRunner.h"
#include "tests/pdf/base/PdfTestFileBuilder.h"
#include "tests/pdf/forms/FormFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::runCli;
using testsupport::runProcess;

namespace {

// A page with content, a text field without appearance, a hidden text field, a check box under
// a node, a push button with a down appearance and a signature field.
std::string flattenFile() {
    // Tests flattening, which draws each chosen field's widget appearance into its page content,
    // removes those widgets from /Annots and the fields from /Fields, and reports the counts in
    // PdfFlattenResult. flattenFile builds a page with five top-level fields.
    // installFieldAppearances runs first so the text fields have appearances to draw. One test
    // flattens everything and one flattens single fields; the last two drive the command-line tool
    // inside a Scratch directory and read its output back with external tools.
    pdftest::PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
    b.object(3, "<< /Fields [5 0 R 6 0 R 7 0 R 9 0 R 10 0 R] /DR << /Font << /Helv 20 0 R >> >> "
                "/DA (/Helv 0 Tf 0 g) >>");
    // The page has content of its own, which flattening keeps, wrapped in q ... Q ahead of the
    // drawn appearances.
    b.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 21 0 R "
                "/Annots [5 0 R 6 0 R 8 0 R 9 0 R 10 0 R] >>");
    std::string widget = "/Type /Annot /Subtype /Widget /P 4 0 R ";
    b.object(5, "<< " + widget + "/F 4 /FT /Tx /T (shown) /V (Kiwi) /Rect [10 350 110 370] >>");
    // /F 6 adds the hidden flag to print, so this widget is removed without being drawn.
    b.object(6, "<< " + widget + "/F 6 /FT /Tx /T (hidden) /V (Secret) /Rect [10 300 110 320] >>");
    b.object(7, "<< /T (group) /Kids [8 0 R] >>");
    b.object(8, "<< " + widget +
                    "/F 4 /Parent 7 0 R /FT /Btn /T (agree) /V /Yes /AS /Yes /Rect [200 200 212 212] "
                    "/AP << /N << /Yes 30 0 R /Off 31 0 R >> >> >>");
    // /N is the empty stream 31 and /D is the filled 30; the tests expect the down appearance to
    // be the one drawn.
    b.object(9, "<< " + widget +
                    "/F 4 /FT /Btn /Ff 65536 /T (send) /Rect [20 20 80 40] /AP << /N 31 0 R /D 30 0 R >> >>");
    // A zero rectangle leaves nothing to draw, even when the field is flattened by name.
    b.object(10, "<< " + widget + "/F 4 /FT /Sig /T (sig) /Rect [0 0 0 0] >>");
    b.object(20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.stream(21, "BT /Helv 12 Tf 10 380 Td (Page) Tj ET", "");
    b.stream(30, "0 g 0 0 12 12 re f", "/Type /XObject /Subtype /Form /BBox [0 0 12 12]");
    b.stream(31, "", "/Type /XObject /Subtype /Form /BBox [0 0 12 12]");
    b.xrefTable("/Root 1 0 R /Size 32");
    return b.data();
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one past each hit, so overlapping matches count: "aa" occurs twice in
    // "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(FormFlatten, AllFieldsButSignaturesAreDrawnAndRemoved) {
    auto document = formtest::openForm(flattenFile());
    pdf::PdfForm form(*document);
    pdf::installFieldAppearances(form);
    pdf::PdfFlattenResult r = pdf::flattenForm(form);
    // Widgets 5, 6, 8 and 9 leave the page, and four of the five entries in /Fields go.
    EXPECT_EQ(r.fieldsRemoved, 4);
    EXPECT_EQ(r.widgetsRemoved, 4);
    EXPECT_EQ(r.widgetsDrawn, 3); // the hidden one is not drawn

    pdf::PdfPage* page = document->page(0);
    auto annots = page->annotations();
    ASSERT_TRUE(annots);
    ASSERT_EQ(annots->count(), 1u); // the signature field stays
    EXPECT_EQ(annots->getDictionary(0)->getTextString("T"), "sig");
    auto fields = form.acroForm()->getArray("Fields");
    ASSERT_EQ(fields->count(), 1u);
    EXPECT_EQ(fields->getDictionary(0)->getTextString("T"), "sig");
    EXPECT_EQ(form.field("shown"), nullptr);
    EXPECT_NE(form.field("sig"), nullptr);

    // The old content wrapped in q ... Q, then each appearance at its rectangle.
    const std::string content = page->contentData();
    EXPECT_EQ(content.rfind("q\n BT /Helv 12 Tf 10 380 Td (Page) Tj ET", 0), 0u) << content;
    // The text field's rectangle starts at 10 350 and matches its appearance's size, so a pure
    // translation places it.
    EXPECT_NE(content.find("\nQ\nq 1 0 0 1 10 350 cm /FlatField1 Do Q\n"), std::string::npos) << content;
    EXPECT_NE(content.find("q 1 0 0 1 200 200 cm /FlatField2 Do Q\n"), std::string::npos) << content;
    // The button's rectangle [20 20 80 40] is 60 by 20, and its down appearance's box is 12 by 12.
    // The matrix therefore scales by 60 / 12 = 5 and 20 / 12 ≈ 1.667 before moving to 20 20.
    EXPECT_NE(content.find("q 5 0 0 1.667 20 20 cm /FlatField3 Do Q\n"), std::string::npos) << content;
    // Exactly three drawings, matching widgetsDrawn.
    EXPECT_EQ(count(content, " Do Q"), 3u);
    auto objects = page->dictionary()->getDictionary("Resources")->getDictionary("XObject");
    ASSERT_TRUE(objects);
    // The text field's appearance was built from its value; the push button draws its down one.
    auto text = objects->getStream("FlatField1");
    ASSERT_TRUE(text);
    EXPECT_NE(text->decodedData().find("(Kiwi) Tj"), std::string::npos) << text->decodedData();
    // FlatField3 points at the existing object 30, the button's /D stream, not at a copy.
    EXPECT_EQ(objects->getReferenceNumber("FlatField3"), 30);
}

TEST(FormFlatten, OneFieldKeepsTheOthersAndAnEmptiedParentGoes) {
    // Each case flattens one field. /Annots and /Fields both start with five entries, so each case
    // leaves four. gone is a title that must no longer appear in /Fields, and drawn is the
    // expected widgetsDrawn.
    struct Case {
        const char* name;
        size_t annotsLeft;
        size_t fieldsLeft;
        const char* gone;
        int drawn;
    } cases[] = {
        {"shown", 4, 4, "shown", 1},
        {"hidden", 4, 4, "hidden", 0},
        // The node is left without kids and leaves /Fields too.
        {"group.agree", 4, 4, "group", 1},
        {"sig", 4, 4, "sig", 0}, // named: flattened (it has no rectangle, so nothing is drawn)
    };
    for (auto& c : cases) {
        auto document = formtest::openForm(flattenFile());
        pdf::PdfForm form(*document);
        pdf::installFieldAppearances(form);
        auto* field = form.field(c.name);
        ASSERT_NE(field, nullptr) << c.name;
        // Only the listed field is flattened. Removing group.agree also leaves group without kids,
        // so group leaves /Fields and the count is still four.
        pdf::PdfFlattenResult r = pdf::flattenFields(form, {field});
        EXPECT_EQ(r.widgetsDrawn, c.drawn) << c.name;
        EXPECT_EQ(document->page(0)->annotations()->count(), c.annotsLeft) << c.name;
        auto fields = form.acroForm()->getArray("Fields");
        EXPECT_EQ(fields->count(), c.fieldsLeft) << c.name;
        for (size_t i = 0; i < fields->count(); ++i)
            EXPECT_NE(fields->getDictionary(i)->getTextString("T"), c.gone) << c.name;
        EXPECT_EQ(form.field(c.name), nullptr) << c.name;
        const std::string content = document->page(0)->contentData();
        EXPECT_EQ(count(content, " Do Q"), size_t(c.drawn)) << c.name;
        // When nothing is drawn, the page content must not even gain the q ... Q wrapper.
        if (c.drawn == 0) {
            EXPECT_EQ(content.find("q\n"), std::string::npos) << c.name; // content untouched
        }
    }
}

// A temporary directory holding flattenFile's output as form.pdf; it is removed with everything in
// it when the object goes out of scope.
struct Scratch {
    fs::path path;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "flatten-cli-XXXXXX").string();
        // mkdtemp replaces the XXXXXX with a unique suffix, creates the directory and returns the
        // pattern buffer, which path copies.
        path = ::mkdtemp(pattern.data());
        std::ofstream(path / "form.pdf", std::ios::binary) << flattenFile();
    }
    ~Scratch() { fs::remove_all(path); }
    // Single quotes keep a path with spaces as one word on the command line.
    std::string at(const std::string& name) const { return "'" + (path / name).string() + "'"; }
};

TEST(FormFlatten, CommandChecksItsArguments) {
    Scratch s;
    struct Case {
        const char* args;
        int exitCode;
        const char* message;
    } cases[] = {
        {"--field shown --field nobody", 1, "no field named nobody"},
        {"", 2, "expected IN and OUT"},
    };
    for (auto& c : cases) {
        // An empty args entry passes IN alone, with no OUT. The other entries pass IN, bad.pdf as
        // OUT, and the extra options.
        std::string args = std::string(c.args).empty()
                               ? s.at("form.pdf")
                               : s.at("form.pdf") + " " + s.at("bad.pdf") + " " + c.args;
        auto r = runCli("flatten " + args);
        // Exit code 1 for a field name the file lacks, 2 for a missing OUT.
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << r.output;
        // A refused command must leave no output file behind.
        EXPECT_FALSE(fs::exists(s.path / "bad.pdf")) << c.args;
    }
}

// The corpus form asks viewers to rebuild its appearances (its text appearances are empty): the
// flattened page shows the values as text of its own, with no widget or field left.
TEST(FormFlatten, CorpusFormValuesBecomePageText) {
    // CALV_CORPUS_DIR in the environment overrides the directory compiled in under the same name.
    fs::path corpus = std::getenv("CALV_CORPUS_DIR") ? std::getenv("CALV_CORPUS_DIR") : CALV_CORPUS_DIR;
    // Without the corpus file or the two tools, the test is reported as unavailable rather than
    // failed.
    if (!fs::exists(corpus / "form-libreoffice.pdf")) CALV_CORPUS_UNAVAILABLE() << "no corpus at " << corpus;
    if (runProcess("command -v qpdf pdftotext >/dev/null 2>&1").exitCode != 0)
        CALV_CORPUS_UNAVAILABLE() << "qpdf or pdftotext missing";
    Scratch s;
    std::string in = "'" + (corpus / "form-libreoffice.pdf").string() + "'";
    // A filled copy with a new Last Name, used below for flattening a single field.
    ASSERT_EQ(runCli("fill " + in + " " + s.at("filled.pdf") + " --set 'Last Name=Zebrafish'").exitCode, 0);

    auto all = runCli("flatten " + in + " " + s.at("all.pdf"));
    ASSERT_EQ(all.exitCode, 0) << all.output;
    // qpdf --check must exit 0 on the flattened file.
    EXPECT_EQ(runProcess("qpdf --check " + s.at("all.pdf")).exitCode, 0);
    // After flattening everything, neither fields nor annotations remain.
    EXPECT_NE(runCli("fields " + s.at("all.pdf")).output.find("no fields"), std::string::npos);
    EXPECT_NE(runCli("annots " + s.at("all.pdf")).output.find("no annotations"), std::string::npos);
    auto text = runProcess("pdftotext " + s.at("all.pdf") + " - 2>/dev/null").output;
    // Alice and Bob are values the corpus form already holds; they must now be extracted as
    // ordinary page text.
    EXPECT_NE(text.find("Alice"), std::string::npos) << text;
    EXPECT_NE(text.find("Bob"), std::string::npos) << text;

    // Flattening only Last Name leaves the other fields, and their values, as fields.
    auto one = runCli("flatten " + s.at("filled.pdf") + " " + s.at("one.pdf") + " --field 'Last Name'");
    ASSERT_EQ(one.exitCode, 0) << one.output;
    EXPECT_EQ(runProcess("qpdf --check " + s.at("one.pdf")).exitCode, 0);
    auto fields = runCli("fields " + s.at("one.pdf")).output;
    EXPECT_EQ(fields.find("Last Name"), std::string::npos) << fields;
    EXPECT_NE(fields.find("First Name\ttext\tvalue=\"Alice\""), std::string::npos) << fields;
    EXPECT_NE(fields.find("gdpr\tcheck-box"), std::string::npos) << fields;
    // The value set by fill is now drawn on the page itself.
    EXPECT_NE(runProcess("pdftotext " + s.at("one.pdf") + " - 2>/dev/null").output.find("Zebrafish"),
              std::string::npos);
}

} // namespace
