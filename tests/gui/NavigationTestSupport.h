// A fake document with an outline and attachments for the navigation pane tests, and an outline
// entry action that records that it ran.
#pragma once

#include "GuiTestSupport.h"

#include <QByteArray>
#include <QMap>

#include <functional>
#include <string>

namespace guitest {

// Shared between the test and every source the factory creates, so a test can change the outline,
// attachments or bytes after setup and read back the counters.
struct FakeNavigationState {
    std::vector<viewer::OutlineNode> outline;
    std::vector<viewer::AttachmentEntry> attachments;
    QMap<int, QByteArray> data; // attachment index -> bytes
    std::string dataError;      // non-empty: attachmentData throws PdfException with it
    int outlineReads = 0;
    // Each attachmentData index in call order, including calls that then throw.
    std::vector<int> dataRequests;
};

class FakeNavigationSource : public FakeDocumentSource {
public:
    FakeNavigationSource(std::shared_ptr<FakeDocumentState> state,
                         std::shared_ptr<FakeNavigationState> navigation)
        : FakeDocumentSource(std::move(state)), m_navigation(std::move(navigation)) {}
    std::vector<viewer::OutlineNode> outline() override {
        ++m_navigation->outlineReads;
        return m_navigation->outline;
    }
    std::vector<viewer::AttachmentEntry> attachments() override { return m_navigation->attachments; }
    // The request is recorded before the error check, so a failing call still shows in
    // dataRequests. An index with no entry in data gives an empty QByteArray, because QMap::value
    // returns a default-constructed value.
    QByteArray attachmentData(int index) override {
        m_navigation->dataRequests.push_back(index);
        if (!m_navigation->dataError.empty()) throw viewer::DocumentError(m_navigation->dataError);
        return m_navigation->data.value(index);
    }

private:
    std::shared_ptr<FakeNavigationState> m_navigation;
};

// Each source the factory makes holds the same two shared states, so a reload reads whatever the
// test has set by then.
inline viewer::DocumentSourceFactory
navigationFactory(const std::shared_ptr<FakeDocumentState>& state,
                  const std::shared_ptr<FakeNavigationState>& navigation) {
    return [state, navigation] { return std::make_unique<FakeNavigationSource>(state, navigation); };
}

// An action that calls back into the test and then does what a "go to" action does.
class RecordingOperation : public viewer::InteractiveOperation {
public:
    RecordingOperation(int* runs, int pageIndex) : m_runs(runs), m_pageIndex(pageIndex) {}
    // The run count rises before the view moves. The target asks the controller to show the whole
    // page m_pageIndex in Fit mode.
    void execute(viewer::InteractivityController& controller) const override {
        ++*m_runs;
        viewer::ViewTarget target;
        target.mode = viewer::ViewTarget::Mode::Fit;
        target.pageIndex = m_pageIndex;
        controller.showDocumentPosition(target);
    }

private:
    // Not owned. The caller's counter must outlive every execute call.
    int* m_runs;
    int m_pageIndex;
};

inline viewer::OutlineNode outlineNode(const QString& title, std::vector<viewer::OutlineNode> children = {},
                                       bool open = false) {
    viewer::OutlineNode node;
    node.title = title;
    node.children = std::move(children);
    node.open = open;
    return node;
}

// Every field but the name is optional: no description, size 0 and an invalid modification time.
inline viewer::AttachmentEntry attachmentEntry(const QString& name, const QString& description = {},
                                               qint64 size = 0, QDateTime modified = {}) {
    viewer::AttachmentEntry entry;
    entry.fileName = name;
    entry.description = description;
    entry.size = size;
    entry.modified = modified;
    return entry;
}

} // namespace guitest
