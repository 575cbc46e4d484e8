// Finds the top-level objects of a PDF file by a linear scan for "n g obj" headers, without the
// cross-reference table. Used by the command-line tools and for inspecting damaged files.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

struct PdfScannedObject {
    int32_t number = 0;
    int32_t generation = 0;
    size_t offset = 0;   // of the header's first digit
    Ref<PdfBase> object; // none when the object could not be parsed
};

class PdfObjectScanner : public IPdfResolver {
public:
    // The scanner reads from data, which must outlive it.
    explicit PdfObjectScanner(std::string_view data);

    // Every object header in file order, parsed. Stream data is skipped, so headers inside it
    // (an embedded PDF) are not listed.
    const std::vector<PdfScannedObject>& objects() const { return m_objects; }
    // The last object in the file with that number (later revisions win); none when absent.
    Ref<PdfBase> find(int32_t number) const;

    // Resolves stream lengths and other references through the headers found by the scan.
    Ref<PdfBase> resolveReference(int32_t number, int32_t generation) override;

    // A short name for the kind of an object: "dictionary", "stream", "integer", ...
    static std::string kindName(const PdfBase* object);

private:
    Ref<PdfBase> parseAt(size_t headerOffset, size_t bodyOffset, size_t* end);
    void scan();

    std::string_view m_data;
    std::vector<PdfScannedObject> m_objects;
    std::map<int32_t, std::pair<size_t, size_t>> m_headers; // number -> header, body offsets (last)
    std::set<int32_t> m_loading;                            // guards references that refer back
};

} // namespace pdf
