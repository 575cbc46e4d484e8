// Form data from bytes: the FDF, XFDF/XML and text readers (format detected from the bytes), and
// the values assigned to a small form of every field kind. Unreadable data must end in the one
// read error with the form unchanged; nothing may crash, hang or expand entities.
#include "pdf/base/PdfException.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfFormData.h"
#include "pdf/model/PdfInteractiveForm.h"
#include "tests/pdf/forms/FormFixture.h"

#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string form = formtest::formFile();
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        auto items = pdf::readFormData(bytes);
        for (auto format : {pdf::PdfFormDataFormat::FDF, pdf::PdfFormDataFormat::XFDF,
                            pdf::PdfFormDataFormat::XML, pdf::PdfFormDataFormat::TXT})
            (void)pdf::writeFormData(items, format);
    } catch (const pdf::PdfException&) {
    }
    auto document = formtest::openForm(form);
    pdf::PdfForm fields(*document);
    try {
        pdf::loadFormData(fields, bytes);
    } catch (const pdf::PdfException&) {
    }
    return 0;
}
