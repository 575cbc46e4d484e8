// The page view's right-click menus (page, text, image, attachment), printing, turning pages and
// the document properties.
#include "viewer/pageview/PdfViewer.h"

#include "viewer/pageview/DocumentPropertiesDialog.h"
#include "viewer/pageview/RotatePagesDialog.h"
#include "viewer/panes/PaneGlyphs.h"

#include <QContextMenuEvent>
#include <QMenu>

#include <algorithm>
#include <exception>
#include <new>

namespace viewer {

// Printing needs three things: a print handler installed by the owner, a loaded document, and the
// document's own permission to print. printPages and the context menu both rely on this check.
bool PdfViewer::canPrint() const {
    return m_printHandler && isDocumentLoaded() && m_document->allowsPrinting();
}

void PdfViewer::printPages(const std::vector<int>& pageNumbers) {
    if (canPrint()) m_printHandler(pageNumbers);
}

// Each listed page turns by angle from its own current rotation, so pages with different rotations
// stay different. Indexes outside the document are skipped, and nothing happens when no document
// is loaded or the list is empty.
void PdfViewer::rotatePages(const std::vector<int>& pageIndexes, int angle) {
    if (!isDocumentLoaded() || pageIndexes.empty()) return;
    for (int index : pageIndexes) {
        if (index < 0 || index >= pageCount()) continue;
        // The sum keeps its sign: 0 turned by -90 is -90, which shows as 270.
        m_document->setPageRotation(index, (m_document->pageRotation(index) + angle) % 360);
    }
    // The selected page is kept before the rebuild so the view can return to it. The resync
    // counter stays raised around both the rebuild and the scroll, as it does around other scroll
    // bar moves the viewer makes itself.
    const int keep = m_selPageIndex;
    ++m_resyncLockCount;
    rebuildPages();
    if (keep >= 0 && keep < pageCount()) scrollToPage(keep);
    --m_resyncLockCount;
    // The selection boxes are dropped after the relayout so they are built again for the new page
    // shapes.
    m_selectionBoxes.clear();
    updateRenderWindow(true);
    viewport()->update();
    emit pagesRotated();
}

// Returns true only when the dialog is accepted and names at least one page. Cancelling, or
// accepting with no pages, leaves the document untouched.
bool PdfViewer::showRotatePagesDialog(const std::vector<int>& selectedPageNumbers) {
    if (!isDocumentLoaded()) return false;
    RotatePagesDialog dialog(*m_document, selectedPageNumbers, window());
    if (dialog.exec() != QDialog::Accepted || dialog.pagesToRotate().empty()) return false;
    rotatePages(dialog.pagesToRotate(), dialog.angle());
    return true;
}

void PdfViewer::showDocumentProperties() {
    if (!isDocumentLoaded()) return;
    DocumentPropertiesDialog dialog(*m_document, currentPageIndex(), desktopServices(), window());
    dialog.exec();
}

// Returns the attachment's own index, not its position in the list, or -1 when no page or no
// attachment is under the point. A page's attachments are read once and cached in
// m_pageAttachments until clearLinks empties it. Hits are tested in page user space.
int PdfViewer::attachmentAt(const QPoint& viewportPoint) {
    QPointF user;
    const int page = viewportToPage(viewportPoint, user);
    if (page < 0) return -1;
    auto it = m_pageAttachments.find(page);
    if (it == m_pageAttachments.end())
        it = m_pageAttachments.emplace(page, m_document->pageAttachments(page)).first;
    // Later annotations are drawn over earlier ones.
    for (auto a = it->second.rbegin(); a != it->second.rend(); ++a)
        if (a->rect.contains(user)) return a->index;
    return -1;
}

// The kinds are tried in a fixed order: selected text, then the selected image, then an
// attachment, else the page. While a text or image drag is under way, the selections are ignored,
// so an attachment or the page menu is chosen.
PdfViewer::ContextMenuKind PdfViewer::contextMenuKind(const QPoint& viewportPoint) {
    QPointF user;
    const int page = viewportToPage(viewportPoint, user);
    if (page < 0) return ContextMenuKind::Page;
    if (!m_textDragging && !m_imageDragging) {
        for (const QRectF& box : selectionBoxes(page))
            if (box.contains(user)) return ContextMenuKind::Text;
        if (m_selectedImage.pageIndex == page && m_selectedImage.bounds.contains(user))
            return ContextMenuKind::Image;
    }
    if (attachmentAt(viewportPoint) >= 0) return ContextMenuKind::Attachment;
    return ContextMenuKind::Page;
}

// Calls the given member with the index. std::bad_alloc is rethrown, and any other std::exception
// becomes an errorOccurred signal carrying its text. Exceptions not derived from std::exception
// are not caught here.
void PdfViewer::runAttachmentCommand(void (PdfViewer::*command)(int), int index) {
    QString message;
    try {
        (this->*command)(index);
        return;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        // The document's data cannot be read, or the file cannot be written: the user is told.
        message = QString::fromUtf8(error.what());
    }
    emit errorOccurred(message);
}

// The menu is a child of the viewer and is owned by the returned pointer. Attachment and copy
// menus return early, and only the page kind builds the full menu, whose check marks reflect the
// state at build time.
std::unique_ptr<QMenu> PdfViewer::createContextMenu(const QPoint& viewportPoint) {
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("pdfViewerPopupMenu"));
    // Each action gets an object name, and its slot uses the menu as the context object, so the
    // connection ends when the menu is destroyed.
    auto add = [&menu](const char* name, const char* caption, auto&& command) {
        QAction* action = menu->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        QObject::connect(action, &QAction::triggered, menu.get(), command);
        return action;
    };
    const bool loaded = isDocumentLoaded();
    const ContextMenuKind kind = contextMenuKind(viewportPoint);
    if (kind == ContextMenuKind::Attachment) {
        // The attachment under the pointer, opened and saved as the attachments page does it.
        const int index = attachmentAt(viewportPoint);
        add("popupOpenAttachment", "打开文件", [this, index] {
            runAttachmentCommand(&PdfViewer::openAttachment, index);
        })->setIcon(paneGlyph(QStringLiteral("PDFVIEWER_ATTACHMENTOPENBUTTON")));
        add("popupSaveAttachment", "将嵌入文件保存到磁盘...", [this, index] {
            runAttachmentCommand(&PdfViewer::saveAttachment, index);
        })->setIcon(paneGlyph(QStringLiteral("PDFVIEWER_ATTACHMENTSAVEBUTTON")));
        return menu;
    }
    if (kind != ContextMenuKind::Page) {
        QAction* copy = add("popupCopy", kind == ContextMenuKind::Text ? "复制" : "复制图片",
                            [this] { copySelection(); });
        // Copy stays disabled when there is no document or nothing to copy.
        copy->setEnabled(loaded && canCopy());
        return menu;
    }

