// Per-document store of parsed form content, shared by the threads that
// render the document. The lock guards only the lookup and the lazy building of an entry, never
// the drawing, so two threads drawing forms that use each other cannot deadlock.
#pragma once

#include "pdf/base/PdfObjects.h"
#include "pdf/graphics/content/PdfCommandList.h"

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace pdf {

class PdfFormCache {
public:
    // Cached command lists are dropped when together they hold more commands than this.
    static constexpr size_t kMaxCommands = 2'000'000;

    std::shared_ptr<PdfCommandList> commands(const Ref<PdfStream>& stream,
                                             const std::function<std::shared_ptr<PdfCommandList>()>& build);
    void clear();

private:
    struct Entry {
        Ref<PdfStream> stream; // keeps the key alive
        std::shared_ptr<PdfCommandList> commands;
    };
    std::mutex m_mutex;
    std::unordered_map<const PdfStream*, Entry> m_forms;
    size_t m_commandCount = 0;
};

} // namespace pdf
