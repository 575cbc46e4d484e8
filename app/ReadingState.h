// Remembered reading: where the user left a manual (page and position on it, zoom and fit mode,
// rotation, the open pane), kept per manual between runs so that the manual opens there again.
#pragma once

#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace viewer {
class DocumentSource;
class PdfViewer;
} // namespace viewer

namespace app {

struct ReadingState {
    int pageIndex = 0;
    // How far the page's top-left corner lies above and left of the view's, as fractions of the
    // page's width and height; so the same place shows again at another window size.
    double offsetX = 0;
    double offsetY = 0;
    int zoomFactor = 100;
    int zoomMode = 0;  // viewer::ZoomMode
    int rotation = 0;  // degrees: 0, 90, -90, 180
    int paneKind = 0;  // viewer::NavigationPageKind of the open pane page
    int paneState = 0; // viewer::PaneWindowState

    bool operator==(const ReadingState&) const = default;
};

// The state of the viewer's document as it is shown now.
ReadingState captureReadingState(const viewer::PdfViewer& viewer);
// Shows the document as the state says; out-of-range values are brought into range.
void applyReadingState(viewer::PdfViewer& viewer, const ReadingState& state);

// Which manual a document is: its file identifier (/ID) when it has one, else its file's path,
// size and modification time. Empty when neither is known.
QString manualKey(const viewer::DocumentSource& document);

// The states of the most recently read manuals, in QSettings.
class ReadingStateStore {
public:
    static constexpr int kMaxManuals = 50;
    static constexpr const char* kOrganization = "Calvarix";
    static constexpr const char* kApplication = "calvarix-manual";

    // The user's settings of the program (under its organisation name).
    ReadingStateStore();
    // Settings of the caller's choosing (tests).
    explicit ReadingStateStore(std::unique_ptr<QSettings> settings);
    ~ReadingStateStore();

    std::optional<ReadingState> load(const QString& key) const;
    // Stores the state as the most recent one; the oldest beyond kMaxManuals are dropped.
    void save(const QString& key, const ReadingState& state);
    int count() const;

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace app
