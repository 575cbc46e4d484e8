// Shared by the print tests: a viewer window over the engine, and answering its print dialog.
#pragma once

#include "EngineWindowSupport.h"

#include "app/ExportDialogs.h"
#include "viewer/printing/PrintDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace guitest {

inline const QString kPrintManual =
    QStringLiteral(CALV_SOURCE_DIR "/samples/manual/CalvarixV2025-用户手册.pdf");

struct PrintWindowFixture : EngineWindowFixture {
    // When the print dialog comes up: lets setup choose, then presses OK.
    void answerPrintDialog(std::function<void(viewer::PdfPrintDialog&)> setup) {
        QTimer::singleShot(0, [setup = std::move(setup)] {
            auto* dialog = qobject_cast<viewer::PdfPrintDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            setup(*dialog);
            dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        });
    }
};

// What the progress window showed while a job ran, and Cancel pressed on it when asked.
struct ProgressWatch {
    QString caption, text;
    bool viewerDisabled = false;
    int highest = -1;
    QTimer poll;
    ProgressWatch(app::ViewerWindow& window, bool cancel) {
        QObject::connect(&poll, &QTimer::timeout, [this, &window, cancel] {
            auto* progress = window.findChild<app::ProgressWindow*>(QStringLiteral("TfrmProgress"));
            if (!progress || !progress->isVisible()) return;
            caption = progress->windowTitle();
            text = progress->lbTitle->text();
            viewerDisabled = !window.pdfViewer()->isEnabled();
            highest = std::max(highest, progress->pbProgress->value());
            if (cancel) {
                progress->btnCancel->click();
                poll.stop();
            }
        });
        poll.start(5);
    }
};

} // namespace guitest
