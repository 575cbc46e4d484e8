// Chooses an installed font through fontconfig. Answers are cached for the process.
#pragma once

#include <string>
#include <vector>

namespace pdf {

struct PdfFontRequest {
    std::string family; // "Helvetica", "Times New Roman", "SimSun"
    bool bold = false;
    bool italic = false;
    std::string generic;  // "serif", "sans-serif", "monospace" or empty: tried after family
    std::string language; // "zh-cn", "zh-tw", "ja", "ko" or empty
};

struct PdfFontMatch {
    bool found = false;
    std::string path;
    int index = 0;
    std::string family; // the installed family ("Nimbus Sans")
    std::string style;  // "Bold Italic"
    bool isBold = false;
    bool isItalic = false;
};

PdfFontMatch matchInstalledFont(const PdfFontRequest& request);
// The installed families, sorted (fontconfig's own order is not stable).
std::vector<std::string> installedFontFamilies();

} // namespace pdf
