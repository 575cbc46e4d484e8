/*
 * Runs a whole-document text search on a single pool thread and shows its matches as a tree
 * grouped by outline chapter. start() flattens the outline into Chapter records, makes a new Run
 * token and posts the search to m_pool. The worker's progress, match and end callbacks are queued
 * back to the GUI thread, and each one takes effect only if the page still exists and m_run is
 * still that same Run. addMatch files each match under the chapter that chapterOf picks, creating
 * group items on first use, and MatchDelegate paints match rows from the item's role data. stop()
 * has to run before results are changed: it flags the run and blocks until the pool is idle.
 */
#include "viewer/panes/SearchResultsPage.h"

#include "viewer/panes/PaneGlyphs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace viewer {

namespace {

// Custom roles start above Qt::UserRole, which group items use for their chapter title;
// MatchIndexRole indexes into m_matches.
enum Role { MatchIndexRole = Qt::UserRole + 1, LineRole, StartRole, LengthRole };

// Draws a match's row: "第 N 页: " and its line, the match in bold.
class MatchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Group rows carry no LineRole, so they get the default painting with their "title
        // (count)" text.
        if (!index.data(LineRole).isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The "page N" prefix is kept and the text cleared, so the style draws only the
        // background, selection and focus; the pieces are then drawn on top of that.
        const QString prefix = opt.text;
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        const QString line = index.data(LineRole).toString();
        // Clamped so that start lies in [0, size] and start + length never passes the end.
        // Example: a 10-character line with start 12 and length 3 gives start 10 and length 0,
        // which leaves an empty bold piece.
        const int start = std::clamp(index.data(StartRole).toInt(), 0, int(line.size()));
        const int length = std::clamp(index.data(LengthRole).toInt(), 0, int(line.size()) - start);
        QFont normal = opt.font;
        QFont bold = normal;
        bold.setBold(true);
        painter->save();
        painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                             : QPalette::Text));
        // A 4 px inset on the left and 2 px on the right of the row.
        QRect area = opt.rect.adjusted(4, 0, -2, 0);
        const struct {
            QString text;
            const QFont* font;
        } pieces[] = {{prefix, &normal},
                      {line.left(start), &normal},
                      {line.mid(start, length), &bold},
                      {line.mid(start + length), &normal}};
        // Each piece is drawn where the previous one ended and elided to the width that is left;
        // once the width is used up, the remaining pieces are skipped.
        for (const auto& piece : pieces) {
            if (area.width() <= 0) break;
            painter->setFont(*piece.font);
            const QFontMetrics metrics(*piece.font);
            const QString shown = metrics.elidedText(piece.text, Qt::ElideRight, area.width());
            painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
            area.setLeft(area.left() + metrics.horizontalAdvance(shown));
        }
        painter->restore();
    }
};

// Depth-first, with each entry's place.
void flatten(const std::vector<OutlineNode>& nodes, int depth, std::vector<SearchResultsPage::Chapter>& out) {
    for (const OutlineNode& node : nodes) {
        // The destination's page is preferred over the node's own page; an entry with no page
        // (negative) is left out, but its children are still walked.
        const int page = node.destination.isValid() ? node.destination.pageIndex : node.pageIndex;
        if (page >= 0) {
            SearchResultsPage::Chapter chapter;
            chapter.title = node.title;
            chapter.pageIndex = page;
            // An entry with no set height gets 1e12, which is at or above any real match top, so
            // it counts as coming before every match on its page.
            chapter.top = node.destination.isValid() && ViewTarget::isSet(node.destination.y)
                              ? double(node.destination.y)
                              : 1e12;
            chapter.depth = depth;
            out.push_back(chapter);
        }
        flatten(node.children, depth + 1, out);
    }
}

} // namespace

struct SearchResultsPage::Run {
    // Shared between the page and the worker's lambdas; the flag is atomic because the worker
    // thread reads it while the GUI thread sets it.
    std::atomic<bool> cancelled{false};
};

