#include "cli/CliDocument.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfPageRanges.h"

#include <fstream>
#include <sstream>

namespace cli {

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw pdf::PdfException("cannot open " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

pdf::PdfDocument::PasswordProvider passwordFromArgs(const ParsedArgs& args) {
    bool hasPassword = args.has("--password");
    std::string password = args.value("--password");
    return [hasPassword, password](int attempt, std::string& out) {
        if (!hasPassword || attempt > 1) return false;
        out = password;
        return true;
    };
}

std::unique_ptr<pdf::PdfDocument> openDocument(const std::string& data, const ParsedArgs& args) {
    auto document = std::make_unique<pdf::PdfDocument>();
    try {
        document->loadFromMemory(data, passwordFromArgs(args));
    } catch (const pdf::PdfEncryptionException&) {
        throw;
    } catch (const pdf::PdfException&) {
        return nullptr;
    }
    return document;
}

std::vector<int> parsePageList(const std::string& text, int count) {
    pdf::PdfPageRangesResult ranges = pdf::parsePageRanges(text, count);
    if (!ranges.ok()) throw UsageError(ranges.error);
    return ranges.pages;
}

std::vector<int> selectedPages(const ParsedArgs& args, int count) {
    std::string text = args.value("-p", args.value("--pages"));
    if (!text.empty()) return parsePageList(text, count);
    std::vector<int> pages;
    for (int i = 0; i < count; ++i)
        pages.push_back(i);
    return pages;
}

} // namespace cli
