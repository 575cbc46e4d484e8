#pragma once

// The "搜索结果" page of the navigation pane: every match of a search, found in the background
// with progress and a cancel button, grouped under the chapter (bookmark) each falls in, with the
// count per chapter and, per match, the page and its line with the match in bold. A click shows
// the match. A new search, a new document and closing the document stop a running search and
// wait for it before anything else happens.

#include "viewer/panes/NavigationPanePage.h"

#include <QThreadPool>

#include <atomic>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace viewer {

class SearchResultsPage : public NavigationPanePage {
    Q_OBJECT
public:
    SearchResultsPage(PaneHost* host, QWidget* parent = nullptr);
    ~SearchResultsPage() override;

    // Starts listing every match of the text (a running search stops first).
    void start(const QString& text, const TextFindOptions& options);
    void cancel();
    bool isRunning() const { return m_run != nullptr; }
    int matchCount() const { return int(m_matches.size()); }
    const std::vector<TextMatch>& matches() const { return m_matches; }
    QTreeWidget* tree() const { return m_tree; }
    QToolButton* cancelButton() const { return m_cancel; }

    // The chapter of a place: the deepest outline entry whose destination is at or before it
    // (page, then height on the page); -1 when none is.
    struct Chapter {
        QString title;
        int pageIndex = 0;
        double top = 0; // user space; a large value when the entry names no height
        int depth = 0;
    };
    static int chapterOf(const std::vector<Chapter>& chapters, int pageIndex, double top);

    bool hasContent() override { return m_run != nullptr || !m_text.isEmpty(); }
    void documentCleared() override;

signals:
    void contentChanged();
    // The search ended (also when cancelled or replaced).
    void finished();

private:
    struct Run;
    void stop();
    void addMatch(const TextMatch& match);
    void updateStatus();

    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QToolButton* m_cancel = nullptr;
    QTreeWidget* m_tree = nullptr;
    QThreadPool m_pool;
    std::shared_ptr<Run> m_run;
    QString m_text;
    std::vector<TextMatch> m_matches;
    std::vector<Chapter> m_chapters;
    std::vector<QTreeWidgetItem*> m_chapterItems; // per chapter, made on first match; one more for none
    bool m_cancelled = false;
};

} // namespace viewer
