// Text helpers the form code shares: trimming, lines, MaxLen cutting, case-blind comparison.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pdf::formtext {

// Removes leading and trailing characters up to U+0020 (spaces, tabs, line breaks, controls).
std::string trim(std::string_view text);
// Splits at CR LF, CR and LF; empty text gives no lines.
std::vector<std::string> splitLines(std::string_view text);
// Joins lines with CR LF.
std::string joinLines(const std::vector<std::string>& lines);
// The first maxUnits UTF-16 code units of UTF-8 text (a pair is never split).
std::string truncateUtf16(std::string_view utf8, int maxUnits);
// Equal when ASCII letters are folded to lower case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// UTF-8 into code points (malformed bytes become U+FFFD) and back.
std::u32string toUtf32(std::string_view utf8);
std::string toUtf8(std::u32string_view text);

} // namespace pdf::formtext
