// The output that values write their textual form to.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pdf {

class PdfObjectWriter {
public:
    explicit PdfObjectWriter(std::string& out) : m_out(out) {}

    void writeRaw(std::string_view bytes) { m_out.append(bytes); }
    void writeChar(char c) { m_out.push_back(c); }
    void writeInteger(int64_t value);
    // "0.######": at most six decimals, no exponent, never "-0".
    void writeReal(double value);
    void writeSpace() { m_out.push_back(' '); }
    int64_t position() const { return int64_t(m_out.size()); }
    std::string& buffer() { return m_out; }

    // Set while an encrypted document is written: strings and streams of the current object
    // are encrypted with its key.
    IPdfEncryptionInfo* encryptor() const { return m_encryptor; }
    void setEncryptor(IPdfEncryptionInfo* e) { m_encryptor = e; }
    int32_t currentNumber() const { return m_number; }
    int32_t currentGeneration() const { return m_generation; }
    void setCurrentObject(int32_t number, int32_t generation) {
        m_number = number;
        m_generation = generation;
    }

private:
    std::string& m_out;
    IPdfEncryptionInfo* m_encryptor = nullptr;
    int32_t m_number = kUndefined;
    int32_t m_generation = kUndefined;
};

// The textual form of one value (no encryption), for tests and diagnostics.
std::string toPdfText(const PdfBase& object);

} // namespace pdf
