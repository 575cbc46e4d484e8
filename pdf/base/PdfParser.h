// Reads PDF syntax from bytes in memory into values, leniently. Malformed input that cannot be
// stepped over throws PdfAbortException.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

namespace pdf {

// A bare word that is no number, name or keyword: a content-stream operator, or "R", "obj", ...
class PdfKeyword : public PdfBase {
public:
    explicit PdfKeyword(std::string word) : m_word(std::move(word)) {}
    PdfBaseType objectType() const override { return PdfBaseType::CommandName; }
    void write(PdfObjectWriter& writer) const override;
    const std::string& word() const { return m_word; }

private:
    std::string m_word;
};

class PdfParser {
public:
    // Arrays and dictionaries nested deeper than this abort, so hostile input cannot exhaust the stack.
    static constexpr int kMaxNesting = 256;

    explicit PdfParser(std::string_view data, size_t position = 0);
    virtual ~PdfParser() = default;

    // Structure mode: "n g R" reads as a reference, a dictionary followed by "stream" as a stream,
    // containers get the resolver so their getters resolve references.
    void setResolver(IPdfResolver* resolver, bool structure = true) {
        m_resolver = resolver;
        m_structure = structure;
    }
    void setStructure(bool structure) { m_structure = structure; }
    // Strings are decrypted with the key of the object they belong to; streams get the interface.
    void setEncryption(IPdfEncryptionInfo* encryption, int32_t number, int32_t generation) {
        m_encryption = encryption;
        m_number = number;
        m_generation = generation;
    }

    // The buffer the data lies in, shared: streams read from it keep a view into it instead of a
    // copy of their bytes. Without it (or for data elsewhere) streams copy.
    void setSource(std::shared_ptr<const std::string> source) { m_source = std::move(source); }

    // One object from the current position; none at the end of data or when nothing can be read.
    Ref<PdfBase> readObject();
    // A dictionary from the current position; none when the data does not start with "<<".
    Ref<PdfDictionary> readDictionary();
    // Skips whitespace (and comments when asked); false at the end of data.
    bool skipSpaces(bool skipComments = true);
    // The next bare word (letters and other regular bytes) without moving past anything else.
    std::string readWord();

    size_t position() const { return m_pos; }
    void setPosition(size_t p) { m_pos = p < m_data.size() ? p : m_data.size(); }
    bool atEnd() const { return m_pos >= m_data.size(); }
    int current() const { return m_pos < m_data.size() ? (unsigned char)m_data[m_pos] : -1; }
    std::string_view data() const { return m_data; }

    static bool isRegular(unsigned char c);

protected:
    // Hooks for parsers built on this one (content streams, CMaps, calculator functions).
    virtual Ref<PdfBase> readUnknownToken();
    virtual bool keepsComments() const { return false; }

    Ref<PdfBase> readNumber();
    Ref<PdfBase> readLiteralString();
    Ref<PdfBase> readHexString();
    Ref<PdfBase> readName();
    Ref<PdfBase> readArray();
    Ref<PdfBase> readDictionaryOrStream();
    Ref<PdfBase> readStream(Ref<PdfDictionary> dict);
    Ref<PdfBase> makeString(std::string bytes, bool hex);

    std::string_view m_data;
    std::shared_ptr<const std::string> m_source;
    size_t m_pos = 0;
    int m_depth = 0;
    IPdfResolver* m_resolver = nullptr;
    bool m_structure = false;
    IPdfEncryptionInfo* m_encryption = nullptr;
    int32_t m_number = kUndefined;
    int32_t m_generation = kUndefined;
    bool m_inPanose = false;
    // Start positions of arrays found unfinished. Reading an array is deterministic, so an array
    // met again after the parser stepped back fails at once instead of being read again; without
    // this, nested unfinished arrays inside dictionaries take exponential time.
    std::unordered_set<size_t> m_unfinishedArrays;
};

// Finds "endstream" (followed by whitespace or the end) from a position; npos when absent.
size_t findEndStream(std::string_view data, size_t from);

} // namespace pdf
