// Parses content-stream bytes (pages, forms, patterns, glyph procedures, appearances) into a
// command list, resolving the resources the operators name.
#pragma once

#include "pdf/base/PdfParser.h"
#include "pdf/graphics/content/PdfCommandList.h"

#include <memory>
#include <string_view>

namespace pdf {

class PdfResources;

class PdfContentParser : public PdfParser {
public:
    // Marked-content and compatibility sections nested deeper than this are read flat.
    static constexpr int kMaxGroupNesting = 64;
    // Operands beyond this many before an operator are dropped (the oldest first).
    static constexpr size_t kMaxOperands = 4096;

    PdfContentParser(std::string_view data, const PdfResources* resources);

    // Never throws for malformed data: what was read before an error stays in the list.
    static std::shared_ptr<PdfCommandList> parse(std::string_view data, const PdfResources* resources);

private:
    void parseInto(PdfCommandList& list, std::string_view endToken, int depth);
    void addCommand(PdfCommandList& list, const PdfOperatorInfo& info);
    bool readInlineImage(PdfCommand& command);
    void resolve(PdfCommand& command, std::string_view category);

    const PdfResources* m_resources;
    std::vector<Ref<PdfBase>> m_operands;
};

} // namespace pdf
