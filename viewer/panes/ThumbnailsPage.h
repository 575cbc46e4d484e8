// The thumbnails page of the navigation pane: the size track bar above the page thumbnails.
#pragma once

#include "viewer/panes/NavigationPanePage.h"

class QSlider;
class QToolButton;

namespace viewer {

class PageThumbnailView;

class ThumbnailsPage : public NavigationPanePage {
    Q_OBJECT
public:
    // The thumbnails follow the host's page view (host may be null for a page on its own).
    explicit ThumbnailsPage(PaneHost* host, QWidget* parent = nullptr);

    PageThumbnailView* view() const { return m_view; }
    QSlider* sizeTrackBar() const { return m_trackBar; }
    QToolButton* reduceButton() const { return m_reduce; }
    QToolButton* enlargeButton() const { return m_enlarge; }

    // Page commands of the thumbnails.
    void enlargePageThumbnails();
    void reducePageThumbnails();

private:
    void updateButtons();

    PageThumbnailView* m_view = nullptr;
    QSlider* m_trackBar = nullptr;
    QToolButton* m_reduce = nullptr;
    QToolButton* m_enlarge = nullptr;
};

} // namespace viewer
