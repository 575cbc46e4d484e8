// calvpdf objects FILE: every top-level object found by a linear scan of the file.
#include "cli/CliCommand.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfObjectScanner.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace cli {

static std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw pdf::PdfException("cannot open " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

static int runObjects(const std::vector<std::string>& args) {
    auto parsed = parseArgs(args, {});
    if (parsed.positional.size() != 1) throw UsageError("expected one FILE");
    std::string data = readWholeFile(parsed.positional[0]);
    pdf::PdfObjectScanner scanner(data);
    for (auto& o : scanner.objects())
        std::cout << o.number << ' ' << o.generation << ' ' << pdf::PdfObjectScanner::kindName(o.object.get()) << '\n';
    return 0;
}

static const bool registered = registerCliCommand(
    {"objects", "FILE", "list the objects found by scanning the file (number generation kind)", &runObjects,
     "Scans the file for \"n g obj\" headers and parses each object; an object that cannot be\n"
     "parsed is listed as \"invalid\"."});

} // namespace cli
