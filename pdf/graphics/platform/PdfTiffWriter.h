// Multi-page TIFF files from rendered pages: one directory per page, 24-bit RGB, Deflate with
// horizontal differencing, resolution tags in pixels per inch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace pdf {

class PdfTiffWriter {
public:
    PdfTiffWriter();
    ~PdfTiffWriter(); // closes the file when still open (what was written stays)
    PdfTiffWriter(const PdfTiffWriter&) = delete;
    PdfTiffWriter& operator=(const PdfTiffWriter&) = delete;

    // Creates or truncates the file. False when it cannot be created.
    bool open(const std::string& path);
    // Appends a page of premultiplied ARGB32 pixels composited on white. pageNumber and
    // pageCount fill the PageNumber tag. False on a write error (the file is then unusable).
    bool addPage(const uint8_t* argb, int width, int height, int stride, double dpi, int pageNumber,
                 int pageCount);
    // Finishes the file. False when the last data could not be written.
    bool close();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace pdf
