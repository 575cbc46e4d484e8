// Start-up: the look of the program and its three windows, created once in this order: the
// launcher, the viewer window, the About window.
#pragma once

#include "viewer/base/DocumentSource.h"

#include <memory>

class QApplication;

namespace viewer {
class DesktopServices;
}

namespace app {

class AboutWindow;
class LauncherWindow;
class ViewerWindow;

// Loads Qt's own Chinese texts (standard buttons of message boxes and dialogs).
void installTranslations(QApplication& application);

class Windows {
public:
    // folder: where the launcher looks for manuals.
    Windows(viewer::DesktopServices* desktop, const QString& folder, viewer::DocumentSourceFactory documents);
    ~Windows();
    LauncherWindow* launcher() const { return m_launcher.get(); }
    ViewerWindow* viewerWindow() const { return m_viewerWindow.get(); }
    AboutWindow* about() const { return m_about.get(); }

private:
    std::unique_ptr<AboutWindow> m_about;
    std::unique_ptr<ViewerWindow> m_viewerWindow;
    std::unique_ptr<LauncherWindow> m_launcher;
};

} // namespace app
