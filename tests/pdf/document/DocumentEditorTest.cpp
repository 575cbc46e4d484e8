// Editing and saving through the document layer: values set on the editor's form carry their
// appearances, and a save completes the fonts they were written with, with no other call first.
#include "pdf/document/PdfDocumentEditor.h"
#include "pdf/model/PdfInteractiveForm.h"
#include "support/ProcessRunner.h"
#include "tests/pdf/forms/FormFixture.h"

#include <gtest/gtest.h>

using namespace pdf;

namespace {

std::string normalContent(PdfFormField& field) {
    auto stream = field.widgets.at(0).annotation.normalAppearance();
    return stream ? stream->decodedData() : std::string();
}

TEST(DocumentEditor, ValuesSavedThroughTheEditorCarryTheirAppearances) {
    auto document = formtest::openForm(formtest::formFile());
    PdfDocumentEditor editor(*document);
    PdfForm& form = editor.form();
    ASSERT_EQ(form.setValue(*form.field("name"), "Hello"), PdfFieldSetResult::Changed);
    PdfMemoryOutputStream out;
    editor.save(out);

    auto saved = formtest::openForm(out.data());
    PdfForm again(*saved);
    EXPECT_EQ(again.field("name")->values(), std::vector<std::string>{"Hello"});
    EXPECT_NE(normalContent(*again.field("name")).find("(Hello) Tj"), std::string::npos);
}

TEST(DocumentEditor, ASaveCompletesTheFontsValuesWereWrittenWith) {
    if (testsupport::runProcess("fc-list ':lang=zh' family | grep -q .").exitCode != 0)
        GTEST_SKIP() << "no CJK font installed";
    auto document = formtest::openForm(formtest::formFile());
    PdfDocumentEditor editor(*document);
    PdfForm& form = editor.form();
    ASSERT_EQ(form.setValue(*form.field("name"), "用户手册"), PdfFieldSetResult::Changed);
    PdfMemoryOutputStream out;
    editor.save(out);
    // The subset font carries its program and its /ToUnicode map: other readers draw and extract.
    EXPECT_NE(out.data().find("/ToUnicode"), std::string::npos);
    EXPECT_NE(out.data().find("/FontFile"), std::string::npos);
}

} // namespace
