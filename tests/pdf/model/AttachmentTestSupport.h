// Small documents with attachments for the attachment tests.
#pragma once

#include "../base/PdfTestFileBuilder.h"

#include "pdf/model/PdfDocument.h"

#include <string>
#include <utility>
#include <vector>

namespace attachtest {

// A one-page document whose catalog has /Names << /EmbeddedFiles TREE >> (TREE may be empty for
// none) and whose page has /Annots ANNOTS; the other objects (numbers from 10) follow.
inline void open(pdf::PdfDocument& doc, const std::string& tree, const std::string& annots,
                 const std::vector<std::pair<int, std::string>>& objects) {
    pdftest::PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R" +
                    (tree.empty() ? std::string() : " /Names << /EmbeddedFiles " + tree + " >>") + " >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100]" +
                    (annots.empty() ? std::string() : " /Annots " + annots) + " >>");
    for (const auto& [number, body] : objects) {
        const std::string marker = "\nstream\n";
        // "<<dict>>\nstream\nDATA" bodies become streams with their /Length filled in.
        if (auto at = body.find(marker); at != std::string::npos) {
            std::string dict = body.substr(0, at);
            std::string data = body.substr(at + marker.size());
            b.stream(number, data, dict.substr(2, dict.size() - 4));
        } else {
            b.object(number, body);
        }
    }
    b.xrefTable("/Root 1 0 R");
    doc.loadFromMemory(b.data());
}

// "Hello, attachment world! " eight times, Flate-compressed and written in hexadecimal.
inline const std::string kHelloText = [] {
    std::string s;
    for (int i = 0; i < 8; ++i)
        s += "Hello, attachment world! ";
    return s;
}();
inline const std::string kHelloFlateHex =
    "789CF348CDC9C9D751482C29494CCEC84DCD2B5128CF2FCA495154F0185A12002DC44791>";

} // namespace attachtest