SearchResultsPage::SearchResultsPage(PaneHost* host, QWidget* parent)
    : NavigationPanePage(NavigationPageKind::SearchResults, QStringLiteral("搜索结果"),
                         QStringLiteral("PDFVIEWER_BOOKMARKSBUTTON"), host, parent) {
    setObjectName(QStringLiteral("searchResultsPage"));
    // A single thread, so at most one search job runs in the pool at a time.
    m_pool.setMaxThreadCount(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* row = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("searchResultsStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(10);
    m_cancel = new QToolButton(this);
    m_cancel->setObjectName(QStringLiteral("searchResultsCancel"));
    m_cancel->setText(QStringLiteral("取消"));
    m_cancel->setAutoRaise(true);
    row->addWidget(m_status, 1);
    row->addWidget(m_cancel);
    layout->addLayout(row);
    layout->addWidget(m_progress);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("searchResultsTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setItemDelegate(new MatchDelegate(m_tree));
    layout->addWidget(m_tree, 1);
    connect(m_cancel, &QToolButton::clicked, this, &SearchResultsPage::cancel);
    // Only match rows carry MatchIndexRole; the index is checked against m_matches before the host
    // is asked to show the match.
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const QVariant index = item->data(0, MatchIndexRole);
        if (!index.isValid() || !this->host()) return;
        const size_t i = size_t(index.toInt());
        if (i < m_matches.size()) this->host()->showTextMatch(m_matches[i].pageIndex, m_matches[i].rects);
    });
    // Closing the document runs documentCleared, which waits for the worker before the document
    // goes away.
    if (host) connect(host, &PaneHost::documentClosing, this, &SearchResultsPage::documentCleared);
    // The initial state has empty text, so the status is blank, the progress bar is hidden and
    // cancel is disabled.
    updateStatus();
}

SearchResultsPage::~SearchResultsPage() {
    // Stops and waits for a running search before the members go; late queued updates find the
    // QPointer null and do nothing.
    stop();
}

// Worked example with chapters A (page 0, top 1e12, depth 0), B (page 2, top 500, depth 1) and C
// (page 2, top 500, depth 2). A match on page 2 with top 400 has all three before it; B beats A on
// page, and C ties B but is deeper, so C wins. A match at top 600 leaves B and C after it, so A
// wins.
int SearchResultsPage::chapterOf(const std::vector<Chapter>& chapters, int pageIndex, double top) {
    int best = -1;
    for (size_t i = 0; i < chapters.size(); ++i) {
        const Chapter& c = chapters[i];
        // At or before: an earlier page, or the same page at or above the match (y runs upwards).
        const bool before = c.pageIndex < pageIndex || (c.pageIndex == pageIndex && c.top >= top);
        if (!before) continue;
        if (best < 0) {
            best = int(i);
            continue;
        }
        const Chapter& b = chapters[size_t(best)];
        // "Later" means a higher page, or the same page with a lower top, further down since y
        // runs upwards. On an exact tie the deeper entry wins, and at equal depth the later one in
        // the list wins.
        const bool later = c.pageIndex > b.pageIndex || (c.pageIndex == b.pageIndex && c.top < b.top);
        const bool same = c.pageIndex == b.pageIndex && c.top == b.top;
        if (later || (same && c.depth >= b.depth)) best = int(i);
    }
    return best;
}

void SearchResultsPage::stop() {
    // The flag stops the worker's callbacks at their next check; resetting m_run makes updates
    // already queued from that run fail the run comparison and be dropped.
    if (m_run) m_run->cancelled = true;
    m_run.reset();
    // The search holds the document; it is waited for so the document never goes under it.
    m_pool.clear();
    m_pool.waitForDone();
}

void SearchResultsPage::cancel() {
    // Does nothing when no search is running, so finished() is not emitted twice; m_cancelled is
    // set after stop() so the status shows the cancelled text.
    if (!m_run) return;
    stop();
    m_cancelled = true;
    updateStatus();
    emit finished();
}

void SearchResultsPage::documentCleared() {
    // Recorded before stop() resets m_run, because finished() is owed only to a search that was
    // actually running.
    const bool running = m_run != nullptr;
    stop();
    m_text.clear();
    m_matches.clear();
    m_chapters.clear();
    m_chapterItems.clear();
    m_tree->clear();
    m_cancelled = false;
    updateStatus();
    if (running) emit finished();
    // The pane refreshes its pages itself when the document has gone.
}

void SearchResultsPage::start(const QString& text, const TextFindOptions& options) {
    stop();
    // Without a host there is no document, which takes the empty-results path below.
    const std::shared_ptr<DocumentSource> document = host() ? host()->document() : nullptr;
    // The query is trimmed, so a whitespace-only query clears the results and starts no search.
    m_text = text.trimmed();
    m_matches.clear();
    m_chapterItems.clear();
    m_tree->clear();
    m_cancelled = false;
    m_chapters.clear();
    if (!document || m_text.isEmpty()) {
        updateStatus();
        emit contentChanged();
        return;
    }
    flatten(document->outline(), 0, m_chapters);
    // One slot per chapter plus a last slot for matches that come before every chapter.
    m_chapterItems.assign(m_chapters.size() + 1, nullptr);
    auto run = std::make_shared<Run>();
    m_run = run;
    m_progress->setValue(0);
    updateStatus();
    emit contentChanged();
    // The QPointer lets the queued lambdas tell that the page was destroyed while the search ran.
    QPointer<SearchResultsPage> self(this);
    const QString query = m_text;
    m_pool.start([self, run, document, query, options] {
        // Returns false once the run is cancelled; otherwise it posts the share as a percentage,
        // e.g. 0.375 becomes 38.
        const auto progress = [self, run](int, double share) {
            if (run->cancelled.load()) return false;
            QMetaObject::invokeMethod(
                self.data(),
                [self, run, share] {
                    // Only the current run moves the bar; progress from a replaced run is ignored.
                    if (self && self->m_run == run) self->m_progress->setValue(int(std::lround(share * 100)));
                },
                Qt::QueuedConnection);
            return true;
        };
        const auto found = [self, run](const TextMatch& match) {
            // Nothing more is posted after a cancel.
            if (run->cancelled.load()) return;
            QMetaObject::invokeMethod(
                self.data(),
                [self, run, match] {
                    if (self && self->m_run == run) self->addMatch(match);
                },
                Qt::QueuedConnection);
        };
        // Runs on the pool thread; the captured shared_ptr keeps the document alive for the whole
        // search.
        document->findAllText(query, options, progress, found);
        // Posted after every match post to the same receiver, so all matches are added before the
        // run is marked finished.
        QMetaObject::invokeMethod(
            self.data(),
            [self, run] {
                // A stale run does nothing here, because cancel, documentCleared or start has
                // already updated the status and emitted finished().
                if (!self || self->m_run != run) return;
                self->m_run.reset();
                self->m_progress->setValue(100);
                self->updateStatus();
                emit self->finished();
            },
            Qt::QueuedConnection);
    });
}

void SearchResultsPage::addMatch(const TextMatch& match) {
    const int index = int(m_matches.size());
    m_matches.push_back(match);
    // The top is the highest upper edge among the match's boxes; with no boxes it stays at -1e12,
    // which any chapter on the same page is at or above.
    double top = -1e12;
    for (const QRectF& rect : match.rects)
        top = std::max(top, rect.bottom()); // user space: bottom() is the upper edge
    const int chapter = chapterOf(m_chapters, match.pageIndex, top);
    // Chapter -1 goes to the extra last slot.
    const size_t slot = chapter < 0 ? m_chapters.size() : size_t(chapter);
    QTreeWidgetItem*& group = m_chapterItems[slot];
    if (!group) {
        group = new QTreeWidgetItem(m_tree);
        // The chapter title is kept in Qt::UserRole; matches with no chapter get an empty string.
        group->setData(0, Qt::UserRole, chapter < 0 ? QString() : m_chapters[slot].title);
        group->setExpanded(true);
    }
    auto* item = new QTreeWidgetItem(group);
    item->setText(0, QStringLiteral("第 %1 页: ").arg(match.pageIndex + 1));
    item->setData(0, MatchIndexRole, index);
    item->setData(0, LineRole, match.line);
    item->setData(0, StartRole, match.matchStart);
    item->setData(0, LengthRole, match.matchLength);
    const QString title = chapter < 0 ? QStringLiteral("(无书签)") : m_chapters[slot].title;
    // The group label is rebuilt on every match with its current child count, e.g. "Intro (3)".
    group->setText(0, QStringLiteral("%1 (%2)").arg(title).arg(group->childCount()));
    // The status is refreshed on the first match and on every 50th to keep relabelling cheap; the
    // final count is set when the run finishes.
    if (index == 0 || index % 50 == 0) updateStatus();
}

void SearchResultsPage::updateStatus() {
    const int count = int(m_matches.size());
    QString status;
    if (m_text.isEmpty())
        status = QString();
    else if (m_run)
        status = QStringLiteral("正在查找“%1”… %2 个匹配项").arg(m_text).arg(count);
    else if (m_cancelled)
        status = QStringLiteral("已取消：“%1” %2 个匹配项").arg(m_text).arg(count);
    else
        status = QStringLiteral("“%1”：%2 个匹配项").arg(m_text).arg(count);
    m_status->setText(status);
    // The progress bar and the cancel button show only while a run is live.
    m_progress->setVisible(m_run != nullptr);
    m_cancel->setEnabled(m_run != nullptr);
}

} // namespace viewer
