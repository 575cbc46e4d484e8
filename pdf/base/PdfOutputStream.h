// Where a written document goes: memory, or a file through a write buffer. The writer hands
// bytes over in pieces; only signing reads them back and writes over reserved spaces, once the
// whole file is written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pdf {

class PdfOutputStream {
public:
    virtual ~PdfOutputStream() = default;
    // Throws PdfException when the bytes cannot be stored (a full disk, a closed file).
    virtual void write(std::string_view bytes) = 0;
    // Pushes buffered bytes on to their destination.
    virtual void flush() {}
    virtual int64_t position() const = 0;
    // Writes over bytes written before (offset + size within what was written), and reads written
    // bytes back in pieces of at most kReadBackPiece bytes. Streams that cannot throw PdfException.
    virtual void overwrite(int64_t offset, std::string_view bytes);
    virtual void readBack(int64_t offset, int64_t length, const std::function<void(std::string_view)>& sink);

    static constexpr size_t kReadBackPiece = 0x40000;
};

class PdfMemoryOutputStream : public PdfOutputStream {
public:
    void write(std::string_view bytes) override { m_data.append(bytes); }
    int64_t position() const override { return int64_t(m_data.size()); }
    void overwrite(int64_t offset, std::string_view bytes) override;
    void readBack(int64_t offset, int64_t length, const std::function<void(std::string_view)>& sink) override;
    const std::string& data() const { return m_data; }
    std::string take() { return std::move(m_data); }

private:
    std::string m_data;
};

// An open file descriptor (not owned) behind a buffer of kBufferSize bytes.
class PdfFileOutputStream : public PdfOutputStream {
public:
    static constexpr size_t kBufferSize = 0x40000; // 256 KiB

    explicit PdfFileOutputStream(int fd);
    ~PdfFileOutputStream() override = default;
    void write(std::string_view bytes) override;
    void flush() override;
    int64_t position() const override { return m_written + int64_t(m_buffer.size()); }
    void overwrite(int64_t offset, std::string_view bytes) override;
    void readBack(int64_t offset, int64_t length, const std::function<void(std::string_view)>& sink) override;

private:
    void writeThrough(std::string_view bytes);

    int m_fd;
    std::string m_buffer;
    int64_t m_written = 0;
};

} // namespace pdf
