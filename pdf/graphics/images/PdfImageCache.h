// The decoded-image cache of one document (kept in PdfDocument::store<>()): bitmaps by object
// number within a byte budget of 300 MiB. A request that an entry at least as wide and as tall
// can serve reuses it (the device scales it down); a larger request decodes again and replaces
// the entry. When the total passes the budget, the least recently used entries go first.
// Bitmaps are counted: an entry evicted while a page paints it stays alive until the paint ends.
// Thread-safe: two pages of one document render at once.
#pragma once

#include "pdf/graphics/images/PdfImageDecoder.h"

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>

namespace pdf {

class PdfImageCache {
public:
    static constexpr uint64_t kDefaultCapacity = uint64_t(300) * 1024 * 1024;

    explicit PdfImageCache(uint64_t capacity = kDefaultCapacity) : m_capacity(capacity) {}

    // The entry of the image when it is at least width x height; else null.
    Ref<PdfDecodedImage> find(int32_t objectNumber, int width, int height);
    // Stores a bitmap made for the image (replacing an older one), then trims to the budget.
    // A bitmap larger than the whole budget is not kept.
    void add(int32_t objectNumber, const Ref<PdfDecodedImage>& image);
    // Looks up, or decodes with make and stores.
    Ref<PdfDecodedImage> get(int32_t objectNumber, int width, int height,
                             const std::function<Ref<PdfDecodedImage>()>& make);
    void remove(int32_t objectNumber);
    void clear();

    uint64_t size() const;
    uint64_t capacity() const { return m_capacity; }
    size_t count() const;

private:
    struct Entry {
        Ref<PdfDecodedImage> image;
        uint64_t bytes = 0;
        std::list<int32_t>::iterator recent;
    };
    void removeLocked(int32_t objectNumber);

    mutable std::mutex m_mutex;
    uint64_t m_capacity; // 0: unlimited
    uint64_t m_size = 0;
    std::unordered_map<int32_t, Entry> m_entries;
    std::list<int32_t> m_recent; // least recently used first
};

// The per-document store (PdfDocument::store<PdfDocumentImageDataStorage>()).
class PdfDocumentImageDataStorage {
public:
    PdfImageCache& cache() { return m_cache; }

private:
    PdfImageCache m_cache;
};

} // namespace pdf
