// The background renderer on its own: a cancelled render of a page that came back meanwhile is
// asked for again, pages that left the window are packed unless the view keeps them, and a
// forced window renders pages that already have their bitmap.
#include "GuiTestSupport.h"

#include "viewer/render/PageRenderQueue.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace guitest;
using viewer::PageRenderQueue;

namespace {

class FakeRenderClient : public viewer::PageRenderClient {
public:
    std::shared_ptr<viewer::DocumentSource> document;
    std::set<int> keptPages; // mayPackPage refuses these
    std::vector<std::pair<int, bool>> changes;
    std::set<int> packQueries;

    std::shared_ptr<viewer::DocumentSource> renderDocument() const override { return document; }
    int renderPageCount() const override { return document ? document->pageCount() : 0; }
    double renderPixelRatio() const override { return 1.0; }
    int renderRotation() const override { return 0; }
    void renderedPageChanged(int pageIndex, bool fresh) override { changes.emplace_back(pageIndex, fresh); }
    bool mayPackPage(int pageIndex) const override {
        const_cast<FakeRenderClient*>(this)->packQueries.insert(pageIndex);
        return !keptPages.count(pageIndex);
    }
};

struct RenderQueueFixture : ::testing::Test {
    std::shared_ptr<FakeDocumentState> state = std::make_shared<FakeDocumentState>();
    FakeRenderClient client;
    std::unique_ptr<PageRenderQueue> queue;

    void SetUp() override {
        state->pages.assign(4, QSizeF(100, 100));
        client.document = std::make_shared<FakeDocumentSource>(state);
        queue = std::make_unique<PageRenderQueue>(&client);
    }
    void TearDown() override {
        state->blockRenders = false;
        queue.reset();
    }
    bool hasBitmap(int page, float factor) const {
        const auto* item = queue->cache().find(page);
        return item && !item->bitmap.isNull() && item->factor == factor;
    }
};

TEST_F(RenderQueueFixture, PageBackInWindowWhileItsRenderIsCancelledIsRenderedAgain) {
    state->blockRenders = true;
    queue->setWindow({{0, 1.0f}}, 0, 0, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->renderStarted.load() == 1; }, 20000));
    // The page leaves and comes back before the worker has noticed the cancellation: the render
    // under way at the same factor is left to finish, but it finishes cancelled.
    queue->setWindow({}, -1, -1, false);
    queue->setWindow({{0, 1.0f}}, 0, 0, false);
    EXPECT_EQ(queue->queuedCount(), 0);
    state->blockRenders = false;

    ASSERT_TRUE(QTest::qWaitFor([&] { return hasBitmap(0, 1.0f); }, 20000));
    EXPECT_EQ(state->cancelledRenders.load(), 1);
    EXPECT_EQ(queue->renderCount(), 2);
    EXPECT_EQ(client.changes, (std::vector<std::pair<int, bool>>{{0, true}}));
}

TEST_F(RenderQueueFixture, PagesThatLeftTheWindowArePackedUnlessTheViewKeepsThem) {
    client.keptPages = {1};
    queue->setWindow({{0, 1.0f}, {1, 1.0f}}, 0, 1, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasBitmap(0, 1.0f) && hasBitmap(1, 1.0f); }, 20000));
    queue->setWindow({{3, 1.0f}}, 3, 3, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasBitmap(3, 1.0f) && state->packCalls.load() > 0; }, 20000));
    // Page 3 is still in the window: the view is not even asked about it.
    EXPECT_EQ(client.packQueries, (std::set<int>{0, 1}));
    EXPECT_EQ(state->packCalls.load(), 1);
}

TEST_F(RenderQueueFixture, ForcedWindowTakesBackBitmapsOfTheSameFactorVisiblePagesFirst) {
    const std::map<int, float> window{{0, 0.5f}, {1, 0.5f}, {2, 0.5f}};
    queue->setWindow(window, 1, 1, false);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return hasBitmap(0, 0.5f) && hasBitmap(1, 0.5f) && hasBitmap(2, 0.5f); }, 20000));
    client.changes.clear();

    queue->setWindow(window, 1, 1, false);
    EXPECT_EQ(queue->queuedCount(), 0);
    queue->setWindow(window, 1, 1, true);
    EXPECT_EQ(queue->queuedCount(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->queuedCount() == 0; }, 20000));
    // Each page gets its bitmap back from the second level instead of a new render.
    EXPECT_EQ(state->renderCalls.load(), 3);
    EXPECT_EQ(client.changes, (std::vector<std::pair<int, bool>>{{1, false}, {0, false}, {2, false}}));
    for (int page : {0, 1, 2})
        EXPECT_TRUE(hasBitmap(page, 0.5f)) << page;
}

} // namespace
