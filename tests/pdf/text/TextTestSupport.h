// Helpers for the text tests: glyph runs made by hand, small documents with a monospaced Latin
// font or an Identity-H CJK font whose /ToUnicode map the test chooses.
#pragma once

#include "pdf/base/PdfUtils.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/text/PdfTextParser.h"
#include "tests/pdf/base/PdfTestFileBuilder.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace texttest {

// A string of text at (x, y) in page units, size points, every glyph 0.5 em wide, optionally
// rotated by angle degrees; extra adds that many page units after each glyph (like Tc).
inline pdf::PdfTextRun run(double x, double y, const std::u32string& text, double size = 10, double angle = 0,
                           double extra = 0, double charSpacing = 0) {
    pdf::PdfTextRun r;
    double a = angle * M_PI / 180;
    r.runToPage = {size * std::cos(a), size * std::sin(a), -size * std::sin(a), size * std::cos(a), x, y};
    r.charSpacing = charSpacing;
    double pen = 0;
    for (char32_t c : text) {
        r.glyphs.push_back({std::u32string(1, c), {pen, 0}, 0.5});
        pen += 0.5 + extra / size;
    }
    return r;
}

inline pdf::PdfRecognizedContent parse(const std::vector<pdf::PdfTextRun>& runs,
                                       pdf::PdfRectangle page = {0, 0, 600, 800}) {
    pdf::PdfTextParser parser(page);
    for (const auto& r : runs)
        parser.addRun(r);
    pdf::PdfRecognizedContent content;
    parser.parse(content);
    return content;
}

inline std::vector<std::string> words(const pdf::PdfRecognizedContent& content) {
    std::vector<std::string> out;
    for (const auto& w : content.words)
        out.push_back(pdf::PdfUtils::utf32ToUtf8(w.text));
    return out;
}

// One page per content stream; font /F1 is a monospaced Latin font (every glyph 500 units wide,
// WinAnsi), /F2 an Identity-H font whose two-byte codes map through toUnicode (a bfchar list
// such as "<0001> <7528>").
inline std::string makePdf(const std::vector<std::string>& contents,
                           const std::string& toUnicode = "<0001> <0041>", int toUnicodeCount = 1) {
    pdftest::PdfTestFileBuilder b;
    std::string kids;
    int first = 10;
    for (size_t i = 0; i < contents.size(); ++i)
        kids += std::to_string(first + 2 * i) + " 0 R ";
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>");
    std::string widths;
    for (int c = 32; c <= 255; ++c)
        widths += "500 ";
    b.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FirstChar 32 /LastChar 255 /Widths [" +
                    widths + "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>");
    b.object(
        4, "<< /Type /Font /Subtype /Type0 /BaseFont /SimSun /Encoding /Identity-H /DescendantFonts [5 0 R] "
           "/ToUnicode 7 0 R >>");
    b.object(5, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /SimSun /CIDSystemInfo << /Registry (Adobe) "
                "/Ordering (Identity) /Supplement 0 >> /DW 1000 /FontDescriptor 8 0 R >>");
    b.object(
        6, "<< /Type /FontDescriptor /FontName /Courier /Flags 33 /FontBBox [0 -200 600 800] /ItalicAngle 0 "
           "/Ascent 800 /Descent -200 /CapHeight 600 /StemV 80 >>");
    std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def /CMapType 2 "
        "def 1 begincodespacerange <0000> <FFFF> endcodespacerange " +
        std::to_string(toUnicodeCount) + " beginbfchar " + toUnicode +
        " endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
    b.stream(7, cmap);
    b.object(8,
             "<< /Type /FontDescriptor /FontName /SimSun /Flags 4 /FontBBox [0 -120 1000 880] /ItalicAngle 0 "
             "/Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>");
    for (size_t i = 0; i < contents.size(); ++i) {
        int page = first + 2 * int(i);
        b.object(page,
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources << /Font << /F1 3 0 R /F2 "
                 "4 0 R >> >> /Contents " +
                     std::to_string(page + 1) + " 0 R >>");
        b.stream(page + 1, contents[i]);
    }
    b.xrefTable("/Root 1 0 R");
    return b.data();
}

inline std::unique_ptr<pdf::PdfDocument> open(const std::string& bytes) {
    auto doc = std::make_unique<pdf::PdfDocument>();
    doc->loadFromMemory(bytes);
    return doc;
}

// "(text) Tj" lines: each string at (x, y) with the Latin font at 10 points.
inline std::string latinLine(double x, double y, const std::string& text) {
    char head[96];
    std::snprintf(head, sizeof head, "BT /F1 10 Tf %g %g Td (", x, y);
    return std::string(head) + text + ") Tj ET\n";
}

// Three pages for selecting. Page 1: "Hello world x,y" (baseline 700), "second line here" (686),
// 用户手册 (660, 10 units a character), "split hyph-" (640) whose last word goes on at the start
// of "enated end" (626). Page 2: no text. Page 3: two columns drawn one after the other, "left
// one", "left two", "left three" from x 40 and "right one", "right last" from x 300 (baselines 700,
// 686, 672). Latin characters are 5 units wide, their boxes 2 below to 8 above the baseline.
inline std::string selectionPdf() {
    const std::string chinese = "BT /F2 10 Tf 40 660 Td <0001000200030004> Tj ET\n";
    return makePdf({latinLine(40, 700, "Hello world x,y") + latinLine(40, 686, "second line here") + chinese +
                        latinLine(40, 640, "split hyph-") + latinLine(40, 626, "enated end"),
                    "",
                    latinLine(40, 700, "left one") + latinLine(40, 686, "left two") +
                        latinLine(40, 672, "left three") + latinLine(300, 700, "right one") +
                        latinLine(300, 686, "right last")},
                   "<0001> <7528> <0002> <6237> <0003> <624B> <0004> <518C>", 4);
}

} // namespace texttest
