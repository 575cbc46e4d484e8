// Builds small PDF files in memory for tests, with the offsets filled in: objects, classic
// cross-reference tables, cross-reference streams (unfiltered), object streams and incremental
// updates. Each call appends to the file, so broken files are made by editing the result.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pdftest {

class PdfTestFileBuilder {
public:
    explicit PdfTestFileBuilder(std::string header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n")
        : m_data(std::move(header)) {}

    // "n 0 obj body endobj"
    PdfTestFileBuilder& object(int number, const std::string& body) {
        m_offsets[number] = int64_t(m_data.size());
        m_compressed.erase(number);
        m_data += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
        return *this;
    }
    // A stream object; dictExtra goes inside the dictionary; /Length is added unless lengthEntry
    // is given (e.g. "/Length 4 0 R").
    PdfTestFileBuilder& stream(int number, const std::string& content, const std::string& dictExtra = {},
                               const std::string& lengthEntry = {}) {
        std::string length = lengthEntry.empty() ? "/Length " + std::to_string(content.size()) : lengthEntry;
        return object(number, "<< " + length + " " + dictExtra + " >>\nstream\n" + content + "\nendstream");
    }
    // An object stream holding the given objects (number, body); they become type-2 entries.
    // count overrides the stated /N.
    PdfTestFileBuilder& objectStream(int number, const std::vector<std::pair<int, std::string>>& objects,
                                     const std::string& dictExtra = {}, const std::string& count = {}) {
        std::string header, body;
        for (auto& [n, text] : objects) {
            header += std::to_string(n) + " " + std::to_string(body.size()) + " ";
            body += text + "\n";
        }
        stream(number, header + body,
               "/Type /ObjStm /N " + (count.empty() ? std::to_string(objects.size()) : count) + " /First " +
                   std::to_string(header.size()) + " " + dictExtra);
        int index = 0;
        for (auto& [n, text] : objects) {
            m_compressed[n] = {number, index++};
            m_offsets.erase(n);
        }
        return *this;
    }
    // Records objects written into an object stream by the caller as its type-2 entries, in order.
    void registerCompressed(int streamNumber, const std::vector<int>& numbers) {
        int index = 0;
        for (int n : numbers) {
            m_compressed[n] = {streamNumber, index++};
            m_offsets.erase(n);
        }
    }
    // A classic table over 0..max of the objects written so far; returns its offset.
    int64_t xrefTable(const std::string& trailerExtra, bool finishFile = true) {
        int64_t at = int64_t(m_data.size());
        int max = maxNumber();
        m_data += "xref\n0 " + std::to_string(max + 1) + "\n";
        for (int n = 0; n <= max; ++n) {
            char line[32];
            auto it = m_offsets.find(n);
            if (it != m_offsets.end())
                std::snprintf(line, sizeof line, "%010lld 00000 n \n", (long long)it->second);
            else
                std::snprintf(line, sizeof line, "%010d %05d f \n", 0, n == 0 ? 65535 : 0);
            m_data += line;
        }
        m_data += "trailer\n<< /Size " + std::to_string(max + 1) + " " + trailerExtra + " >>\n";
        if (finishFile) finish(at);
        return at;
    }
    // A cross-reference stream (W [1 4 2], no filter) as object `number`; returns its offset.
    int64_t xrefStream(int number, const std::string& dictExtra, bool finishFile = true,
                       const std::string& widths = "[1 4 2]") {
        int64_t at = int64_t(m_data.size());
        m_offsets[number] = at;
        int max = maxNumber();
        std::string data;
        for (int n = 0; n <= max; ++n) {
            if (auto it = m_offsets.find(n); it != m_offsets.end())
                entry(data, 1, uint32_t(it->second), 0);
            else if (auto c = m_compressed.find(n); c != m_compressed.end())
                entry(data, 2, uint32_t(c->second.first), uint16_t(c->second.second));
            else
                entry(data, 0, 0, n == 0 ? 65535 : 0);
        }
        m_offsets.erase(number);
        stream(number, data,
               "/Type /XRef /W " + widths + " /Size " + std::to_string(max + 1) + " " + dictExtra);
        m_offsets[number] = at;
        if (finishFile) finish(at);
        return at;
    }
    void finish(int64_t xrefOffset) { m_data += "startxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n"; }

    std::string& data() { return m_data; }
    int64_t offsetOf(int number) const { return m_offsets.at(number); }
    int maxNumber() const {
        int max = 0;
        for (auto& [n, o] : m_offsets)
            max = std::max(max, n);
        for (auto& [n, c] : m_compressed)
            max = std::max(max, n);
        return max;
    }

private:
    static void entry(std::string& out, uint8_t type, uint32_t f2, uint16_t f3) {
        out.push_back(char(type));
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(char((f2 >> s) & 0xFF));
        out.push_back(char(f3 >> 8));
        out.push_back(char(f3 & 0xFF));
    }

    std::string m_data;
    std::map<int, int64_t> m_offsets;
    std::map<int, std::pair<int, int>> m_compressed;
};

// The usual first objects: 1 catalog, 2 page tree with the given kids.
inline void addCatalogAndTree(PdfTestFileBuilder& b, const std::string& kids,
                              const std::string& treeExtra = {}) {
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count 1 " + treeExtra + " >>");
}

} // namespace pdftest
