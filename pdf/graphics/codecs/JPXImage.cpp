#include "pdf/graphics/codecs/JPXImage.h"

namespace pdf {

JPXInfo JPXImage::readInfo(std::string_view) { throw JPXException(); }

PdfScanlineSourcePtr JPXImage::createScanlineSource(std::string, bool, int, int, JPXInfo*) { throw JPXException(); }

std::vector<uint8_t> JPXImage::decode(std::string_view, int&, int&, int&) { throw JPXException(); }

} // namespace pdf
