// calvpdf objects FILE [--password PW]: every object of the document's repository (objects in
// object streams and encrypted files included); a file that is no readable PDF is scanned for
// its object headers instead.
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfException.h"
#include "pdf/base/PdfObjectScanner.h"

#include <iostream>

namespace cli {

static int runObjects(const std::vector<std::string>& args) {
    auto parsed = parseArgs(args, {"--password"});
    if (parsed.positional.size() != 1) throw UsageError("expected one FILE");
    std::string data = readWholeFile(parsed.positional[0]);
    if (auto document = openDocument(data, parsed)) {
        auto& repository = document->repository();
        for (int32_t number : repository.objectNumbers()) {
            auto object = repository.getObject(number);
            int32_t generation = object && object->generation() >= 0 ? object->generation() : 0;
            std::cout << number << ' ' << generation << ' ' << pdf::PdfObjectScanner::kindName(object.get())
                      << '\n';
        }
        return 0;
    }
    pdf::PdfObjectScanner scanner(data);
    for (auto& o : scanner.objects())
        std::cout << o.number << ' ' << o.generation << ' ' << pdf::PdfObjectScanner::kindName(o.object.get())
                  << '\n';
    return 0;
}

static const bool registered = registerCliCommand(
    {"objects", "FILE [--password PW]", "list the objects of the file (number generation kind)", &runObjects,
     "Lists every object of the document in number order, objects in object streams included;\n"
     "an object that cannot be read is listed as \"invalid\". A file that is no readable PDF is\n"
     "scanned for \"n g obj\" headers instead."});

} // namespace cli
