#include "cli/CliDocument.h"

#include "pdf/base/PdfException.h"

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
    std::vector<int> pages;
    size_t pos = 0;
    auto number = [&](const std::string& s, long def) {
        if (s.empty()) return def;
        size_t used = 0;
        long v = 0;
        try {
            v = std::stol(s, &used);
        } catch (const std::logic_error&) {
            throw UsageError("bad page list: " + text);
        }
        if (used != s.size()) throw UsageError("bad page list: " + text);
        return v;
    };
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string part = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        pos = comma == std::string::npos ? text.size() + 1 : comma + 1;
        if (part.empty()) continue;
        size_t dash = part.find('-');
        long first = dash == std::string::npos ? number(part, 0) : number(part.substr(0, dash), 1);
        long last = dash == std::string::npos ? first : number(part.substr(dash + 1), count);
        if (first < 1 || last < first) throw UsageError("bad page list: " + text);
        for (long p = first; p <= last && p <= count; ++p)
            pages.push_back(int(p - 1));
    }
    return pages;
}

} // namespace cli
