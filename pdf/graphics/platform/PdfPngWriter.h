// PNG files from rendered pages.
#pragma once

#include <cstdint>
#include <string>

namespace pdf {

// Writes a 24-bit RGB PNG of premultiplied ARGB32 pixels composited on white, with the
// resolution in a pHYs chunk when dpi is positive. False (with the file removed) on any error.
bool writePng(const std::string& path, const uint8_t* argb, int width, int height, int stride,
              double dpi = 0);

} // namespace pdf
