#pragma once
// Text written into XML documents we produce (form data, XMP metadata).
#include <string>
#include <string_view>

namespace pdf {

// `text` (UTF-8) escaped for element content or, with `attribute`, for a double-quoted attribute
// value. Carriage returns are written as character references so that readers do not turn them
// into line feeds; in attributes line feeds and tabs are too. Other control characters cannot
// stand in XML 1.0 and are left out.
std::string xmlEscape(std::string_view text, bool attribute = false);

} // namespace pdf
