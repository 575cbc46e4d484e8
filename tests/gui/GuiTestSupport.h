// Shared pieces of the GUI tests: a document source of our own, a desktop that records what it
// would open, and a helper that answers message boxes.
#pragma once

#include "viewer/base/DocumentError.h"
#include "viewer/base/DocumentSource.h"
#include "viewer/pageview/DesktopServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace guitest {

// What a fake document does, shared with the test that made it.
struct FakeDocumentState {
    std::vector<QSizeF> pages{QSizeF(612, 792), QSizeF(612, 792), QSizeF(612, 792)};
    std::string password;    // empty: not encrypted
    std::string failMessage; // non-empty: loading throws PdfException with it
    std::atomic<bool> blockRenders{false};
    std::atomic<int> renderCalls{0};
    std::atomic<int> renderStarted{0};
    std::atomic<int> cancelledRenders{0};
    std::atomic<int> packCalls{0};
    std::atomic<int> passwordPrompts{0};
    std::atomic<int> alive{0}; // fake documents not yet destroyed
    // Navigation: per page crop box (default: at the origin, the page's size), /Rotate and links.
    // A page with a crop box takes its size from it, turned by its rotation.
    std::vector<QRectF> cropBoxes;
    std::vector<int> rotations;
    std::map<int, std::vector<viewer::PageLink>> links;
    std::atomic<int> linkReads{0};
};

// An operation of a link or bookmark that runs the given function and counts its runs.
class FakeOperation : public viewer::InteractiveOperation {
public:
    explicit FakeOperation(std::function<void(viewer::InteractivityController&)> body)
        : m_body(std::move(body)) {}
    void execute(viewer::InteractivityController& controller) const override {
        ++runs;
        if (m_body) m_body(controller);
    }
    mutable int runs = 0;

private:
    std::function<void(viewer::InteractivityController&)> m_body;
};

inline std::shared_ptr<FakeOperation> uriOperation(const QString& address) {
    return std::make_shared<FakeOperation>(
        [address](viewer::InteractivityController& c) { c.openUri(address); });
}

inline std::shared_ptr<FakeOperation> targetOperation(const viewer::ViewTarget& target) {
    return std::make_shared<FakeOperation>(
        [target](viewer::InteractivityController& c) { c.showDocumentPosition(target); });
}

class FakeDocumentSource : public viewer::DocumentSource {
public:
    explicit FakeDocumentSource(std::shared_ptr<FakeDocumentState> state) : m_state(std::move(state)) {
        ++m_state->alive;
    }
    ~FakeDocumentSource() override { --m_state->alive; }

    void load(const QString& path, const PasswordProvider& passwords) override {
        if (!m_state->failMessage.empty()) throw viewer::DocumentError(m_state->failMessage);
        if (!m_state->password.empty()) {
            // Like the engine: ask until the right password comes or the prompt gives up.
            for (int attempt = 1;; ++attempt) {
                std::string typed;
                ++m_state->passwordPrompts;
                if (!passwords || !passwords(attempt, typed))
                    throw viewer::PasswordError("提供的密码不正确.");
                if (typed == m_state->password) break;
                if (attempt >= 10) throw viewer::PasswordError("提供的密码不正确.");
            }
        }
        m_fileName = path;
    }
    QString fileName() const override { return m_fileName; }
    int pageCount() const override { return int(m_state->pages.size()); }
    QSizeF pageSize(int index) const override {
        if (size_t(index) < m_state->cropBoxes.size()) {
            const QSizeF size = m_state->cropBoxes[size_t(index)].size();
            return pageRotation(index) % 180 ? size.transposed() : size;
        }
        return m_state->pages.at(size_t(index));
    }
    QRectF pageCropBox(int index) const override {
        if (size_t(index) < m_state->cropBoxes.size()) return m_state->cropBoxes[size_t(index)];
        return DocumentSource::pageCropBox(index);
    }
    int pageRotation(int index) const override {
        return size_t(index) < m_state->rotations.size() ? m_state->rotations[size_t(index)] : 0;
    }
    std::vector<viewer::PageLink> pageLinks(int index) override {
        ++m_state->linkReads;
        auto it = m_state->links.find(index);
        return it == m_state->links.end() ? std::vector<viewer::PageLink>{} : it->second;
    }
    QImage renderPage(const viewer::RenderRequest& request) override {
        const int index = request.pageIndex;
        const double dpi = request.dpi;
        auto cancelled = [&] { return request.cancelled && request.cancelled(); };
        ++m_state->renderCalls;
        ++m_state->renderStarted;
        while (m_state->blockRenders.load() && !cancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (cancelled()) {
            ++m_state->cancelledRenders;
            return {};
        }
        const QSizeF size = pageSize(index);
        const int w = std::max(1, int(std::lround(size.width() * dpi / 72.0)));
        const int h = std::max(1, int(std::lround(size.height() * dpi / 72.0)));
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromHsv((index * 40) % 360, 200, 200));
        return image;
    }
    void packPage(int) override { ++m_state->packCalls; }

private:
    std::shared_ptr<FakeDocumentState> m_state;
    QString m_fileName;
};

inline viewer::DocumentSourceFactory fakeFactory(const std::shared_ptr<FakeDocumentState>& state) {
    return [state] { return std::make_unique<FakeDocumentSource>(state); };
}

class RecordingDesktop : public viewer::DesktopServices {
public:
    std::vector<QUrl> openedUrls;
    std::vector<QString> revealedFiles;
    QString nextOpenFile;
    QString nextSaveFile;
    bool openUrl(const QUrl& url) override {
        openedUrls.push_back(url);
        return true;
    }
    bool revealFile(const QString& path) override {
        revealedFiles.push_back(path);
        return true;
    }
    QString chooseOpenFile(QWidget*, const QString&, const QString&) override { return nextOpenFile; }
    QString chooseSaveFile(QWidget*, const QString&, const QString& preset, const QString&) override {
        lastSavePreset = preset;
        return nextSaveFile;
    }
    QString chooseFolder(QWidget*, const QString&) override { return nextFolder; }
    // A save dialog over file types answers nextSaveFile as if typed with filter nextSaveFilter
    // chosen (-1: the one shown first), adding its suffix to a name without one as the real
    // dialog does.
    QString chooseSaveFileOfType(QWidget* parent, const QString& caption, const QString& preset,
                                 const QStringList& filters, int& chosenFilter) override {
        offeredFilters = filters;
        if (nextSaveFilter >= 0) chosenFilter = nextSaveFilter;
        lastSavePreset = preset;
        return viewer::withDefaultSuffix(nextSaveFile, viewer::filterSuffix(filters.value(chosenFilter)));
    }
    QString nextFolder;
    QString lastSavePreset;
    int nextSaveFilter = -1;
    QStringList offeredFilters;
};

// Answers every message box that comes up with the given button and records what it said.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer) : m_answer(answer) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            texts.push_back(box->text());
            titles.push_back(box->windowTitle());
            icons.push_back(box->icon());
            QStringList labels;
            for (QAbstractButton* b : box->buttons())
                labels << b->text();
            buttonTexts.push_back(labels);
            if (QAbstractButton* button = box->button(m_answer))
                button->click();
            else
                box->reject();
        });
        m_timer.start(5);
    }
    std::vector<QString> texts;
    std::vector<QString> titles;
    std::vector<QMessageBox::Icon> icons;
    std::vector<QStringList> buttonTexts;

private:
    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
};

} // namespace guitest
