// calvpdf decode FILE OBJNUM: the decoded data of a stream object on standard output.
#include "cli/CliCommand.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfObjectScanner.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <iostream>

namespace cli {

static std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw pdf::PdfException("cannot open " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

static int runDecode(const std::vector<std::string>& args) {
    auto parsed = parseArgs(args, {});
    if (parsed.positional.size() != 2) throw UsageError("expected FILE OBJNUM");
    char* end = nullptr;
    long number = std::strtol(parsed.positional[1].c_str(), &end, 10);
    if (!end || *end || number < 0 || number > INT32_MAX) throw UsageError("OBJNUM must be an object number");
    std::string data = readWholeFile(parsed.positional[0]);
    pdf::PdfObjectScanner scanner(data);
    auto object = scanner.find(int32_t(number));
    if (!object) throw pdf::PdfException("object " + std::to_string(number) + " not found");
    auto* stream = object->asStream();
    if (!stream) throw pdf::PdfException("object " + std::to_string(number) + " is not a stream");
    std::string decoded = stream->decodedData(false);
    std::cout.write(decoded.data(), std::streamsize(decoded.size()));
    return 0;
}

static const bool registered = registerCliCommand(
    {"decode", "FILE OBJNUM", "write the decoded data of a stream object to standard output", &runDecode,
     "Finds the object by scanning the file (the last one with that number wins) and runs its\n"
     "data through the stream's filters."});

} // namespace cli
