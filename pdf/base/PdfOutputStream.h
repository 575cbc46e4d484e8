// Where a written document goes: memory, or a file through a write buffer. The writer hands
// bytes over in pieces and never reads them back.
#pragma once

#include <cstdint>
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
};

class PdfMemoryOutputStream : public PdfOutputStream {
public:
    void write(std::string_view bytes) override { m_data.append(bytes); }
    int64_t position() const override { return int64_t(m_data.size()); }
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

private:
    void writeThrough(std::string_view bytes);

    int m_fd;
    std::string m_buffer;
    int64_t m_written = 0;
};

} // namespace pdf
