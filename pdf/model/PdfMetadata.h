// The document's XMP metadata packet (ISO 32000-1 §14.3.2), rebuilt from the information
// dictionary whenever the document is saved.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <string>

namespace pdf {

// The packet (header, x:xmpmeta, trailer) for an information dictionary: create and modify
// dates (only when set), creator tool, producer, keywords (only when not empty), creator,
// description, title and the format "application/pdf".
std::string buildXmpPacket(const PdfDictionary& information);

// A PDF date ("D:20240131120000+08'00'") in the XMP form ("2024-01-31T12:00:00+08:00"); empty
// when it cannot be read.
std::string xmpDateFromPdfDate(std::string_view pdfDate);

} // namespace pdf
