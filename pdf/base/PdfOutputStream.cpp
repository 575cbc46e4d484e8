#include "pdf/base/PdfOutputStream.h"

#include "pdf/base/PdfException.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace pdf {

PdfFileOutputStream::PdfFileOutputStream(int fd) : m_fd(fd) {
    m_buffer.reserve(kBufferSize);
}

void PdfFileOutputStream::write(std::string_view bytes) {
    if (m_buffer.size() + bytes.size() <= kBufferSize) {
        m_buffer.append(bytes);
        return;
    }
    flush();
    if (bytes.size() >= kBufferSize)
        writeThrough(bytes);
    else
        m_buffer.append(bytes);
}

void PdfFileOutputStream::flush() {
    if (m_buffer.empty()) return;
    writeThrough(m_buffer);
    m_buffer.clear();
}

void PdfFileOutputStream::writeThrough(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw PdfException(std::string("写入文件失败: ") + std::strerror(n < 0 ? errno : ENOSPC));
        bytes.remove_prefix(size_t(n));
        m_written += n;
    }
}

} // namespace pdf
