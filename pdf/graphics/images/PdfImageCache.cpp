/*
 * Keeps decoded bitmaps in a map keyed by object number, plus a list that orders those numbers
 * from least to most recently used. Each entry stores its own list iterator, so a hit or a removal
 * moves or erases the node without searching the list. find, add, remove, clear, size and count
 * take the mutex, and removeLocked expects it to be held already. get decodes between its find and
 * add calls without holding the lock, so two threads may decode the same image at once; add then
 * keeps the larger bitmap.
 */
#include "pdf/graphics/images/PdfImageCache.h"

namespace pdf {

Ref<PdfDecodedImage> PdfImageCache::find(int32_t objectNumber, int width, int height) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(objectNumber);
    if (it == m_entries.end()) return nullptr;
    auto& e = it->second;
    // A cached bitmap at least as large as the request serves it. For example, a 400x300 entry
    // serves a 200x150 request, but a 500x300 request misses and leads to a fresh decode.
    if (e.image->width() < width || e.image->height() < height) return nullptr;
    // Moving the node to the back marks it most recently used, and splice keeps the iterator
    // stored in the entry valid.
    m_recent.splice(m_recent.end(), m_recent, e.recent);
    return e.image;
}

void PdfImageCache::add(int32_t objectNumber, const Ref<PdfDecodedImage>& image) {
    if (!image) return;
    uint64_t bytes = image->byteSize();
    std::lock_guard<std::mutex> lock(m_mutex);
    // With capacity 0 the budget is unlimited: nothing is refused here and the eviction loop below
    // never runs.
    if (m_capacity && bytes > m_capacity) return; // handed to the caller only
    auto it = m_entries.find(objectNumber);
    if (it != m_entries.end()) {
        // Another thread may have stored a larger bitmap meanwhile: keep the larger one.
        if (it->second.image->width() >= image->width() && it->second.image->height() >= image->height())
            return;
        // Removing the old entry first subtracts its bytes from m_size before the new size is
        // added.
        removeLocked(objectNumber);
    }
    m_recent.push_back(objectNumber);
    m_entries.emplace(objectNumber, Entry{image, bytes, std::prev(m_recent.end())});
    m_size += bytes;
    // Evicts from the front until the total fits, and stops once only the new entry remains. The
    // check above ensures the new entry alone never exceeds the capacity.
    while (m_capacity && m_size > m_capacity && !m_recent.empty() && m_recent.front() != objectNumber)
        removeLocked(m_recent.front());
}

Ref<PdfDecodedImage> PdfImageCache::get(int32_t objectNumber, int width, int height,
                                        const std::function<Ref<PdfDecodedImage>()>& make) {
    // A null result from make is not stored because add returns early, so a failed decode is tried
    // again on the next request.
    if (auto hit = find(objectNumber, width, height)) return hit;
    // Decoded outside the lock: another page may use the cache meanwhile.
    auto image = make();
    add(objectNumber, image);
    return image;
}

void PdfImageCache::remove(int32_t objectNumber) {
    std::lock_guard<std::mutex> lock(m_mutex);
    removeLocked(objectNumber);
}

void PdfImageCache::removeLocked(int32_t objectNumber) {
    auto it = m_entries.find(objectNumber);
    if (it == m_entries.end()) return;
    m_size -= it->second.bytes;
    // The list node goes before the map entry because the iterator used to erase it lives in that
    // entry.
    m_recent.erase(it->second.recent);
    m_entries.erase(it);
}

void PdfImageCache::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
    m_recent.clear();
    m_size = 0;
}

uint64_t PdfImageCache::size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_size;
}

size_t PdfImageCache::count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

} // namespace pdf
