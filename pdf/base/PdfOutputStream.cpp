/*
 * Implements the output streams. The base class refuses overwriting and reading back. The memory
 * stream does both inside its string. The file stream buffers writes and uses positioned reads and
 * writes on the descriptor. In the file stream, m_buffer holds bytes not yet handed to the
 * descriptor and m_written counts the bytes the descriptor took, so a position is their sum. Its
 * overwrite and readBack flush first, so the range check covers every byte written so far.
 */
#include "pdf/base/PdfOutputStream.h"

#include "pdf/base/PdfException.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace pdf {

namespace {

// Accepts only a range that lies wholly within the first size bytes. Comparing length with size -
// offset avoids the overflow that offset + length could reach. Example: with size 100, offset 90
// and length 10 pass, but length 11 throws.
void checkRange(int64_t offset, int64_t length, int64_t size) {
    if (offset < 0 || length < 0 || offset > size || length > size - offset)
        throw PdfException("写入文件失败: 位置超出已写入的数据");
}

} // namespace

void PdfOutputStream::overwrite(int64_t, std::string_view) {
    throw PdfException("写入文件失败: 输出不能回写");
}

void PdfOutputStream::readBack(int64_t, int64_t, const std::function<void(std::string_view)>&) {
    throw PdfException("写入文件失败: 输出不能回读");
}

void PdfMemoryOutputStream::overwrite(int64_t offset, std::string_view bytes) {
    checkRange(offset, int64_t(bytes.size()), position());
    // The replaced span has the same length as the new bytes, so the string's size and the stream
    // position do not change.
    m_data.replace(size_t(offset), bytes.size(), bytes);
}

void PdfMemoryOutputStream::readBack(int64_t offset, int64_t length,
                                     const std::function<void(std::string_view)>& sink) {
    checkRange(offset, length, position());
    std::string_view all(m_data);
    while (length > 0) {
        // Hands the data over in pieces; a length of 0x50000 gives one piece of 0x40000 and then
        // one of 0x10000.
        size_t n = size_t(std::min<int64_t>(length, int64_t(kReadBackPiece)));
        sink(all.substr(size_t(offset), n));
        offset += int64_t(n);
        length -= int64_t(n);
    }
}

PdfFileOutputStream::PdfFileOutputStream(int fd) : m_fd(fd) {
    m_buffer.reserve(kBufferSize);
}

void PdfFileOutputStream::write(std::string_view bytes) {
    // Bytes that still fit are only appended, with no system call.
    if (m_buffer.size() + bytes.size() <= kBufferSize) {
        m_buffer.append(bytes);
        return;
    }
    flush();
    // After the flush the buffer is empty; a piece at least as large as the buffer goes straight
    // to the file rather than being copied first.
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
        // A write interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        // A write that takes zero bytes is reported with the text for a full device.
        if (n <= 0) throw PdfException(std::string("写入文件失败: ") + std::strerror(n < 0 ? errno : ENOSPC));
        bytes.remove_prefix(size_t(n));
        // Counted after each partial write, so position stays right even when a later write
        // throws.
        m_written += n;
    }
}

} // namespace pdf

namespace pdf {

void PdfFileOutputStream::overwrite(int64_t offset, std::string_view bytes) {
    // The flush moves buffered bytes to the file and into m_written, so they can be written over.
    flush();
    checkRange(offset, int64_t(bytes.size()), m_written);
    while (!bytes.empty()) {
        // pwrite leaves the descriptor's file offset alone, so later appends still continue at the
        // end of the file.
        ssize_t n = ::pwrite(m_fd, bytes.data(), bytes.size(), off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw PdfException(std::string("写入文件失败: ") + std::strerror(n < 0 ? errno : ENOSPC));
        bytes.remove_prefix(size_t(n));
        offset += n;
    }
}

void PdfFileOutputStream::readBack(int64_t offset, int64_t length,
                                   const std::function<void(std::string_view)>& sink) {
    flush();
    checkRange(offset, length, m_written);
    // One buffer, sized for the first piece, is reused for every read; a zero length allocates
    // nothing and reads nothing.
    std::string piece(size_t(std::min<int64_t>(length, int64_t(kReadBackPiece))), '\0');
    while (length > 0) {
        size_t want = size_t(std::min<int64_t>(length, int64_t(piece.size())));
        ssize_t n = ::pread(m_fd, piece.data(), want, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        // Reading zero bytes means the file ended inside the range, which is reported as an I/O
        // error.
        if (n <= 0) throw PdfException(std::string("读取文件失败: ") + std::strerror(n < 0 ? errno : EIO));
        // The view points into the reused buffer, so the sink must copy anything it keeps past the
        // call.
        sink(std::string_view(piece.data(), size_t(n)));
        offset += n;
        length -= n;
    }
}

} // namespace pdf
