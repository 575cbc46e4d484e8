// The program's window over our PDF engine, for the tests that load real files into it.
#pragma once

#include "GuiTestSupport.h"

#include "app/AboutWindow.h"
#include "app/ViewerWindow.h"
#include "viewer/engine/EngineDocumentSource.h"
#include "viewer/pageview/PdfViewer.h"

#include <QAction>
#include <QSize>

#include <gtest/gtest.h>

#include <memory>

namespace guitest {

struct EngineWindowFixture : ::testing::Test {
    RecordingDesktop desktop;
    app::AboutWindow about;
    std::unique_ptr<app::ViewerWindow> window;

    void SetUp() override { openWindow(); }
    // Shows a new window at this size (the window's own size when empty).
    void openWindow(QSize size = {}) {
        window = std::make_unique<app::ViewerWindow>(&desktop, &about);
        window->pdfViewer()->setDocumentSourceFactory([] { return viewer::createEngineDocumentSource(); });
        if (!size.isEmpty()) window->resize(size);
        window->show();
    }
    viewer::PdfViewer* viewer() const { return window->pdfViewer(); }
    QAction* action(const char* name) const { return window->findChild<QAction*>(QString::fromUtf8(name)); }
};

} // namespace guitest
