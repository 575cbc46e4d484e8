/*
 * Keeps page bitmaps in two levels. The first holds renders for pages in the current window at the
 * factor the window asks for; store accepts only those, and setWindow and markStale move others
 * down. The second keeps older pictures in insertion order with an estimated byte size, trimmed
 * past the limit, and takeFromSecondLevel promotes one whose factor matches.
 */
#include "viewer/render/PageCacheStorage.h"

#include <algorithm>

namespace viewer {

PageCacheStorage::PageCacheStorage(qint64 secondLevelLimit) : m_limit(secondLevelLimit) {}

const PageCacheStorage::CacheItem* PageCacheStorage::find(int pageIndex) const {
    auto it = m_container.find(pageIndex);
    return it == m_container.end() ? nullptr : &it->second;
}

bool PageCacheStorage::store(int pageIndex, const QImage& bitmap, float factor) {
    auto it = m_cacheInfos.find(pageIndex);
    // A render outside the window or at another factor goes only to the second level; false tells
    // the caller it was not accepted.
    if (it == m_cacheInfos.end() || it->second != factor) {
        addToSecondLevel(pageIndex, bitmap, factor);
        return false;
    }
    m_container[pageIndex] = CacheItem{bitmap, factor};
    removeFromSecondLevel(pageIndex); // its stale picture is no longer drawn
    return true;
}

void PageCacheStorage::moveToSecondLevel(int pageIndex) {
    auto it = m_container.find(pageIndex);
    if (it == m_container.end()) return;
    // Taken out before erase, which destroys the element.
    CacheItem item = std::move(it->second);
    m_container.erase(it);
    if (!item.bitmap.isNull()) addToSecondLevel(pageIndex, item.bitmap, item.factor);
}

void PageCacheStorage::markStale(int pageIndex) {
    moveToSecondLevel(pageIndex);
    auto it = m_thumbnails.find(pageIndex);
    // takeFromSecondLevel then never promotes this picture, though secondLevelBitmap still returns
    // it.
    if (it != m_thumbnails.end()) it->second.factor = 0; // no render has factor 0
}

std::vector<int> PageCacheStorage::setWindow(const std::map<int, float>& window) {
    m_cacheInfos = window;
    std::vector<int> left;
    for (const auto& entry : m_container)
        if (!window.count(entry.first)) left.push_back(entry.first);
    for (int pageIndex : left)
        moveToSecondLevel(pageIndex);
    return left;
}

qint64 PageCacheStorage::bitmapCost(const QImage& bitmap) {
    constexpr qint64 kBmpHeaders = 14 + 40;
    // Example: a 1000 x 1000 bitmap costs 54 + 4,000,000 = 4,000,054, at 4 bytes a pixel whatever
    // the image's format.
    return kBmpHeaders + qint64(bitmap.width()) * bitmap.height() * 4;
}

void PageCacheStorage::addToSecondLevel(int pageIndex, const QImage& bitmap, float factor) {
    if (m_cacheVisiblePagesOnly || bitmap.isNull()) return;
    // Each page appears once in the queue and its size is never counted twice.
    removeFromSecondLevel(pageIndex);
    m_thumbnails[pageIndex] = CacheItem{bitmap, factor};
    m_queue.push_back(pageIndex);
    m_size += bitmapCost(bitmap);
    if (m_size > m_limit) {
        // The stale pictures of pages in the window are drawn stretched until their new renders
        // arrive: they stay, or a zoom at a high factor (a few pages fill the limit) would show
        // white pages meanwhile. The others go, oldest first.
        const qint64 target = m_limit - m_limit / 4;
        std::vector<int> oldestFirst;
        for (int index : m_queue)
            if (!inWindow(index)) oldestFirst.push_back(index);
        for (size_t i = 0; m_size > target && i < oldestFirst.size(); ++i)
            removeFromSecondLevel(oldestFirst[i]);
    }
}

QImage PageCacheStorage::secondLevelBitmap(int pageIndex) const {
    auto it = m_thumbnails.find(pageIndex);
    return it == m_thumbnails.end() ? QImage() : it->second.bitmap;
}

bool PageCacheStorage::takeFromSecondLevel(int pageIndex, float factor) {
    auto it = m_thumbnails.find(pageIndex);
    if (it == m_thumbnails.end() || it->second.factor != factor) return false;
    // Copied before removeFromSecondLevel erases the entry.
    CacheItem item = it->second;
    removeFromSecondLevel(pageIndex);
    m_container[pageIndex] = std::move(item);
    return true;
}

void PageCacheStorage::removeFromSecondLevel(int pageIndex) {
    auto it = m_thumbnails.find(pageIndex);
    if (it == m_thumbnails.end()) return;
    m_size -= bitmapCost(it->second.bitmap);
    m_thumbnails.erase(it);
    m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), pageIndex), m_queue.end());
}

void PageCacheStorage::setCacheVisiblePagesOnly(bool value) {
    m_cacheVisiblePagesOnly = value;
    // Turning it off restores nothing dropped earlier; it only lets later pictures in again.
    if (value) {
        m_thumbnails.clear();
        m_queue.clear();
        m_size = 0;
    }
}

void PageCacheStorage::clear() {
    m_container.clear();
    m_cacheInfos.clear();
    m_thumbnails.clear();
    m_queue.clear();
    m_size = 0;
}

} // namespace viewer
