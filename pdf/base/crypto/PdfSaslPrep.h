// SASLprep (RFC 4013): the string preparation that AES-256 passwords go through before they are
// turned into bytes (ISO 32000-2 §7.6.4.3.3).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pdf::crypto {

// The prepared form of UTF-8 text: mapping, NFKC, prohibited-character and bidirectional checks,
// unassigned code points allowed (a query string, RFC 3454 §7). Nothing when the text is not valid
// UTF-8 or is refused by those checks.
std::optional<std::string> saslPrep(std::string_view utf8);

} // namespace pdf::crypto
