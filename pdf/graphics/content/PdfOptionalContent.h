// Optional content (layers): which groups the document's default configuration shows, and whether
// a piece of content marked with a group or a membership dictionary is visible when viewing or
// printing. Content that is not visible is neither painted nor read as text.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <mutex>
#include <unordered_map>

namespace pdf {

class PdfDocument;

class PdfOptionalContent {
public:
    // Membership expressions (/VE) nested deeper than this count as visible.
    static constexpr int kMaxDepth = 32;

    PdfOptionalContent() = default;
    // Reads /OCProperties of the catalog: the default configuration /D with /BaseState, /ON, /OFF,
    // and each group's /Usage /Print /PrintState.
    explicit PdfOptionalContent(const Ref<PdfDictionary>& catalog);

    // The configuration of the document, read once and kept with it.
    static const PdfOptionalContent& of(PdfDocument& document);

    // Whether content marked with the object (a group, a membership dictionary, or anything else)
    // is shown. Anything that is neither a known group nor a membership dictionary is shown.
    bool isVisible(const Ref<PdfBase>& marker, bool printing) const;
    bool empty() const { return m_groups.empty(); }

private:
    struct Group {
        bool view = true;
        bool print = true;
    };
    // -1 unknown (not a group of the document), else 0/1.
    int groupState(const PdfBase* group, bool printing) const;
    bool evaluateExpression(const Ref<PdfBase>& expression, bool printing, int depth) const;

    // Keyed by object number; groups written directly (not by reference) by their address.
    std::unordered_map<int64_t, Group> m_groups;
};

// The per-document store the configuration lives in.
class PdfOptionalContentStore {
public:
    const PdfOptionalContent& get(PdfDocument& document);

private:
    std::once_flag m_once;
    PdfOptionalContent m_config;
};

} // namespace pdf
