#include "pdf/graphics/codecs/JBIG2Image.h"

namespace pdf {

std::string JBIG2Image::decode(std::string_view, std::string_view, int, int) { return {}; }

} // namespace pdf
