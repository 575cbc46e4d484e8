// The thumbnails page of the navigation pane: the size track bar above the page thumbnails.
#pragma once

#include <QWidget>

class QSlider;
class QToolButton;

namespace viewer {

class PageThumbnailView;
class PdfViewer;

class ThumbnailsPage : public QWidget {
    Q_OBJECT
public:
    explicit ThumbnailsPage(QWidget* parent = nullptr);

    PageThumbnailView* view() const { return m_view; }
    QSlider* sizeTrackBar() const { return m_trackBar; }
    QToolButton* reduceButton() const { return m_reduce; }
    QToolButton* enlargeButton() const { return m_enlarge; }

private:
    void updateButtons();

    PageThumbnailView* m_view = nullptr;
    QSlider* m_trackBar = nullptr;
    QToolButton* m_reduce = nullptr;
    QToolButton* m_enlarge = nullptr;
};

} // namespace viewer
