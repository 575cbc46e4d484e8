/*
 * Captures the viewer's page, position on it, zoom, rotation and navigation pane into a
 * ReadingState, and applies such a state back with every value brought into range. States are kept
 * in QSettings, one group per manual, under a name hashed from the key that manualKey builds. Each
 * save raises a global sequence counter and stamps the manual's group with it; when more than
 * kMaxManuals groups exist, the groups with the lowest stamps are removed. load, save and count
 * sync first, so states written by another process are seen.
 */
#include "app/ReadingState.h"

#include "viewer/pageview/PdfViewer.h"
#include "viewer/panes/NavigationPane.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QScrollBar>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

constexpr const char* kManualsGroup = "manuals";
constexpr const char* kSequenceKey = "sequence";

// The group name is the 40 hex digits of the SHA-1 of the UTF-8 key, under the manuals group. A
// file key full of slashes and bars therefore never becomes part of the settings hierarchy, and
// every manual has a name of the same length.
QString groupOf(const QString& key) {
    return QString::fromLatin1(kManualsGroup) + QLatin1Char('/') +
           QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Falls back when the entry is missing or cannot convert to int, because toInt(&ok) then reports
// ok as false.
int readInt(const QSettings& settings, const char* name, int fallback) {
    bool ok = false;
    const int value = settings.value(QLatin1String(name)).toInt(&ok);
    return ok ? value : fallback;
}

// Missing, non-numeric, NaN or infinite values give 0. Finite values are clamped to [-1, 1], the
// range that capture writes, so an edited 3.5 reads back as 1.
double readFraction(const QSettings& settings, const char* name) {
    bool ok = false;
    const double value = settings.value(QLatin1String(name)).toDouble(&ok);
    return ok && std::isfinite(value) ? std::clamp(value, -1.0, 1.0) : 0.0;
}

} // namespace

ReadingState captureReadingState(const viewer::PdfViewer& viewer) {
    ReadingState state;
    // With no document or no pages, the default state comes back (page 0, zoom 100).
    if (!viewer.isDocumentLoaded() || viewer.pageCount() == 0) return state;
    // The page at the view's top edge: the first visible one that reaches below it.
    int page = viewer.currentPageIndex();
    // firstVisiblePage is negative when nothing is visible, and then currentPageIndex is kept.
    // Page bounds are in view coordinates, so a bottom below 0 means the page has scrolled wholly
    // past the top edge. The walk stops at lastVisiblePage.
    if (viewer.firstVisiblePage() >= 0) {
        page = viewer.firstVisiblePage();
        while (page < viewer.lastVisiblePage() && viewer.pageBounds(page).bottom() < 0)
            ++page;
    }
    const QRect bounds = viewer.pageBounds(page);
    state.pageIndex = page;
    // A page 1000 high whose top lies at -250 gives offsetY 0.25. A zero width or height gives 0
    // instead of a division by zero.
    state.offsetX = bounds.width() > 0 ? std::clamp(-double(bounds.left()) / bounds.width(), -1.0, 1.0) : 0;
    state.offsetY = bounds.height() > 0 ? std::clamp(-double(bounds.top()) / bounds.height(), -1.0, 1.0) : 0;
    state.zoomFactor = viewer.zoomFactor();
    state.zoomMode = int(viewer.zoomMode());
    state.rotation = viewer::rotationDegrees(viewer.rotationAngle());
    if (const viewer::NavigationPane* pane = viewer.navigationPane()) {
        state.paneKind = int(pane->activePage());
        state.paneState = int(pane->activePageState());
    }
    return state;
}

void applyReadingState(viewer::PdfViewer& viewer, const ReadingState& state) {
    if (!viewer.isDocumentLoaded() || viewer.pageCount() == 0) return;
    // Rotation and zoom are applied first because they change the page bounds that the scroll
    // position below is computed from.
    viewer.setRotationAngle(viewer::rotationFromDegrees(state.rotation));
    viewer.setZoomFactor(std::clamp(state.zoomFactor, viewer.minZoomFactor(), viewer.maxZoomFactor()));
    // Only the two fit modes are restored. Any other stored value keeps whatever mode
    // setZoomFactor left.
    if (state.zoomMode == int(viewer::ZoomMode::PageWidth) || state.zoomMode == int(viewer::ZoomMode::Pages))
        viewer.setZoomMode(viewer::ZoomMode(state.zoomMode));

    // A stored page beyond the document, such as page 80 of a 40-page file, becomes the last page;
    // a negative page becomes 0.
    const int page = std::clamp(state.pageIndex, 0, viewer.pageCount() - 1);
    viewer.setCurrentPageIndex(page);
    const QRect bounds = viewer.pageBounds(page);
    QScrollBar* vertical = viewer.verticalScrollBar();
    QScrollBar* horizontal = viewer.horizontalScrollBar();
    // pageBounds is relative to the viewport, so adding its top to the current value brings the
    // page's top to the view's top. The stored fraction then scrolls further; for example, 0.25 of
    // a 1000-pixel page is 250 pixels. QScrollBar clamps the value to its own range.
    vertical->setValue(vertical->value() + bounds.top() +
                       int(std::lround(std::clamp(state.offsetY, -1.0, 1.0) * bounds.height())));
    horizontal->setValue(horizontal->value() + bounds.left() +
                         int(std::lround(std::clamp(state.offsetX, -1.0, 1.0) * bounds.width())));

    if (viewer::NavigationPane* pane = viewer.navigationPane()) {
        using viewer::NavigationPageKind;
        using viewer::PaneWindowState;
        // Pane kind and window state are applied only when they lie inside their enum ranges, so
        // stale or edited numbers are ignored rather than cast.
        if (state.paneKind >= int(NavigationPageKind::None) &&
            state.paneKind <= int(NavigationPageKind::Attachments))
            pane->setActivePage(NavigationPageKind(state.paneKind));
        if (state.paneState >= int(PaneWindowState::Normal) &&
            state.paneState <= int(PaneWindowState::Maximized))
            pane->setActivePageState(PaneWindowState(state.paneState));
    }
}

