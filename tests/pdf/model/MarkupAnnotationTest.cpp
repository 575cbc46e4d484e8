// Reading annotations beyond the common entries: kinds, colours, borders, markup entries and
// geometry, and what hostile /Annots give.
#include "AttachmentTestSupport.h"
#include "support/ProcessRunner.h"

#include "pdf/model/PdfMarkupAnnotation.h"
#include "pdf/model/PdfPage.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace pdf;

namespace {

// annots is the text of page 0's /Annots entry, and objects are the extra objects it refers to.
// The document is local, so only the returned annotations remain.
std::vector<PdfMarkupAnnotation> readAnnots(const std::string& annots,
                                            const std::vector<std::pair<int, std::string>>& objects = {}) {
    PdfDocument doc;
    attachtest::open(doc, "", annots, objects);
    return PdfMarkupAnnotation::readPage(*doc.page(0));
}

} // namespace

TEST(MarkupAnnotationTest, ReadsEntriesOfEachKind) {
    // Four annotations, each exercising the entries of its kind: Square, Popup, Line and FreeText.
    auto list =
        readAnnots("[10 0 R 11 0 R 12 0 R 13 0 R]",
                   {{10, "<< /Type /Annot /Subtype /Square /Rect [50 40 10 20] /C [1 0 0] /IC [0 0 1] /CA 0.5"
                         " /BS << /S /D /W 3 /D [3 3] >> /BE << /S /C /I 7 >> /RD [1 2 3 4]"
                         " /T (Ann) /Subj (Check) /Contents (Hello) /Popup 11 0 R /F 4 >>"},
                    {11, "<< /Subtype /Popup /Rect [0 0 1 1] /Parent 10 0 R >>"},
                    {12, "<< /Subtype /Line /Rect [0 0 10 10] /L [1 2 3 4] /LE [/OpenArrow /None]"
                         " /Border [0 0 2 [4 1]] /IRT 10 0 R /RT /R >>"},
                    {13, "<< /Subtype /FreeText /Rect [0 0 10 10] /LE /Slash /QuadPoints [1 2 3 4 5 6 7]"
                         " /InkList [[1 2 3 4] /x [5 6]] >>"}});
    ASSERT_EQ(list.size(), 4u);
    const PdfMarkupAnnotation& sq = list[0];
    EXPECT_EQ(sq.kind, PdfAnnotationKind::Square);
    EXPECT_EQ(sq.rect, (PdfRectangle{10, 20, 50, 40})); // inverted /Rect normalised
    EXPECT_EQ(sq.color, (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(sq.interiorColor, (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(sq.opacity, 0.5);
    EXPECT_EQ(sq.borderStyle.styleName, "D");
    EXPECT_EQ(sq.borderWidth(), 3);
    EXPECT_EQ(sq.borderStyle.dash, (std::vector<double>{3, 3}));
    EXPECT_TRUE(sq.borderEffect.cloudy);
    // The /BE /I 7 entry is above the allowed range, so the reader stores 2.
    EXPECT_EQ(sq.borderEffect.intensity, 2); // clamped
    EXPECT_TRUE(sq.hasPadding);
    // /RD [1 2 3 4] sets the padding, and index 3 holds the fourth number.
    EXPECT_EQ(sq.padding[3], 4);
    EXPECT_EQ(sq.title, "Ann");
    EXPECT_EQ(sq.subject, "Check");
    EXPECT_EQ(sq.contents, "Hello");
    EXPECT_EQ(sq.popup, 11);
    EXPECT_TRUE(sq.isShown(true));

    EXPECT_EQ(list[1].kind, PdfAnnotationKind::Popup);
    EXPECT_EQ(list[1].parent, 10);
    // A popup has no appearance builder.
    EXPECT_FALSE(list[1].hasAppearanceBuilder());

    const PdfMarkupAnnotation& line = list[2];
    EXPECT_EQ(line.vertices.size(), 2u);
    EXPECT_EQ(line.startEnding, PdfLineEndingStyle::OpenArrow);
    EXPECT_EQ(line.finishEnding, PdfLineEndingStyle::None);
    // In /Border [0 0 2 [4 1]] the third number is the line width and the nested array is the dash
    // pattern.
    EXPECT_EQ(line.border.lineWidth, 2);
    EXPECT_EQ(line.border.dash, (std::vector<double>{4, 1}));
    EXPECT_EQ(line.inReplyTo, 10);
    EXPECT_EQ(line.replyType, "R");

    const PdfMarkupAnnotation& ft = list[3];
    EXPECT_EQ(ft.startEnding, PdfLineEndingStyle::None); // a single name is the finish ending
    EXPECT_EQ(ft.finishEnding, PdfLineEndingStyle::Slash);
    EXPECT_TRUE(ft.quads.empty()); // 7 numbers: no quadrilaterals
    ASSERT_EQ(ft.inks.size(), 2u); // the name among the ink lists is skipped
    // The second ink list is [5 6], because the name between the lists is dropped.
    EXPECT_EQ(ft.inks[1][0].x, 5);
}

TEST(MarkupAnnotationTest, FreeTextLineAndIntentEntries) {
    auto list = readAnnots(
        "[10 0 R 11 0 R 12 0 R 13 0 R 14 0 R]",
        {{10, "<< /Subtype /FreeText /Rect [0 0 90 30] /DA (/Helv 12 Tf 0 g) /Q 2 /DS (font: 12pt)"
              " /CL [1 2 3 4 5 6] /IT /FreeTextTypewriter /M (D:20240102) /CreationDate (D:20240101)"
              " /RC (<p>x</p>) /StructParent 7 >>"},
         {11, "<< /Subtype /Line /Rect [0 0 10 10] /L [0 0 10 0] /LL 5 /LLE 2 /LLO 1 /Cap true /CP /Top"
              " /CO [3 -4] /IT /LineDimension >>"},
         {12, "<< /Subtype /Polygon /Rect [0 0 10 10] /IT /PolygonCloud /Q 9 /CL [1 2 3] /LL /x >>"},
         {13, "<< /Subtype /StrikeOut /Rect [0 0 10 0] /IT /LineArrow >>"},
         {14, "<< /Subtype /Link /Rect [0 0 10 10] /F 2 >>"}});
    ASSERT_EQ(list.size(), 5u);
    const PdfMarkupAnnotation &ft = list[0], &line = list[1], &polygon = list[2], &strike = list[3];
    EXPECT_EQ(ft.defaultAppearance, "/Helv 12 Tf 0 g");
    EXPECT_EQ(ft.justification, 2);
    EXPECT_EQ(ft.defaultStyle, "font: 12pt");
    // The six /CL numbers make three points: (1,2), (3,4) and (5,6).
    ASSERT_EQ(ft.callout.size(), 3u);
    EXPECT_EQ(ft.callout[1].x, 3); // the knee
    EXPECT_EQ(ft.intentKind(), PdfAnnotationIntent::FreeTextTypeWriter);
    EXPECT_EQ(ft.modified, "D:20240102");
    EXPECT_EQ(ft.creationDate, "D:20240101");
    EXPECT_EQ(ft.richText, "<p>x</p>");
    EXPECT_EQ(ft.structParent, 7);

    EXPECT_EQ(line.leaderLineLength, 5);
    EXPECT_EQ(line.leaderLineExtension, 2);
    EXPECT_EQ(line.leaderLineOffset, 1);
    EXPECT_TRUE(line.showCaption);
    // /Cap true sets showCaption, and /CP /Top sets captionOnTop.
    EXPECT_TRUE(line.captionOnTop);
    // /CO [3 -4] is read as the offset (3, -4).
    EXPECT_EQ(line.captionOffset.y, -4);
    EXPECT_EQ(line.intentKind(), PdfAnnotationIntent::LineDimension);
    EXPECT_TRUE(line.isPath() && line.isOpenPath() && line.isMarkup());

    // Out-of-range and mistyped entries give the defaults.
    EXPECT_EQ(polygon.justification, 0);
    // Three /CL numbers give no callout at all, rather than one point and a leftover.
    EXPECT_TRUE(polygon.callout.empty());
    // The name /x in /LL is not a number, so the length stays 0.
    EXPECT_EQ(polygon.leaderLineLength, 0);
    // /StructParent is absent, so the value is kUndefined.
    EXPECT_EQ(polygon.structParent, kUndefined);
    EXPECT_EQ(polygon.intentKind(), PdfAnnotationIntent::PolygonCloud);
    EXPECT_TRUE(polygon.isPath() && !polygon.isOpenPath());

    EXPECT_EQ(strike.intentKind(), PdfAnnotationIntent::Other); // not an intent of its kind
    EXPECT_TRUE(strike.isTextMarkup());
    EXPECT_EQ(strike.textMarkupType(), PdfTextMarkupType::StrikeOut);
    EXPECT_FALSE(strike.isVisible()); // no height
    EXPECT_TRUE(line.isVisible());
    EXPECT_FALSE(list[4].isVisible()); // hidden
    // A Link annotation reads as not markup.
    EXPECT_FALSE(list[4].isMarkup());
}

TEST(MarkupAnnotationTest, BorderStylesFollowNameAndDash) {
    // The /D style depends on both width and dash. With [3 3], width 3 gives Dot and width 2 gives
    // Dash. Four dash numbers give DashDot, six give DashDotDot and three give Dash. An unknown /S
    // name gives Solid.
    struct Row {
        const char* bs;
        PdfBorderStyle style;
    } rows[] = {
        {"<< /S /D /W 3 /D [3 3] >>", PdfBorderStyle::Dot},
        {"<< /S /D /W 2 /D [3 3] >>", PdfBorderStyle::Dash},
        {"<< /S /D /W 1 /D [4 1 1 1] >>", PdfBorderStyle::DashDot},
        {"<< /S /D /W 1 /D [4 1 1 1 1 1] >>", PdfBorderStyle::DashDotDot},
        {"<< /S /D /W 1 /D [4 1 1] >>", PdfBorderStyle::Dash},
        {"<< /S /B >>", PdfBorderStyle::Beveled},
        {"<< /S /I >>", PdfBorderStyle::Inset},
        {"<< /S /U >>", PdfBorderStyle::Underline},
        {"<< /S /Wavy >>", PdfBorderStyle::Solid},
    };
    for (const Row& row : rows) {
        auto list = readAnnots(
            "[10 0 R]", {{10, std::string("<< /Subtype /Square /Rect [0 0 9 9] /BS ") + row.bs + " >>"}});
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].borderStyle.style(), row.style) << row.bs;
    }
}

TEST(MarkupAnnotationTest, HostileAnnotsGiveWhatCanBeRead) {
    // Rows pair hostile /Annots with the number of annotations that should survive. Nulls, bare
    // numbers, strings and the undefined 99 0 R are skipped. /Annots may be a reference to an
    // array. A popup/parent/IRT loop still yields both entries. Mistyped entries keep the
    // annotation with default values.
    struct Row {
        const char* name;
        std::string annots;
        std::vector<std::pair<int, std::string>> objects;
        size_t count;
    } rows[] = {
        {"not an array", "<< /Subtype /Text >>", {}, 0},
        {"nulls and numbers",
         "[null 5 10 0 R (x) 99 0 R]",
         {{10, "<< /Subtype /Text /Rect [0 0 1 1] >>"}},
         1},
        {"a reference to an array",
         "10 0 R",
         {{10, "[11 0 R]"}, {11, "<< /Subtype /Ink /Rect [0 0 0 0] >>"}},
         1},
        {"popup and parent loop",
         "[10 0 R 11 0 R]",
         {{10, "<< /Subtype /Text /Popup 11 0 R /IRT 10 0 R >>"},
          {11, "<< /Subtype /Popup /Parent 10 0 R >>"}},
         2},
        {"wrong types everywhere",
         "[10 0 R]",
         {{10,
           "<< /Subtype 5 /Rect (x) /C /Red /Border [-1 0 1] /BS 3 /BE [1] /CA /x /InkList 4 /Vertices [1 /a]"
           " /LE [1 2] /F -7 >>"}},
         1},
    };
    for (const Row& row : rows) {
        auto list = readAnnots(row.annots, row.objects);
        EXPECT_EQ(list.size(), row.count) << row.name;
    }
    // Reads the wrongly typed row again to check which defaults replaced its bad entries.
    auto list = readAnnots("[10 0 R]", rows[4].objects);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].color.empty());
    EXPECT_EQ(list[0].border.lineWidth, 1); // a negative /Border entry leaves the default
    EXPECT_EQ(list[0].opacity, 1);
    // /Vertices [1 /a] holds a name, so no vertices are read.
    EXPECT_TRUE(list[0].vertices.empty());
}

