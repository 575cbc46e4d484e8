/*
 * Keeps one parsed command list per form stream, keyed by the stream's address. The first request
 * builds it with the caller's build function while the mutex is held, and later requests get the
 * same shared list.
 */
#include "pdf/graphics/content/PdfFormCache.h"

namespace pdf {

std::shared_ptr<PdfCommandList>
PdfFormCache::commands(const Ref<PdfStream>& stream,
                       const std::function<std::shared_ptr<PdfCommandList>()>& build) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_forms.find(stream.get());
    if (it != m_forms.end()) return it->second.commands;
    auto list = build();
    list->commands.shrink_to_fit();
    size_t count = list->totalCount();
    // Past kMaxCommands the whole cache is emptied rather than trimmed. Lists already handed out
    // stay alive through their shared pointers.
    if (m_commandCount + count > kMaxCommands) {
        m_forms.clear();
        m_commandCount = 0;
    }
    m_commandCount += count;
    m_forms.emplace(stream.get(), Entry{stream, list});
    return list;
}

void PdfFormCache::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_forms.clear();
    m_commandCount = 0;
}

} // namespace pdf
