// Images and pages as files, for tools: what the engine offers programs such as calvpdf without
// their reaching into the decoders and the drawing-library wrappers.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <string>
#include <string_view>

namespace pdf {

class PdfResources;
struct PdfBitmap;

// Writes a rendered page as a 24-bit RGB PNG composited on white. False (no file left) on error.
bool writeBitmapPng(const std::string& path, const PdfBitmap& bitmap);

// True for an image dictionary that is a stencil mask (/ImageMask true).
bool isImageMask(const PdfDictionary& image);

// Colour components (alpha excluded) and bit depth of a JPEG 2000 codestream or file; false when
// the data cannot be read.
bool jpxCodestreamInfo(std::string_view data, int& colorComponents, int& precision);

enum class PdfImageWriteResult { Written, Undecodable, Unwritable };

// Decodes an image (an XObject, or an inline image when isInline) at its full size and writes it
// as PNG: colour images composited on white, stencil masks black where they paint.
PdfImageWriteResult writeImagePng(const std::string& path, const Ref<PdfStream>& image,
                                  PdfResources* resources, bool isInline);

} // namespace pdf
