// Reading XML (form data) through libexpat, the only file that includes it. Element and attribute
// names in a namespace arrive as "URI|local"; names without one as written. A document type
// declaration is refused outright, so no entity is ever defined, expanded or fetched.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pdf {

class PdfXmlHandler {
public:
    virtual ~PdfXmlHandler() = default;
    virtual void startElement(const std::string& name,
                              const std::vector<std::pair<std::string, std::string>>& attributes) = 0;
    virtual void endElement() = 0;
    virtual void text(std::string_view text) = 0;
    // True stops the parse (the handler's own limits); readXml then returns false.
    bool stop = false;
};

// Parses UTF-8 XML into the handler; false for malformed XML, a document type declaration, or a
// handler that stopped.
bool readXml(std::string_view data, PdfXmlHandler& handler);

} // namespace pdf
