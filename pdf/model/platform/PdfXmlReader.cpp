/*
 * Feeds a UTF-8 buffer to a namespace-aware expat parser in a single call and forwards start tags,
 * end tags and character data to a PdfXmlHandler, through a Context passed as expat's user data. A
 * document type declaration, an entity declaration or a handler that sets stop halts the parser
 * and marks the context refused, which makes readXml return false.
 */
#include "pdf/model/platform/PdfXmlReader.h"

#include <expat.h>

#include <climits>

namespace pdf {

namespace {

struct Context {
    XML_Parser parser;
    PdfXmlHandler& handler;
    // Set whenever parsing was halted here on purpose, so that readXml reports false in every such
    // case.
    bool refused = false;
};

void stopWith(Context& c) {
    c.refused = true;
    XML_StopParser(c.parser, XML_FALSE);
}

void onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& c = *static_cast<Context*>(data);
    std::vector<std::pair<std::string, std::string>> list;
    // expat gives the attributes as a null-terminated array alternating name and value.
    for (int i = 0; attributes[i]; i += 2)
        list.emplace_back(attributes[i], attributes[i + 1]);
    c.handler.startElement(name, list);
    if (c.handler.stop) stopWith(c);
}

void onEnd(void* data, const XML_Char*) {
    auto& c = *static_cast<Context*>(data);
    c.handler.endElement();
    if (c.handler.stop) stopWith(c);
}

void onText(void* data, const XML_Char* s, int len) {
    // One run of character data can arrive in several pieces; each piece is passed on as it comes.
    static_cast<Context*>(data)->handler.text(std::string_view(s, size_t(len)));
}

// Stopping at the start of the declaration means none of its contents is processed.
void onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    stopWith(*static_cast<Context*>(data));
}

void onEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
              const XML_Char*, const XML_Char*) {
    stopWith(*static_cast<Context*>(data));
}

} // namespace

bool readXml(std::string_view data, PdfXmlHandler& handler) {
    // XML_Parse takes an int length, so larger buffers are rejected before parsing.
    if (data.size() > size_t(INT_MAX)) return false;
    // The '|' separator produces names of the form "URI|local".
    XML_Parser parser = XML_ParserCreateNS("UTF-8", '|');
    if (!parser) return false;
    Context context{parser, handler};
    XML_SetUserData(parser, &context);
    XML_SetElementHandler(parser, &onStart, &onEnd);
    XML_SetCharacterDataHandler(parser, &onText);
    XML_SetStartDoctypeDeclHandler(parser, &onDoctype);
    XML_SetEntityDeclHandler(parser, &onEntity);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    bool ok = XML_Parse(parser, data.data(), int(data.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok && !context.refused;
}

} // namespace pdf
