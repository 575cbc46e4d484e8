/*
 * Links the viewer window's document signals to a reading-state store and to help targets. open()
 * loads the file with m_opening set, so documentLoaded leaves restoring to open(). open() then
 * shows the window and applies the handed-over target, the given target or the saved state, in
 * that order of preference. While m_key is set, track() copies the viewer's state into m_state on
 * every page, zoom, rotation and scroll change. m_applying mutes that during navigation. m_state
 * is written on unload, on hide, on quit and on destruction.
 */
#include "app/ContextHelp.h"

#include "app/Artwork.h"
#include "app/ErrorBox.h"
#include "app/ViewerWindow.h"
#include "viewer/pageview/PdfViewer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QScrollBar>

namespace app {

bool sameFile(const QString& a, const QString& b) {
    // Canonical paths are empty for files that do not exist, so two missing paths never count as
    // the same file.
    const QString first = QFileInfo(a).canonicalFilePath();
    return !first.isEmpty() && first == QFileInfo(b).canonicalFilePath();
}

ContextHelp::ContextHelp(ViewerWindow* window, std::unique_ptr<ReadingStateStore> store, QObject* parent)
    : QObject(parent), m_window(window), m_store(std::move(store)) {
    viewer::PdfViewer* viewer = window->pdfViewer();
    using viewer::PdfViewer;
    connect(viewer, &PdfViewer::documentLoaded, this, &ContextHelp::documentLoaded);
    connect(viewer, &PdfViewer::documentUnloaded, this, &ContextHelp::documentUnloaded);
    // --search goes to the find panel: the text stands in its edit, the first match is shown,
    // and a text the manual does not hold is said in the status bar (no box to click away).
    m_findText = [this](const QString& text) {
        // The callback can run after the window is gone; the QPointer is then null and nothing is
        // shown.
        QPointer<ViewerWindow> window(m_window);
        m_window->pdfViewer()->findText(text, [window, text](viewer::TextFindStatus status) {
            // Found and Aborted say nothing; only a miss reaches the status bar. A 100-character
            // text is shown as its first 60 characters plus "…".
            if (!window || status == viewer::TextFindStatus::Found) return;
            if (status == viewer::TextFindStatus::Aborted) return;
            constexpr int kLongest = 60;
            const QString shown = text.size() > kLongest ? text.left(kLongest) + QStringLiteral("…") : text;
            window->showNavigationMessage(QStringLiteral("手册中没有找到“%1”。").arg(shown));
        });
    };
    // Without a store, no signal is hooked, no event filter is installed and no quit hook is set,
    // and documentLoaded leaves m_key empty, so nothing is ever saved.
    if (!m_store) return;
    connect(viewer, &PdfViewer::selectedPageChanged, this, &ContextHelp::track);
    connect(viewer, &PdfViewer::zoomFactorChanged, this, &ContextHelp::track);
    connect(viewer, &PdfViewer::zoomModeChanged, this, &ContextHelp::track);
    connect(viewer, &PdfViewer::rotationAngleChanged, this, &ContextHelp::track);
    connect(viewer->verticalScrollBar(), &QScrollBar::valueChanged, this, &ContextHelp::track);
    connect(viewer->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ContextHelp::track);
    window->installEventFilter(this);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &ContextHelp::saveReading);
}

ContextHelp::~ContextHelp() {
    saveReading();
}

