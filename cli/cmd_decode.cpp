// calvpdf decode FILE OBJNUM: the decoded data of a stream object on standard output.
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfException.h"
#include "pdf/base/PdfObjectScanner.h"

#include <cstdlib>
#include <iostream>
#include <memory>

namespace cli {

static int runDecode(const std::vector<std::string>& args) {
    auto parsed = parseArgs(args, {"--password"});
    if (parsed.positional.size() != 2) throw UsageError("expected FILE OBJNUM");
    char* end = nullptr;
    long number = std::strtol(parsed.positional[1].c_str(), &end, 10);
    if (!end || *end || number < 0 || number > INT32_MAX) throw UsageError("OBJNUM must be an object number");
    std::string data = readWholeFile(parsed.positional[0]);
    // Through the document (decrypted, objects in object streams found); a file that is no
    // readable PDF falls back to a scan for the object's header.
    auto document = openDocument(data, parsed);
    std::unique_ptr<pdf::PdfObjectScanner> scanner;
    pdf::Ref<pdf::PdfBase> object;
    if (document) {
        object = document->repository().getObject(int32_t(number));
    } else {
        scanner = std::make_unique<pdf::PdfObjectScanner>(data);
        object = scanner->find(int32_t(number));
    }
    if (!object) throw pdf::PdfException("object " + std::to_string(number) + " not found");
    auto* stream = object->asStream();
    if (!stream) throw pdf::PdfException("object " + std::to_string(number) + " is not a stream");
    std::string decoded = stream->decodedData(document != nullptr);
    std::cout.write(decoded.data(), std::streamsize(decoded.size()));
    return 0;
}

static const bool registered = registerCliCommand(
    {"decode", "FILE OBJNUM [--password PW]", "write the decoded data of a stream object to standard output",
     &runDecode,
     "Reads the object through the document's cross-reference data (decrypting it when the file\n"
     "is encrypted) and runs its data through the stream's filters. A file that is no readable PDF\n"
     "is scanned for the object instead (the last one with that number wins)."});

} // namespace cli
