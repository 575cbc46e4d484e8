// calvpdf form-data FILE OUT.(fdf|xfd|xml|txt) [--password PW]: the values of the form's fields
// exported as FDF, XFDF, flat XML or tab-separated text (GBK), chosen by OUT's extension.
#include "cli/CliCommand.h"
#include "cli/CliDocument.h"

#include "pdf/base/PdfOutputStream.h"
#include "pdf/base/PdfSafeFile.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfFormData.h"
#include "pdf/model/PdfInteractiveForm.h"

#include <iostream>

namespace {

int runFormData(const std::vector<std::string>& args) {
    auto parsed = cli::parseArgs(args, {"--password"});
    if (parsed.positional.size() != 2) throw cli::UsageError("expected FILE and OUT");
    pdf::PdfDocument document;
    document.loadFromFile(parsed.positional[0], cli::passwordFromArgs(parsed));
    pdf::PdfForm form(document);
    const std::string& out = parsed.positional[1];
    std::string data = pdf::saveFormData(form, pdf::formDataFormatForPath(out));
    pdf::writeFileSafely(out, [&](pdf::PdfOutputStream& stream) { stream.write(data); });
    return 0;
}

const bool registered = cli::registerCliCommand(
    {"form-data", "FILE OUT.(fdf|xfd|xml|txt) [--password PW]", "export the values of the form's fields",
     &runFormData,
     "the format follows OUT's extension: .fdf FDF, .xfd XFDF, .xml flat XML, anything else\n"
     "tab-separated text in GBK (names on the first line, values on the second); password\n"
     "fields are written without their value"});

} // namespace
