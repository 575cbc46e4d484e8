// Helpers for the font tests: dictionaries from PDF text, streams, Unicode text as UTF-8.
#pragma once

#include "pdf/base/PdfObjects.h"
#include "pdf/base/PdfParser.h"
#include "pdf/base/PdfUtils.h"

#include <string>

namespace fonttest {

inline pdf::Ref<pdf::PdfDictionary> dict(const std::string& text) {
    pdf::PdfParser parser(text);
    return parser.readDictionary();
}

inline pdf::Ref<pdf::PdfStream> stream(const std::string& data, const std::string& dictText = "<<>>") {
    return pdf::makeRef<pdf::PdfStream>(dict(dictText), data);
}

inline std::string utf8(const std::u32string& text) {
    return pdf::PdfUtils::utf32ToUtf8(text);
}

} // namespace fonttest
