// Field values out of a form and back in, in four formats: FDF (ISO 32000-1 §12.7.7), XFDF, a flat
// XML and tab-separated text in the system code page (GBK).
//
// Export walks the exportable top-level fields (push buttons, unnamed fields and password values
// never go out). Import reads the whole data first and only then assigns it, so a file that
// cannot be read leaves the form as it was; names the form lacks are ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pdf {

class PdfForm;

enum class PdfFormDataFormat { FDF, XFDF, XML, TXT };

inline constexpr const char* kFormDataReadError =
    "An error occurred while reading the form data from the specified stream.";

// By extension, lower-cased: "xml", "xfd", "fdf", anything else tab-separated text.
PdfFormDataFormat formDataFormatForPath(std::string_view path);
// From the first bytes: "%FDF-" FDF, "<?xml" XML/XFDF (one reader), else text.
PdfFormDataFormat detectFormDataFormat(std::string_view bytes);

// One value of the data: its flat name (parts joined by periods) and lines.
struct PdfFormDataItem {
    std::string name;
    std::vector<std::string> values;
    std::string partialName; // the last part of name
    int parent = -1;         // index of the parent item in the list, -1 at the top
};

// The form's values as a flat list in breadth-first order (top-level fields, then their kids).
std::vector<PdfFormDataItem> exportFormData(const PdfForm& form);
std::string writeFormData(const std::vector<PdfFormDataItem>& items, PdfFormDataFormat format);
// Throws PdfException(kFormDataReadError) for data that cannot be read, and for data above 32 MB.
std::vector<PdfFormDataItem> readFormData(std::string_view bytes);

// The form's data in a format; the data read (format detected) assigned to the form.
std::string saveFormData(const PdfForm& form, PdfFormDataFormat format);
void loadFormData(PdfForm& form, std::string_view bytes);

} // namespace pdf
