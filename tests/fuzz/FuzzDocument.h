// The fuzz targets' way of opening a document from the fuzzer's bytes: encrypted inputs get the
// password "user" once, as the seed files use.
#pragma once

#include "pdf/base/PdfException.h"
#include "pdf/model/PdfDocument.h"

#include <cstddef>
#include <cstdint>
#include <string>

// False when the bytes do not open as a document.
inline bool loadFuzzDocument(pdf::PdfDocument& doc, const uint8_t* data, size_t size) {
    try {
        doc.loadFromMemory(std::string(reinterpret_cast<const char*>(data), size),
                           [](int attempt, std::string& password) {
                               password = "user";
                               return attempt == 1;
                           });
    } catch (const pdf::PdfException&) {
        return false;
    }
    return true;
}
