// Annotations through a save: popups, replies and states survive, built appearances are stored
// with their annotation, and qpdf finds the copy sound.
#include "../base/PdfTestFileBuilder.h"
#include "support/ProcessRunner.h"

#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfMarkupAnnotation.h"
#include "pdf/model/PdfPage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace pdf;
using testsupport::runCli;
using testsupport::runProcess;

TEST(AnnotationSaveTest, RoundTripKeepsLinksAndStoresBuiltAppearances) {
    pdftest::PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(
        3,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R 11 0 R 12 0 R null 13 0 R] >>");
    b.object(10, "<< /Type /Annot /Subtype /Square /Rect [10 10 60 40] /C [1 0 0] /T (Li) /Contents (Box)"
                 " /Popup 11 0 R /F 4 >>");
    b.object(11, "<< /Type /Annot /Subtype /Popup /Rect [100 100 180 160] /Parent 10 0 R /Open true >>");
    b.object(12, "<< /Type /Annot /Subtype /Text /Rect [70 70 90 90] /IRT 10 0 R /State (Accepted)"
                 " /StateModel (Review) /Contents (Agreed) /F 4 >>");
    b.stream(14, "0 1 0 rg 0 0 10 10 re f");
    b.object(13, "<< /Type /Annot /Subtype /Circle /Rect [100 10 120 30] /AP << /N 14 0 R >> >>");
    b.xrefTable("/Root 1 0 R");
    const fs::path dir = fs::temp_directory_path() / ("calv_annot_save_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path in = dir / "in.pdf", out = dir / "out.pdf";
    std::ofstream(in, std::ios::binary) << b.data();
    // The square and the note get built appearances; the circle keeps its own.
    auto r = runCli("save " + in.string() + " " + out.string() + " --build-appearances");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "built 2 annotation appearances\n");

    PdfDocument doc;
    doc.loadFromFile(out.string());
    auto list = PdfMarkupAnnotation::readPage(*doc.page(0));
    ASSERT_EQ(list.size(), 4u);
    const PdfMarkupAnnotation &square = list[0], &popup = list[1], &reply = list[2], &circle = list[3];
    EXPECT_EQ(square.subtype, "Square");
    ASSERT_TRUE(square.normalAppearance());
    EXPECT_EQ(square.normalAppearance()->decodedData(), " 1 0 0 RG 1 w 1 1 48 28 re S");
    EXPECT_EQ(square.title, "Li");
    EXPECT_EQ(square.popup, popup.objectNumber);
    EXPECT_EQ(popup.parent, square.objectNumber);
    EXPECT_TRUE(popup.open);
    EXPECT_EQ(reply.inReplyTo, square.objectNumber);
    EXPECT_EQ(reply.state, "Accepted");
    EXPECT_EQ(reply.stateModel, "Review");
    ASSERT_TRUE(reply.normalAppearance()); // the note icon
    ASSERT_TRUE(circle.normalAppearance());
    EXPECT_EQ(circle.normalAppearance()->decodedData(), "0 1 0 rg 0 0 10 10 re f");

    if (runProcess("command -v qpdf >/dev/null").exitCode == 0) {
        auto check = runProcess("qpdf --check " + out.string() + " 2>&1");
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }
    fs::remove_all(dir);
}
