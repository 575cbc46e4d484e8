// Recognition of a page's content: its content streams (and the appearances of its annotations)
// run through the content interpreter into a device that draws nothing; the device hands every
// shown string (invisible text included) to the text parser and every image to the image list.
#pragma once

#include "pdf/graphics/content/PdfContentInterpreter.h"
#include "pdf/graphics/device/PdfDevice.h"
#include "pdf/text/PdfTextModel.h"
#include "pdf/text/PdfTextParser.h"

#include <functional>
#include <memory>

namespace pdf {

class PdfDocument;

// What recognition collects (bits of a set).
enum PdfRecognitionObject : unsigned {
    rmAnnotations = 1u << 0,  // run the appearances of the page's annotations as well
    rmImages = 1u << 1,       // collect the images drawn
    rmText = 1u << 2,         // collect the text shown
    rmExcludeField = 1u << 3, // leave out text drawn by annotation appearances
};
constexpr unsigned kDefaultRecognition = rmAnnotations | rmImages | rmText;

class PdfDocumentContentRecognizer : public PdfDevice {
public:
    // cropBox: the page's crop box in user space; page space has its origin at the box's lower left.
    PdfDocumentContentRecognizer(PdfRectangle cropBox, unsigned flags);
    ~PdfDocumentContentRecognizer() override;

    // The interpreter's initial matrix: user space to page space.
    PdfMatrix initialMatrix() const { return m_initial; }
    // Marks the commands that follow as an annotation's appearance (or not).
    void setInAnnotation(bool inAnnotation) { m_inAnnotation = inAnnotation; }
    // Builds the lines, words and parts found so far into content.
    void parse(PdfRecognizedContent& content);
    PdfTextParser& parser() { return m_parser; }

    void drawImage(const Ref<PdfStream>& image, int32_t number, const PdfResources* resources) override;
    void drawGlyphs(const PdfGlyphRun& run) override;
    bool runsGlyphProcedures() const override { return false; }

private:
    PdfMatrix m_initial;
    unsigned m_flags;
    bool m_inAnnotation = false;
    PdfTextParser m_parser;
    std::vector<PdfRecognizedImage> m_images;
    PdfTextRun m_run;
};

// Recognises one page (0-based). Takes the page's lock; never throws for malformed content (what
// was read before a failure is kept). cancelled is polled before every content command.
std::shared_ptr<PdfRecognizedContent> recognizePage(PdfDocument& document, int pageIndex,
                                                    unsigned flags = kDefaultRecognition,
                                                    const std::function<bool()>& cancelled = {});

} // namespace pdf
