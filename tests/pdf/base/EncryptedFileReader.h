// Reads just enough of a PDF file to test the security handler on its own: objects found by their
// "n g obj" headers (the last one in the file wins), the /Encrypt dictionary and the first /ID
// string. Nothing is decrypted here.
#pragma once

#include "pdf/base/PdfObjects.h"
#include "pdf/base/PdfParser.h"

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace pdf::testing {

class EncryptedFileReader : public IPdfResolver {
public:
    explicit EncryptedFileReader(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        m_data = ss.str();
        indexObjects();
    }

    bool empty() const { return m_data.empty(); }
    const std::string& data() const { return m_data; }

    Ref<PdfBase> resolveReference(int32_t number, int32_t) override { return object(number); }

    Ref<PdfBase> object(int32_t number) {
        auto it = m_offsets.find(number);
        if (it == m_offsets.end()) return {};
        PdfParser parser(m_data, it->second);
        parser.setResolver(this);
        auto o = parser.readObject();
        if (o) o->setNumber(number, 0);
        return o;
    }

    // The value of a "/Key" entry somewhere in the file's trailers: the object a reference names,
    // or a dictionary written in place.
    Ref<PdfBase> trailerTarget(std::string_view key) {
        std::string pattern = "/" + std::string(key);
        for (size_t p = m_data.find(pattern); p != std::string::npos; p = m_data.find(pattern, p + 1)) {
            size_t after = p + pattern.size();
            if (after < m_data.size() && std::isalpha((unsigned char)m_data[after])) continue;
            PdfParser parser(m_data, after);
            parser.setResolver(this);
            auto value = parser.readObject();
            if (value && value->asReference()) return object(value->number());
            if (value && value->asDictionary()) return value;
        }
        return {};
    }

    Ref<PdfDictionary> encryptDictionary() {
        auto o = trailerTarget("Encrypt");
        return o && o->asDictionary() ? Ref<PdfDictionary>(o->asDictionary()) : Ref<PdfDictionary>();
    }

    std::string firstFileId() {
        for (size_t p = m_data.find("/ID"); p != std::string::npos; p = m_data.find("/ID", p + 1)) {
            PdfParser parser(m_data, p + 3);
            auto value = parser.readObject();
            auto array = value ? value->asArray() : nullptr;
            if (array && array->count() > 0 && array->get(0)->asString())
                return array->get(0)->asString()->bytes();
        }
        return {};
    }

    // The first object that is a dictionary of the given /Type (with its object number).
    Ref<PdfDictionary> firstOfType(std::string_view type) {
        for (auto& [number, offset] : m_offsets) {
            auto o = object(number);
            auto d = o ? o->asDictionary() : nullptr;
            if (d && d->getName("Type") == type) return Ref<PdfDictionary>(d);
        }
        return {};
    }

private:
    // Finds "n g obj" headers and remembers where each object's value starts.
    void indexObjects() {
        for (size_t p = m_data.find("obj"); p != std::string::npos; p = m_data.find("obj", p + 3)) {
            size_t end = p + 3;
            if (end < m_data.size() && std::isalnum((unsigned char)m_data[end])) continue;
            size_t q = p;
            auto skipSpaces = [&] {
                while (q > 0 && std::isspace((unsigned char)m_data[q - 1]))
                    --q;
            };
            auto readNumber = [&]() -> long {
                size_t stop = q;
                while (q > 0 && std::isdigit((unsigned char)m_data[q - 1]))
                    --q;
                if (q == stop) return -1;
                return std::stol(m_data.substr(q, stop - q));
            };
            skipSpaces();
            if (readNumber() < 0) continue;
            skipSpaces();
            long number = readNumber();
            if (number < 0 || number > 10000000) continue;
            m_offsets[int32_t(number)] = end;
        }
    }

    std::string m_data;
    std::map<int32_t, size_t> m_offsets;
};

} // namespace pdf::testing