// The /ID identifier comes first, so the key does not depend on the file's path or name. Without
// one, the key changes whenever the file's path, size or modification time changes. An empty or
// nonexistent file name gives an empty key, which load and save ignore.
QString manualKey(const viewer::DocumentSource& document) {
    const QByteArray id = document.fileIdentifier();
    if (!id.isEmpty()) return QStringLiteral("id:") + QString::fromLatin1(id.toHex());
    const QFileInfo file(document.fileName());
    if (document.fileName().isEmpty() || !file.exists()) return {};
    return QStringLiteral("file:%1|%2|%3")
        .arg(file.canonicalFilePath())
        .arg(file.size())
        .arg(file.lastModified().toMSecsSinceEpoch());
}

// Delegates to the other constructor with an INI file in the user scope, named by kOrganization
// and kApplication.
ReadingStateStore::ReadingStateStore()
    : ReadingStateStore(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                    QString::fromLatin1(kOrganization),
                                                    QString::fromLatin1(kApplication))) {}

ReadingStateStore::ReadingStateStore(std::unique_ptr<QSettings> settings) : m_settings(std::move(settings)) {}

ReadingStateStore::~ReadingStateStore() = default;

std::optional<ReadingState> ReadingStateStore::load(const QString& key) const {
    // An empty key gives nullopt. A group without a page entry counts as never saved. Every other
    // missing field takes its default, and a negative page becomes 0.
    if (key.isEmpty()) return std::nullopt;
    m_settings->sync(); // another reader window may have written since
    m_settings->beginGroup(groupOf(key));
    std::optional<ReadingState> state;
    if (m_settings->contains(QStringLiteral("page"))) {
        ReadingState s;
        s.pageIndex = std::max(0, readInt(*m_settings, "page", 0));
        s.offsetX = readFraction(*m_settings, "offsetX");
        s.offsetY = readFraction(*m_settings, "offsetY");
        s.zoomFactor = readInt(*m_settings, "zoom", 100);
        s.zoomMode = readInt(*m_settings, "zoomMode", 0);
        s.rotation = readInt(*m_settings, "rotation", 0);
        s.paneKind = readInt(*m_settings, "pane", 0);
        s.paneState = readInt(*m_settings, "paneState", 0);
        state = s;
    }
    m_settings->endGroup();
    return state;
}

void ReadingStateStore::save(const QString& key, const ReadingState& state) {
    if (key.isEmpty()) return;
    // Syncing before the counter is read picks up a sequence raised by another process, so this
    // save's stamp exceeds every stamp already on disk. On an empty store the first stamp is 1.
    m_settings->sync();
    const qlonglong sequence = m_settings->value(QLatin1String(kSequenceKey), 0).toLongLong() + 1;
    m_settings->setValue(QLatin1String(kSequenceKey), sequence);
    m_settings->beginGroup(groupOf(key));
    m_settings->setValue(QStringLiteral("page"), state.pageIndex);
    m_settings->setValue(QStringLiteral("offsetX"), state.offsetX);
    m_settings->setValue(QStringLiteral("offsetY"), state.offsetY);
    m_settings->setValue(QStringLiteral("zoom"), state.zoomFactor);
    m_settings->setValue(QStringLiteral("zoomMode"), state.zoomMode);
    m_settings->setValue(QStringLiteral("rotation"), state.rotation);
    m_settings->setValue(QStringLiteral("pane"), state.paneKind);
    m_settings->setValue(QStringLiteral("paneState"), state.paneState);
    m_settings->setValue(QStringLiteral("used"), sequence);
    m_settings->endGroup();

    // Keep the most recently used manuals only.
    m_settings->beginGroup(QLatin1String(kManualsGroup));
    // Inside the manuals group, childGroups lists the per-manual hash groups. With 51 groups and
    // kMaxManuals at 50, sorting by stamp in ascending order and removing the first 51 - 50 groups
    // drops the single oldest one. A group without a stamp sorts as 0, so it goes first.
    QStringList groups = m_settings->childGroups();
    if (groups.size() > kMaxManuals) {
        auto used = [this](const QString& group) {
            return m_settings->value(group + QStringLiteral("/used"), 0).toLongLong();
        };
        std::sort(groups.begin(), groups.end(),
                  [&](const QString& a, const QString& b) { return used(a) < used(b); });
        for (int i = 0; i < groups.size() - kMaxManuals; ++i)
            m_settings->remove(groups[i]);
    }
    m_settings->endGroup();
    // Written to disk at once, so another process's next load sees this state.
    m_settings->sync();
}

// The number of manuals that currently have a stored group.
int ReadingStateStore::count() const {
    m_settings->sync();
    m_settings->beginGroup(QLatin1String(kManualsGroup));
    const int n = int(m_settings->childGroups().size());
    m_settings->endGroup();
    return n;
}

} // namespace app
