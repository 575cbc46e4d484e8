// The engine's exceptions.
#pragma once

#include <stdexcept>
#include <string>

namespace pdf {

inline constexpr const char* kInvalidPdfMessage = "文档格式不能被识别为有效的PDF.";

// Unreadable or unsupported input, refused operations. Without a message it carries the
// "not a valid PDF" text that the user sees.
class PdfException : public std::runtime_error {
public:
    PdfException() : std::runtime_error(kInvalidPdfMessage) {}
    explicit PdfException(const std::string& message)
        : std::runtime_error(message.empty() ? std::string(kInvalidPdfMessage) : message) {}
};

// Wrong password or unsupported encryption.
class PdfEncryptionException : public PdfException {
public:
    using PdfException::PdfException;
};

// The silent signal that input is malformed. Callers treat the object as absent or repair.
class PdfAbortException : public std::runtime_error {
public:
    PdfAbortException() : std::runtime_error("abort") {}
};

// Certificates and signatures.
class X509Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void pdfAbort() {
    throw PdfAbortException();
}
[[noreturn]] inline void raisePdfException(const std::string& message = {}) {
    throw PdfException(message);
}
[[noreturn]] inline void raiseNotImplemented() {
    throw PdfException("Not implemented");
}

} // namespace pdf
