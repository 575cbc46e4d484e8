#include "pdf/graphics/codecs/PdfDCTDecoder.h"

#include "pdf/base/PdfException.h"

namespace pdf {

PdfScanlineSourcePtr PdfDCTDecoder::createScanlineSource(std::string, int, int, int) { pdfAbort(); }
bool PdfDCTDecoder::readInfo(std::string_view, PdfDCTInfo&) { return false; }
std::string PdfDCTDecoder::patchFrameHeight(std::string_view data, int) { return std::string(data); }

} // namespace pdf
