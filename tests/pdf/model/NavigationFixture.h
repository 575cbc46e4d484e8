// Small documents for the navigation tests: three pages (objects 3, 4, 5; the second with a crop
// box 500 high) under catalog 1, plus the objects a test adds. The catalog takes extra entries.
#pragma once

#include "../base/PdfTestFileBuilder.h"

#include "pdf/model/PdfAction.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfNavigationStore.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace navtest {

using Objects = std::vector<std::pair<int, std::string>>;

inline std::string navigationFile(const Objects& objects, const std::string& catalogExtra = {}) {
    pdftest::PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 600 800] >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R >>");
    b.object(4, "<< /Type /Page /Parent 2 0 R /CropBox [0 0 600 500] >>");
    b.object(5, "<< /Type /Page /Parent 2 0 R >>");
    for (const auto& [number, body] : objects)
        b.object(number, body);
    b.xrefTable("/Root 1 0 R");
    return b.data();
}

inline std::unique_ptr<pdf::PdfDocument> openNavigation(const Objects& objects,
                                                        const std::string& catalogExtra = {}) {
    auto doc = std::make_unique<pdf::PdfDocument>();
    doc->loadFromMemory(navigationFile(objects, catalogExtra));
    return doc;
}

// Records what executed operations asked of the viewer, one word each.
class RecordingController : public pdf::IPdfInteractivityController {
public:
    std::vector<std::string> calls;
    std::vector<pdf::PdfTarget> targets;

    void goToFirstPage() override { calls.push_back("first"); }
    void goToLastPage() override { calls.push_back("last"); }
    void goToNextPage() override { calls.push_back("next"); }
    void goToPrevPage() override { calls.push_back("prev"); }
    void openUri(const std::string& address) override { calls.push_back("uri " + address); }
    void showDocumentPosition(const pdf::PdfTarget& target) override {
        targets.push_back(target);
        calls.push_back(target.isValid() ? "show " + std::to_string(target.pageIndex) : "show invalid");
    }
};

} // namespace navtest
