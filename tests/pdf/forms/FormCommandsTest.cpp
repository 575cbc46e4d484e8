// calvpdf fields, fill and form-data on our fixture, and fill on the corpus forms checked with
// qpdf and pdftotext (the new appearance is what they read).
#include "support/Corpus.h"
#include "support/ProcessRunner.h"
#include "tests/pdf/forms/FormFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::runCli;
using testsupport::runProcess;

namespace {

// Each test gets its own directory from mkdtemp, which rewrites the XXXXXX in the buffer it is
// given; hence pattern.data(). The directory starts with the fixture form as form.pdf and is
// removed whole on destruction. at() single-quotes a path because the commands are built as one
// string for a shell.
struct Scratch {
    fs::path path;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "forms-cli-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        std::ofstream(path / "form.pdf", std::ios::binary) << formtest::formFile();
    }
    ~Scratch() { fs::remove_all(path); }
    std::string at(const std::string& name) const { return "'" + (path / name).string() + "'"; }
};

// Reads every byte in binary mode through the stream buffer, so embedded NULs and CR bytes
// survive.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// fields prints one tab-separated line per field: name, type, value, optional default, flags, then
// maxlen, options, states and widgets as they apply. A password value is printed as "(hidden)",
// options as export=display, and nested fields under dotted names. A field met twice only adds a
// warning and the exit code stays 0.
TEST(FormCommands, FieldsListsEveryField) {
    Scratch s;
    auto r = runCli("fields " + s.at("form.pdf"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(
        r.output.find(
            "name\ttext\tvalue=\"Ann\"\tdefault=\"Bob\"\tflags=-\tmaxlen=8\twidget=p1[10 350 110 370]\n"),
        std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("pin\ttext\tvalue=(hidden)\tflags=password"), std::string::npos);
    EXPECT_NE(r.output.find("city\tcombo-box\tvalue=\"Beijing\"\tflags=-\toptions=Beijing|sh=Shanghai"),
              std::string::npos);
    EXPECT_NE(r.output.find("color\tradio-group\tvalue=\"red\"\tflags=no-toggle-off\tstates=red|blue|Off"),
              std::string::npos);
    EXPECT_NE(r.output.find("person.age\ttext\tvalue=\"42\"\tflags=read-only"), std::string::npos);
    EXPECT_NE(r.output.find("warning: a field is reached twice"), std::string::npos);
}

// The first run checks that a check-box state and a text value are saved. Each bad case then exits
// with 1 for values the form rejects or 2 for usage errors, and must leave no output file. This
// holds even when a valid --set comes before the bad one, so every value is checked before
// anything is written.
TEST(FormCommands, FillSavesAndRefusesWithoutWriting) {
    Scratch s;
    auto r = runCli("fill " + s.at("form.pdf") + " " + s.at("out.pdf") + " --set name=Zed --set agree=Yes");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    auto listed = runCli("fields " + s.at("out.pdf"));
    EXPECT_NE(listed.output.find("name\ttext\tvalue=\"Zed\""), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("agree\tcheck-box\tvalue=\"Yes\""), std::string::npos);
    struct Case {
        const char* args;
        int exitCode;
        const char* message;
    } cases[] = {
        {"--set nobody=1", 1, "no field named nobody"},
        {"--set agree=Maybe", 1, "field agree has no such state (it has Yes, Off)"},
        {"--set person.age=1", 1, "field is read-only: person.age"},
        {"--set name=ok --set city=Paris", 1, "field city has no such option"},
        {"", 2, "give either --data FILE or --set NAME=VALUE"},
        {"--set noequals", 2, "--set takes NAME=VALUE"},
    };
    for (auto& c : cases) {
        auto bad = runCli("fill " + s.at("form.pdf") + " " + s.at("bad.pdf") + " " + c.args);
        EXPECT_EQ(bad.exitCode, c.exitCode) << c.args << bad.output;
        EXPECT_NE(bad.output.find(c.message), std::string::npos) << c.args << bad.output;
        // All cases share bad.pdf, so a file left by one case would also fail every later one.
        EXPECT_FALSE(fs::exists(s.path / "bad.pdf")) << c.args;
    }
}

// a.pdf carries name=Zed and color=blue. Each export format is picked by the output extension, and
// filling the untouched form from it must give a field listing identical to a.pdf's.
TEST(FormCommands, ExportResetImportEveryFormat) {
    Scratch s;
    ASSERT_EQ(runCli("fill " + s.at("form.pdf") + " " + s.at("a.pdf") + " --set name=Zed --set color=blue")
                  .exitCode,
              0);
    for (const char* ext : {"fdf", "xfd", "xml", "txt"}) {
        std::string data = "data." + std::string(ext);
        auto r = runCli("form-data " + s.at("a.pdf") + " " + s.at(data));
        ASSERT_EQ(r.exitCode, 0) << ext << r.output;
        // Into the untouched form: the values of a.pdf come back.
        ASSERT_EQ(runCli("fill " + s.at("form.pdf") + " " + s.at("b.pdf") + " --data " + s.at(data)).exitCode,
                  0)
            << ext;
        EXPECT_EQ(runCli("fields " + s.at("b.pdf")).output, runCli("fields " + s.at("a.pdf")).output) << ext;
    }
    // The FDF export starts with its header at offset 0. The XFDF root element must sit at byte
    // 39, which fixes the exact length of everything written before it.
    EXPECT_EQ(readFile(s.path / "data.fdf").rfind("%FDF-1.2", 0), 0u);
    EXPECT_EQ(readFile(s.path / "data.xfd").find("<xfdf"), 39u);
}

// Corpus forms: a text value set through fill is what qpdf reads back and what pdftotext finds in
// the page (it reads the widget's appearance).
TEST(FormCommands, CorpusFillsAreSeenByOtherReaders) {
    // The environment variable overrides the corpus path compiled into the test.
    fs::path corpus = std::getenv("CALV_CORPUS_DIR") ? std::getenv("CALV_CORPUS_DIR") : CALV_CORPUS_DIR;
    if (!fs::exists(corpus / "form-libreoffice.pdf")) CALV_CORPUS_UNAVAILABLE() << "no corpus at " << corpus;
    // command -v fails if either tool is missing.
    if (runProcess("command -v qpdf pdftotext >/dev/null 2>&1").exitCode != 0)
        CALV_CORPUS_UNAVAILABLE() << "qpdf or pdftotext missing";
    struct Case {
        const char* file;
        const char* field;
        const char* value;
    } cases[] = {
        {"form-libreoffice.pdf", "Birthday", "Quokka1987"},
        {"form-state-tax-160f.pdf", "A.EMP", "Wombat Works"},
        {"form-all-field-types.pdf", "TextField-DefaultValue", "Platypus"},
        {"xref-hybrid-form-f1040-prefilled.pdf", "topmostSubform[0].Page1[0].p1-t1[0]", "Numbat"},
    };
    Scratch s;
    for (auto& c : cases) {
        std::string in = "'" + (corpus / c.file).string() + "'";
        // The field is quoted as well, since names like "p1-t1[0]" contain brackets a shell would
        // treat as a pattern.
        auto r = runCli("fill " + in + " " + s.at("out.pdf") + " --remove-signatures --set '" + c.field +
                        "=" + c.value + "'");
        ASSERT_EQ(r.exitCode, 0) << c.file << r.output;
        // qpdf's acroform JSON gives each field's value, written with a "u:" prefix for text
        // strings.
        auto json = runProcess("qpdf --json --json-key=acroform " + s.at("out.pdf"));
        EXPECT_NE(json.output.find(std::string("\"value\": \"u:") + c.value + "\""), std::string::npos)
            << c.file;
        // pdftotext reads the page including the widget's appearance, so finding the value shows
        // the appearance was rebuilt and not only /V set.
        auto text = runProcess("pdftotext " + s.at("out.pdf") + " - 2>/dev/null");
        EXPECT_NE(text.output.find(c.value), std::string::npos) << c.file;
    }
}

} // namespace

// A Chinese value the form's Helvetica cannot show is written with an installed CJK font embedded
// as a subset: other readers extract and draw it, and no reader is asked to rebuild the field.
TEST(FormCommands, ChineseValuesAreWrittenWithAnEmbeddedFont) {
    if (runProcess("command -v pdftotext pdffonts qpdf >/dev/null 2>&1").exitCode != 0)
        GTEST_SKIP() << "poppler-utils or qpdf missing";
    // fc-list prints one family per installed Chinese font. grep -q . succeeds on any non-empty
    // output.
    if (runProcess("fc-list ':lang=zh' family | grep -q .").exitCode != 0)
        GTEST_SKIP() << "no CJK font installed";
    Scratch s;
    auto r = runCli("fill " + s.at("form.pdf") + " " + s.at("out.pdf") + " --set 'name=用户手册'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(runProcess("qpdf --check " + s.at("out.pdf")).exitCode, 0);
    EXPECT_NE(runProcess("pdftotext " + s.at("out.pdf") + " - 2>/dev/null").output.find("用户手册"),
              std::string::npos);
    const std::string fonts = runProcess("pdffonts " + s.at("out.pdf") + " 2>/dev/null").output;
    EXPECT_NE(fonts.find("CALVPD+"), std::string::npos) << fonts;
    // In pdffonts output the encoding is followed by the emb, sub and uni columns: the font is
    // embedded, subset and has a ToUnicode map, which lets pdftotext above extract the text.
    EXPECT_NE(fonts.find("Identity-H       yes yes yes"), std::string::npos) << fonts;
    // No /NeedAppearances key anywhere in the file means no reader is asked to rebuild the field.
    EXPECT_EQ(readFile(s.path / "out.pdf").find("/NeedAppearances"), std::string::npos);
}