    QAction* select = add("popupSelectTool", "选择工具", [this] { setHandTool(false); });
    select->setCheckable(true);
    select->setChecked(!m_handTool);
    QAction* hand = add("popupHandTool", "手工具", [this] { setHandTool(true); });
    hand->setCheckable(true);
    hand->setChecked(m_handTool);

    menu->addSeparator();
    // Zoom in and zoom out are disabled at the upper and lower zoom limits.
    add("popupZoomIn", "放大", [this] { zoomIn(); })->setEnabled(m_zoomFactor < m_maxZoomFactor);
    add("popupZoomOut", "缩小", [this] { zoomOut(); })->setEnabled(m_zoomFactor > m_minZoomFactor);

    menu->addSeparator();
    QAction* actual = add("popupActualSize", "实际尺寸", [this] { setZoomFactor(100); });
    actual->setCheckable(true);
    // Actual size is checked only when the factor is exactly 100.
    actual->setChecked(m_zoomFactor == 100);
    QAction* pages = add("popupZoomPages", "放大到页面级别", [this] { setZoomMode(ZoomMode::Pages); });
    pages->setCheckable(true);
    pages->setChecked(m_zoomMode == ZoomMode::Pages);
    QAction* width = add("popupZoomPageWidth", "合适宽度", [this] { setZoomMode(ZoomMode::PageWidth); });
    width->setCheckable(true);
    width->setChecked(m_zoomMode == ZoomMode::PageWidth);

    // The separator appears only when at least one history step exists.
    if (canGoToPrevView() || canGoToNextView()) {
        menu->addSeparator();
        if (canGoToPrevView()) add("popupPrevView", "上一个视图", [this] { goToPrevView(); });
        if (canGoToNextView()) add("popupNextView", "下一个视图", [this] { goToNextView(); });
    }

    menu->addSeparator();
    add("popupRotateClockwise", "顺时针方向旋转", [this] { rotateClockwise(); });
    add("popupRotateCounterclockwise", "逆时针旋转", [this] { rotateCounterclockwise(); });

    const bool print = canPrint();
    // Find is offered only while no search is running.
    const bool find = loaded && !isSearching();
    if (print || find) {
        menu->addSeparator();
        // The print handler receives an empty page list from this entry.
        if (print) add("popupPrint", "打印...", [this] { printPages({}); });
        if (find) {
            QAction* findAction = add("popupFind", "查找", [this] {
                if (isFindPanelVisible())
                    hideFindPanel();
                else
                    showFindPanel();
            });
            findAction->setCheckable(true);
            findAction->setChecked(isFindPanelVisible());
        }
    }
    if (loaded) {
        menu->addSeparator();
        add("popupSelectAll", "全部选择", [this] { selectAll(); });
    }
    menu->addSeparator();
    add("popupDocumentProperties", "文档属性...", [this] { showDocumentProperties(); });
    return menu;
}

// exec blocks until the menu closes, and the menu is then deleted when the pointer leaves scope.
void PdfViewer::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    std::unique_ptr<QMenu> menu = createContextMenu(event->pos());
    menu->exec(event->globalPos());
}

} // namespace viewer
