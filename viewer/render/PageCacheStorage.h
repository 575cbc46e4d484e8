// The two-level cache of page bitmaps. The first level holds the bitmaps of the pages in the
// current cache window (the visible pages plus one row before and after); bitmaps of pages that
// leave the window go to a second level bounded in bytes, from which they come back when the page
// returns at the same zoom, and which supplies stale pictures to stretch while a page renders.
#pragma once

#include <QImage>

#include <deque>
#include <map>
#include <vector>

namespace viewer {

class PageCacheStorage {
public:
    struct CacheItem {
        QImage bitmap;
        float factor = 0;
    };

    static constexpr qint64 kDefaultLimit = 100LL * 1024 * 1024;

    explicit PageCacheStorage(qint64 secondLevelLimit = kDefaultLimit);

    // First level.
    const CacheItem* find(int pageIndex) const;
    // Stores a finished bitmap when the page is in the window at that factor (its stale picture
    // then leaves the second level); otherwise the bitmap goes to the second level. Returns true
    // when it went to the first level.
    bool store(int pageIndex, const QImage& bitmap, float factor);
    // Moves the page's first-level entry (when it has a bitmap) to the second level.
    void moveToSecondLevel(int pageIndex);
    // The page's pictures no longer show the document: they stay only to be stretched while the
    // page renders again, never taken back as finished.
    void markStale(int pageIndex);

    // The cache window: page index -> factor. Pages held in the first level but outside the new
    // window move to the second level; their indexes are returned so their renders can be
    // cancelled.
    std::vector<int> setWindow(const std::map<int, float>& window);
    const std::map<int, float>& window() const { return m_cacheInfos; }
    bool inWindow(int pageIndex) const { return m_cacheInfos.count(pageIndex) != 0; }

    // Second level. Over its limit it drops its oldest pictures down to three quarters of the
    // limit, but never those of pages in the window: they are drawn while those pages render.
    void addToSecondLevel(int pageIndex, const QImage& bitmap, float factor);
    // The stale picture of a page at any factor (null when none).
    QImage secondLevelBitmap(int pageIndex) const;
    // When the second level holds the page at exactly this factor, moves it into the first level.
    bool takeFromSecondLevel(int pageIndex, float factor);
    qint64 secondLevelSize() const { return m_size; }
    qint64 secondLevelLimit() const { return m_limit; }
    int secondLevelCount() const { return int(m_thumbnails.size()); }

    // When set, the second level is emptied and no longer filled.
    void setCacheVisiblePagesOnly(bool value);
    bool cacheVisiblePagesOnly() const { return m_cacheVisiblePagesOnly; }

    void clear();

    // Bytes a bitmap counts for: its size written as a 32-bit BMP file.
    static qint64 bitmapCost(const QImage& bitmap);

private:
    void removeFromSecondLevel(int pageIndex);

    std::map<int, CacheItem> m_container;
    std::map<int, float> m_cacheInfos;
    std::map<int, CacheItem> m_thumbnails;
    std::deque<int> m_queue; // second-level page indexes, oldest first
    qint64 m_limit;
    qint64 m_size = 0;
    bool m_cacheVisiblePagesOnly = false;
};

} // namespace viewer
