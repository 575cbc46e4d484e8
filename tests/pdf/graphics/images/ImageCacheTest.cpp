#include "pdf/graphics/images/PdfImageCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace pdf;

namespace {

// A bitmap of w x h ARGB32 pixels: 4 x w x h bytes.
Ref<PdfDecodedImage> bitmap(int w, int h) {
    return makeRef<PdfDecodedImage>(PdfDecodedImage::Format::Argb32Premultiplied, w, h);
}

TEST(ImageCache, ReusesLargerEntriesAndReplacesSmallerOnes) {
    PdfImageCache cache;
    int decodes = 0;
    auto make = [&](int w, int h) {
        return [&decodes, w, h] {
            ++decodes;
            return bitmap(w, h);
        };
    };
    auto first = cache.get(7, 100, 80, make(100, 80));
    // A smaller request is served by the entry: the device scales it down.
    EXPECT_EQ(cache.get(7, 50, 40, make(50, 40)), first);
    EXPECT_EQ(decodes, 1);
    // A larger one decodes again and replaces the entry.
    auto larger = cache.get(7, 200, 160, make(200, 160));
    EXPECT_EQ(decodes, 2);
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_EQ(cache.size(), uint64_t(200 * 160 * 4));
    EXPECT_EQ(cache.find(7, 120, 100), larger);
    // Another thread storing a smaller bitmap later does not replace the larger one.
    cache.add(7, bitmap(10, 10));
    EXPECT_EQ(cache.find(7, 200, 160), larger);
}

TEST(ImageCache, BudgetEvictsLeastRecentlyUsedAndSkipsOversizedBitmaps) {
    PdfImageCache cache(1000 * 4);    // room for 1000 pixels
    cache.add(1, bitmap(20, 20));     // 400 px
    cache.add(2, bitmap(20, 20));     // 800 px
    ASSERT_TRUE(cache.find(1, 1, 1)); // 1 is now the most recent
    cache.add(3, bitmap(20, 20));     // 1200 px: the least recently used (2) goes
    EXPECT_TRUE(cache.find(1, 1, 1));
    EXPECT_FALSE(cache.find(2, 1, 1));
    EXPECT_TRUE(cache.find(3, 1, 1));
    EXPECT_LE(cache.size(), cache.capacity());
    // A bitmap larger than the whole budget is handed out but not kept.
    auto huge = cache.get(4, 40, 40, [] { return bitmap(40, 40); });
    EXPECT_TRUE(huge);
    EXPECT_FALSE(cache.find(4, 1, 1));
    EXPECT_TRUE(cache.find(3, 1, 1));
    // A failed decode is not stored.
    EXPECT_FALSE(cache.get(5, 1, 1, [] { return Ref<PdfDecodedImage>(); }));
    EXPECT_EQ(cache.count(), 2u);
}

TEST(ImageCache, ConcurrentPagesShareTheCache) {
    PdfImageCache cache(200 * 200 * 4 * 3);
    std::atomic<int> nulls{0};
    auto worker = [&](int seed) {
        for (int i = 0; i < 300; ++i) {
            int32_t key = (i * 7 + seed) % 11;
            int size = 50 + (i * 13 + seed) % 150;
            auto b = cache.get(key, size, size, [size] { return bitmap(size, size); });
            if (!b || b->width() < size) ++nulls;
        }
    };
    std::thread a(worker, 1), b(worker, 2);
    a.join();
    b.join();
    EXPECT_EQ(nulls, 0);
    EXPECT_LE(cache.size(), cache.capacity());
}

} // namespace
