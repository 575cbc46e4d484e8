/*
 * Tests PdfLinkAnnotation::readPage on a page built by navtest::openNavigation that carries five
 * annotations, four of them links, plus a /Dests entry named chap. It checks the normalised
 * rectangles, whether each link holds a destination or an action, and the hints, and it runs the
 * operations through a RecordingController.
 */
#include "NavigationFixture.h"

#include "pdf/model/PdfLinkAnnotation.h"

#include <gtest/gtest.h>

using namespace pdf;
using navtest::openNavigation;

TEST(LinkAnnotation, ReadsLinksOfAPageWithRectangleOperationAndHint) {
    pdftest::PdfTestFileBuilder b;
    auto doc = openNavigation(
        {{3, "<< /Type /Page /Parent 2 0 R /Annots [30 0 R 31 0 R 32 0 R 33 0 R 34 0 R] >>"},
         {30, "<< /Type /Annot /Subtype /Link /Rect [200 100 50 20] /Dest [5 0 R /Fit] >>"},
         {31, "<< /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (https://example.org/) >> >>"},
         {32, "<< /Subtype /Text /Rect [0 0 1 1] >>"},
         {33, "<< /Subtype /Link /Rect [1 1 2 2] /A << /Type /Bad /S /URI /URI (x) >> /Dest (chap) >>"},
         {34, "<< /Subtype /Link /A << /S /Launch /F (calc) >> >>"}},
        "/Dests << /chap [4 0 R /FitH 10] >>");
    std::vector<PdfLinkAnnotation> links = PdfLinkAnnotation::readPage(*doc, 0);
    ASSERT_EQ(links.size(), 4u); // the text annotation is no link
    // The inverted /Rect [200 100 50 20] is sorted into lower and upper corners.
    EXPECT_EQ(links[0].rect, (PdfRectangle{50, 20, 200, 100}));
    // /Dest [5 0 R /Fit] resolves to page index 2 in the fixture's page tree.
    EXPECT_EQ(links[0].operation.target().pageIndex, 2);
    EXPECT_EQ(links[0].hint(), "");
    EXPECT_EQ(links[1].hint(), "https://example.org/");
    EXPECT_FALSE(links[1].operation.destination);
    // An unreadable /A leaves the link with its /Dest.
    EXPECT_FALSE(links[2].operation.action);
    // The name chap is looked up through /Dests and yields object 4, which is page index 1.
    EXPECT_EQ(links[2].operation.target().pageIndex, 1);
    // A link without /Rect gets an empty rectangle.
    EXPECT_EQ(links[3].rect, PdfRectangle{});

    navtest::RecordingController controller;
    links[3].operation.execute(controller); // a launch link does nothing
    EXPECT_EQ(controller.calls, (std::vector<std::string>{"show invalid"}));
    links[1].operation.execute(controller);
    EXPECT_EQ(controller.calls.back(), "uri https://example.org/");

    // A page without annotations and a page index past the end both give an empty list instead of
    // failing.
    EXPECT_TRUE(PdfLinkAnnotation::readPage(*doc, 1).empty());
    EXPECT_TRUE(PdfLinkAnnotation::readPage(*doc, 7).empty());
}