TEST(MarkupAnnotationTest, HugeInkListsAreCapped) {
    std::string points = "[";
    // Each list holds 70000 points, so the two lists give 140000 in all.
    for (int i = 0; i < 70000; ++i)
        points += "1 2 ";
    points += "]";
    auto list = readAnnots("[10 0 R]",
                           {{10, "<< /Subtype /Ink /Rect [0 0 9 9] /InkList [" + points + points + "] >>"}});
    ASSERT_EQ(list.size(), 1u);
    size_t total = 0;
    for (const auto& ink : list[0].inks)
        total += ink.size();
    // The sum over all lists equals kMaxPoints, so the cap limits the total rather than each list.
    EXPECT_EQ(total, PdfMarkupAnnotation::kMaxPoints);
}

TEST(MarkupAnnotationTest, AnnotsCommandListsPages) {
    using testsupport::runCli;
    const std::string corpus = CALV_CORPUS_DIR;
    const std::string file = corpus + "/annots-polygon-noappearance.pdf";
    // The check runs only where the corpus file exists.
    if (!std::ifstream(file)) GTEST_SKIP() << "corpus file absent: " << file;
    auto r = runCli("annots " + file);
    EXPECT_EQ(r.exitCode, 0);
    // The command prints one tab-separated line per annotation: page, kind, rectangle, flags,
    // colour or "-", an appearance column and contents.
    EXPECT_EQ(
        r.output,
        "page 1\tPolygon\t[67.598 642.292 194.55 751.119]\tprint\t0 0 0.74902\tbuilt\tPolygon content\n"
        "page 1\tPopup\t[517.838 628.983 697.838 748.983]\tprint,nozoom,norotate\t-\tnone\t\n"
        "page 1\tPolyLine\t[67.816 487.938 359.949 590.198]\tprint\t0 0 0.74902\tbuilt\tPolyline content\n"
        "page 1\tPopup\t[517.838 469.57 697.838 589.57]\tprint,nozoom,norotate\t-\tnone\t\n");
    // A missing path and "-p 2" on this file exit with 2. An unreadable path exits with 1.
    EXPECT_EQ(runCli("annots").exitCode, 2);
    EXPECT_EQ(runCli("annots " + file + " -p 2").exitCode, 2);
    EXPECT_EQ(runCli("annots /nonexistent.pdf").exitCode, 1);
}