bool ContextHelp::open(const QString& file, const HelpTarget& target) {
    viewer::PdfViewer* viewer = m_window->pdfViewer();
    // Stays true for the whole load, including any password prompt, so that handOver calls
    // arriving meanwhile are absorbed into m_handedOver.
    m_opening = true;
    m_openingFile = file;
    // Drops any target left over from an earlier opening.
    m_handedOver = {};
    const bool loaded = runGuarded(m_window, [&] {
        const QFileInfo info(file);
        if (!info.exists() || !info.isFile())
            throw std::runtime_error(QStringLiteral("找不到手册文件“%1”。").arg(file).toStdString());
        viewer->loadFromFile(file);
    });
    m_opening = false;
    // On failure the window is neither moved nor shown.
    if (!loaded) return false;

    centreOnScreen(m_window);
    m_window->show();
    bringToFront();
    // A target handed over during the load takes precedence over the caller's own.
    const HelpTarget effective = m_handedOver.isSet() ? m_handedOver : target;
    m_handedOver = {};
    if (effective.isSet())
        showTarget(effective);
    else
        restoreReading();
    // The view the manual opens with is where the history of views begins.
    viewer->clearViewStateHistory();
    // Records the opening view as the state to save, since the signals fired during navigation
    // were ignored.
    track();
    return true;
}

bool ContextHelp::handOver(const QString& file, const HelpTarget& target) {
    viewer::PdfViewer* viewer = m_window->pdfViewer();
    if (m_opening) {
        // The manual is still opening (a password is being asked for): its target wins.
        if (!sameFile(file, m_openingFile)) return false;
        // Returns true even without a target: the later start is answered by the opening already
        // under way.
        if (target.isSet()) m_handedOver = target;
        return true;
    }
    // Another file, a hidden window or no document gives false, so the caller opens the manual
    // itself.
    if (!m_window->isVisible() || !viewer->isDocumentLoaded() ||
        !sameFile(file, viewer->document()->fileName()))
        return false;
    if (target.isSet()) showTarget(target);
    bringToFront();
    return true;
}

void ContextHelp::showTarget(const HelpTarget& target) {
    // A counter, not a flag, so nested applies stay muted until the outermost one ends.
    ++m_applying;
    const QString message = showHelpTarget(*m_window->pdfViewer(), target, m_findText);
    --m_applying;
    m_window->showNavigationMessage(message);
    // Captures the view the target landed on once, after navigation is done.
    track();
}

void ContextHelp::restoreReading() {
    if (!m_store || m_key.isEmpty()) return;
    if (const std::optional<ReadingState> state = m_store->load(m_key)) {
        ++m_applying;
        applyReadingState(*m_window->pdfViewer(), *state);
        --m_applying;
    }
    track();
}

void ContextHelp::bringToFront() {
    // raise() and activateWindow() alone do not restore a minimised window.
    if (m_window->isMinimized()) m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}

void ContextHelp::documentLoaded() {
    m_window->showStatusMessage({});
    if (!m_store) return;
    m_key = manualKey(*m_window->pdfViewer()->document());
    // Clears the previous manual's state so that it is never saved under this manual's key.
    m_state = {};
    // A manual opened later with the window's own open command comes back where it was left.
    if (!m_opening && m_window->isVisible()) {
        restoreReading();
        m_window->pdfViewer()->clearViewStateHistory();
    }
}

void ContextHelp::documentUnloaded() {
    // The document is gone already: what was seen of it last is what is kept.
    if (m_store && !m_key.isEmpty()) m_store->save(m_key, m_state);
    m_key.clear();
}

void ContextHelp::track() {
    // Ignores changes made while a target or saved state is applied, and all changes when nothing
    // is being remembered.
    if (m_applying > 0 || m_key.isEmpty()) return;
    const viewer::PdfViewer* viewer = m_window->pdfViewer();
    if (viewer->isDocumentLoaded()) m_state = captureReadingState(*viewer);
}

void ContextHelp::saveReading() {
    if (!m_store || m_key.isEmpty()) return;
    // Refreshes m_state first so that the latest view is written.
    track();
    m_store->save(m_key, m_state);
}

bool ContextHelp::eventFilter(QObject* watched, QEvent* event) {
    // Hide covers both closing and hiding. The base result is returned, so the event is never
    // consumed.
    if (watched == m_window && event->type() == QEvent::Hide) saveReading();
    return QObject::eventFilter(watched, event);
}

} // namespace app
