// A small form of every kind, built in memory: text fields (MaxLen, password, comb, multi-line,
// a duplicate name), a check box and a radio group with their own appearances, a combo box and a
// list box, a read-only field under a node, a push button, and damaged tree parts (a /Kids cycle,
// /Kids that is no array).
#pragma once

#include "pdf/model/PdfDocument.h"
#include "tests/pdf/base/PdfTestFileBuilder.h"

#include <memory>
#include <string>

namespace formtest {

// Builds the bytes of a one-page PDF whose AcroForm holds one field of each kind the form tests
// use, plus a duplicated name, a node, a self-referencing /Kids and a /Kids dictionary.
// acroFormExtra is appended inside the AcroForm dictionary. openForm parses such bytes into a new
// PdfDocument, so each test can start again from the unchanged file.
inline std::string formFile(const std::string& acroFormExtra = {}) {
    pdftest::PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
    // /Fields lists top-level fields only; objects 8, 9 and 12 are reached through their parents'
    // /Kids.
    b.object(3,
             "<< /Fields [5 0 R 6 0 R 7 0 R 10 0 R 11 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R 18 0 R 19 0 R "
             "21 0 R 22 0 R] /DR << /Font << /Helv 20 0 R >> >> /DA (/Helv 0 Tf 0 g) " +
                 acroFormExtra + " >>");
    // /Annots omits 16 and 22, so badkids is a widget on no page and empty has no widget at all.
    b.object(4,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [5 0 R 6 0 R 8 0 R 9 0 R 10 0 R "
             "12 0 R 13 0 R 14 0 R 17 0 R 18 0 R 19 0 R 21 0 R] >>");
    // /F 4 sets the print flag on every widget built from this prefix.
    std::string widget = "/Type /Annot /Subtype /Widget /P 4 0 R /F 4 ";
    b.object(5, "<< " + widget +
                    "/FT /Tx /T (name) /MaxLen 8 /V (Ann) /DV (Bob) /Rect [10 350 110 370] "
                    "/MK << /BC [0 0 1] >> /BS << /W 1 >> >>");
    b.object(6, "<< " + widget +
                    "/FT /Btn /T (agree) /V /Off /AS /Off /Rect [10 320 22 332] "
                    "/AP << /N << /Yes 30 0 R /Off 31 0 R >> >> >>");
    // Radio group: its two widgets carry the states red and blue, and /Opt gives one export value
    // per widget in /Kids order, so "Blue" selects the second widget.
    b.object(7, "<< /FT /Btn /Ff 49152 /T (color) /V /red /Opt [(Red) (Blue)] /Kids [8 0 R 9 0 R] >>");
    b.object(
        8, "<< " + widget +
               "/Parent 7 0 R /AS /red /Rect [10 300 22 312] /AP << /N << /red 30 0 R /Off 31 0 R >> >> >>");
    b.object(
        9, "<< " + widget +
               "/Parent 7 0 R /AS /Off /Rect [30 300 42 312] /AP << /N << /blue 30 0 R /Off 31 0 R >> >> >>");
    // The second option is an export value and display text pair, so setting "Shanghai" stores
    // "sh".
    b.object(10, "<< " + widget +
                     "/FT /Ch /Ff 131072 /T (city) /Opt [(Beijing) [(sh) (Shanghai)]] /V (Beijing) "
                     "/Rect [10 270 110 290] /DA (/Helv 10 Tf 1 0 0 rg) >>");
    b.object(11, "<< /T (person) /Kids [12 0 R] >>");
    b.object(12, "<< " + widget + "/Parent 11 0 R /FT /Tx /T (age) /Ff 1 /V (42) /Rect [10 240 110 260] >>");
    // The field flags make pin a password field, whose value the saving tests expect never to be
    // written.
    b.object(13, "<< " + widget + "/FT /Tx /T (pin) /Ff 8192 /V (1234) /Rect [10 210 110 230] >>");
    b.object(14, "<< " + widget + "/FT /Tx /T (name) /V (twin) /Rect [10 180 110 200] >>");
    // Its /Kids holds itself; the tree tests expect a warning rather than endless descent.
    b.object(15, "<< /T (loop) /Kids [15 0 R] >>");
    b.object(16, "<< /T (badkids) /FT /Tx /Kids << /A 1 >> >>");
    b.object(17, "<< " + widget +
                     "/FT /Tx /T (code) /Ff 16777216 /MaxLen 4 /Q 1 /DA (/Helv 12 Tf 0 g) "
                     "/Rect [10 150 90 170] >>");
    b.object(18, "<< " + widget +
                     "/FT /Ch /Ff 2097152 /T (langs) /Opt [(en) (fr) (de)] /V [(fr) (de) (xx)] "
                     "/Rect [200 300 300 360] /DA (/Helv 10 Tf 0 g) >>");
    b.object(19,
             "<< " + widget + "/FT /Btn /Ff 65536 /T (send) /MK << /CA (Send) >> /Rect [200 150 260 170] >>");
    b.object(20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // The \r in the value splits it into the two lines one and two.
    b.object(21, "<< " + widget + "/FT /Tx /T (notes) /Ff 4096 /V (one\\rtwo) /Rect [200 200 300 240] >>");
    b.object(22, "<< /T (empty) /Kids [] /FT /Tx >>");
    // Object 30 is a filled 12 by 12 square drawn for the on states; object 31 is an empty stream
    // used for Off.
    b.stream(30, "0 g 0 0 12 12 re f", "/Type /XObject /Subtype /Form /BBox [0 0 12 12]");
    b.stream(31, "", "/Type /XObject /Subtype /Form /BBox [0 0 12 12]");
    // /Size 32 covers the object numbers 0 through 31.
    b.xrefTable("/Root 1 0 R /Size 32");
    return b.data();
}

// Each call parses a new document from the bytes, so changes made through one form never reach
// another test.
inline std::unique_ptr<pdf::PdfDocument> openForm(const std::string& bytes) {
    auto document = std::make_unique<pdf::PdfDocument>();
    document->loadFromMemory(bytes);
    return document;
}

} // namespace formtest
