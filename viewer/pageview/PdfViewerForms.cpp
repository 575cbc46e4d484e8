// Form fields on the page: which widgets take the focus and clicks, the editors laid over text
// fields, combo boxes and list boxes, the keys they share with the view, and the values they
// write back into the document.
#include "viewer/pageview/FindPanel.h"
#include "viewer/pageview/PdfViewer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace viewer {

namespace {

// Points are 1/72 inch, so a length in points becomes pixels as points × zoom × 96 / 72. At 150 %
// zoom that is 1.5 × 96 / 72 = 2 pixels per point.
constexpr double kScreenDpi = 96.0;
// The size, in points, of the rows of a list box whose font size is automatic.
constexpr double kAutomaticListFontSize = 12.0;

// Only these widgets enter a page's widget list. Hidden widgets and signatures are therefore never
// hit by the mouse, never focused and never edited.
bool isFocusable(const FormWidget& widget) {
    return widget.visible && widget.kind != FormFieldKind::Signature;
}

Qt::Alignment alignmentOf(const FormWidget& widget) {
    // Alignment 1 centres the text and 2 aligns it right; any other value aligns it left.
    // Multi-line fields start at the top, and single-line fields are centred vertically.
    const Qt::Alignment horizontal = widget.alignment == 1   ? Qt::AlignHCenter
                                     : widget.alignment == 2 ? Qt::AlignRight
                                                             : Qt::AlignLeft;
    return horizontal | (widget.multiLine ? Qt::AlignTop : Qt::AlignVCenter);
}

// The editor's text as the field keeps it: line breaks as CR LF.
QString fieldText(QString text) {
    // Everything is first turned into LF so that existing CR LF pairs do not become CR CR LF. For
    // example, "a\r\nb\rc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// This is the reverse of fieldText: CR LF pairs and lone CRs become the single LF that
// QPlainTextEdit uses.
QString editorText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace

void PdfViewer::setAllowFormEdit(bool on) {
    // Any open editor is committed before the switch, while focusedWidget still reads the old
    // setting. When editing is turned off, the focus is dropped only if a widget held it, because
    // widget focus indices lie past the links and would no longer count.
    if (on == m_allowFormEdit) return;
    hideFieldEditor(true);
    if (!on && focusedWidget().isValid()) setFocusedLink({});
    m_allowFormEdit = on;
    // The cursor under the mouse is refreshed at once, since widgetAt now answers differently.
    updateWidgetCursor(viewport()->mapFromGlobal(QCursor::pos()));
    viewport()->update();
}

// Widgets are fetched from the document once per page and cached in m_widgets, keeping only those
// isFocusable accepts. The returned reference stays valid until m_widgets is cleared by
// fieldChanged or formValuesChanged. Without a document, or for a page outside 0..pageCount()-1,
// it returns a static empty vector, so callers may always check an index against size().
const std::vector<FormWidget>& PdfViewer::pageWidgets(int index) {
    static const std::vector<FormWidget> kNone;
    if (!m_document || index < 0 || index >= pageCount()) return kNone;
    auto it = m_widgets.find(index);
    if (it == m_widgets.end()) {
        std::vector<FormWidget> widgets = m_document->pageFormWidgets(index);
        widgets.erase(std::remove_if(widgets.begin(), widgets.end(),
                                     [](const FormWidget& w) { return !isFocusable(w); }),
                      widgets.end());
        it = m_widgets.emplace(index, std::move(widgets)).first;
    }
    return it->second;
}

QRectF PdfViewer::widgetRect(const WidgetRef& widget) {
    // The rect is the widget's page-space rect mapped through the page geometry and moved by the
    // page's top-left corner in the view. An invalid reference, or an index beyond the cached
    // list, gives an empty rect.
    if (!widget.isValid()) return {};
    const auto& widgets = pageWidgets(widget.page);
    // Casting to size_t turns a negative index into a huge value, so this one test rejects both
    // negative and too-large indices.
    if (size_t(widget.index) >= widgets.size()) return {};
    return pageGeometry(widget.page)
        .toView(widgets[size_t(widget.index)].rect)
        .translated(pageBounds(widget.page).topLeft());
}

PdfViewer::WidgetRef PdfViewer::widgetAt(const QPoint& viewportPoint) {
    // While form editing is off, no point hits a widget, so clicks and cursors fall through to
    // links and text.
    if (!m_allowFormEdit) return {};
    const int page = pageAtViewportPoint(viewportPoint);
    if (page < 0) return {};
    const auto& widgets = pageWidgets(page);
    const PageGeometry geometry = pageGeometry(page);
    // Adding 0.5 tests the centre of the pixel rather than its top-left corner.
    const QPointF inPage = QPointF(viewportPoint - pageBounds(page).topLeft()) + QPointF(0.5, 0.5);
    // The last widget is drawn over the earlier ones.
    for (int i = int(widgets.size()) - 1; i >= 0; --i)
        if (geometry.toView(widgets[size_t(i)].rect).contains(inPage)) return {page, i};
    return {};
}

// The focus walks a page's links, then its widgets (while editing is allowed).
int PdfViewer::focusItemCount(int page) {
    // Focus indices number the links first (0..L-1) and then the widgets (L..L+W-1). With 3 links
    // and 2 widgets, index 4 is widget 1.
    return int(pageLinks(page).size()) + (m_allowFormEdit ? int(pageWidgets(page).size()) : 0);
}

// This uses the same link-then-widget numbering as focusItemCount. The rect comes back in page
// space, unmapped, and an index past both lists gives an empty rect.
QRectF PdfViewer::focusItemRect(int page, int index) {
    const auto& links = pageLinks(page);
    if (size_t(index) < links.size()) return links[size_t(index)].rect;
    const auto& widgets = pageWidgets(page);
    const size_t w = size_t(index) - links.size();
    return w < widgets.size() ? widgets[w].rect : QRectF();
}

PdfViewer::WidgetRef PdfViewer::focusedWidget() {
    // This reverses the focus numbering and returns nothing when the focus is on a link, on no
    // item, or on an index the widget list no longer has.
    if (!m_allowFormEdit || !m_focusedLink.isValid()) return {};
    const int links = int(pageLinks(m_focusedLink.page).size());
    if (m_focusedLink.index < links) return {};
    const int index = m_focusedLink.index - links;
    if (size_t(index) >= pageWidgets(m_focusedLink.page).size()) return {};
    return {m_focusedLink.page, index};
}

void PdfViewer::setFocusedWidget(const WidgetRef& widget) {
    // An invalid reference clears the focus only if a widget held it, so a focused link keeps its
    // focus.
    if (!widget.isValid()) {
        if (focusedWidget().isValid()) setFocusedLink({});
        return;
    }
    setFocusedLink({widget.page, int(pageLinks(widget.page).size()) + widget.index});
}

bool PdfViewer::canEditFocusedWidget() {
    const WidgetRef ref = focusedWidget();
    // Editors are opened only in an unrotated view, for a visible, writable widget of an editor
    // kind, in a document that allows form filling.
    if (!ref.isValid() || !m_document || m_rotation != RotationAngle::Ra0) return false;
    const FormWidget& widget = pageWidgets(ref.page)[size_t(ref.index)];
    return widget.isEditorKind() && !widget.readOnly && widget.visible && m_document->allowsFormFilling();
}

void PdfViewer::activateWidget(const WidgetRef& ref, const QPoint& viewportPoint) {
    if (!ref.isValid() || !m_document) return;
    // Moving to another widget commits the editor that is open on the previous one.
    if (m_editorState.widget != ref) hideFieldEditor(true);
    setFocusedWidget(ref);
    // The widget is copied because fieldChanged clears m_widgets, which would leave a reference
    // into the cache dangling.
    const FormWidget widget = pageWidgets(ref.page)[size_t(ref.index)];
    switch (widget.kind) {
    case FormFieldKind::CheckBox:
    case FormFieldKind::RadioButton:
        // The document toggles the check box or radio button, and the redraw happens only if it
        // reports a change.
        if (!widget.readOnly && m_document->setFieldChecked(widget.field, widget.widget))
            fieldChanged(widget.field);
        break;
    case FormFieldKind::PushButton:
        if (!widget.readOnly) executeOperation(widget.operation);
        break;
    case FormFieldKind::Text:
    case FormFieldKind::ComboBox:
    case FormFieldKind::ListBox:
        if (!isEditingField())
            showFieldEditor(viewportPoint.x() >= 0 ? EditorOpening::Mouse : EditorOpening::Plain);
        break;
    case FormFieldKind::Signature:
        break;
    }
}

bool PdfViewer::showFieldEditor(EditorOpening how, const QString& typed) {
    // The preparing and hiding flags stop re-entry from signals fired while an editor is being
    // built or torn down. An editor already open is never replaced here.
    if (m_editorState.preparing || m_editorState.hiding || isEditingField() || !canEditFocusedWidget())
        return false;
    const WidgetRef ref = focusedWidget();
    m_editorState = {};
    m_editorState.widget = ref;
    // The widget is snapshotted into m_editorState, so clearing the cache later does not disturb
    // the open editor. While preparing is true, the change handlers ignore the signals caused by
    // filling the editor.
    m_editorState.info = pageWidgets(ref.page)[size_t(ref.index)];
    m_editorState.preparing = true;
    const FormWidget& info = m_editorState.info;

    QWidget* editor = nullptr;
    switch (info.kind) {
    case FormFieldKind::Text:
        if (info.multiLine) {
            auto* memo = new QPlainTextEdit(viewport());
            memo->setPlainText(editorText(info.text));
            memo->setVerticalScrollBarPolicy(info.scrollable ? Qt::ScrollBarAsNeeded
                                                             : Qt::ScrollBarAlwaysOff);
            memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            memo->setFrameShape(QFrame::NoFrame);
            connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] {
                if (m_editorState.preparing) return;
                m_editorState.modified = true;
                // MaxLen counts UTF-16 code units; line breaks count as the CR LF they become.
                const int limit = m_editorState.info.maxLength;
                // Suppose the limit is 3 and the user types "ab\nc". fieldText gives "ab\r\nc", of
                // length 5. Keeping the first 3 units gives "ab\r", and the lone CR is chopped, so
                // "ab" remains.
                if (limit > 0 && fieldText(memo->toPlainText()).size() > limit) {
                    QString text = fieldText(memo->toPlainText()).left(limit);
                    if (text.endsWith(QLatin1Char('\r'))) text.chop(1);
                    // The blocker stops setPlainText from running this handler again.
                    const QSignalBlocker block(memo);
                    memo->setPlainText(editorText(text));
                    memo->moveCursor(QTextCursor::End);
                }
                fitFieldEditorFont();
            });
            if (how != EditorOpening::Mouse) memo->selectAll();
            editor = memo;
        } else {
            auto* line = new QLineEdit(viewport());
            line->setText(info.text);
            // A limit of 0 or less means the field sets none, and 32767 is QLineEdit's own
            // default.
            line->setMaxLength(info.maxLength > 0 ? info.maxLength : 32767);
            line->setEchoMode(info.password ? QLineEdit::Password : QLineEdit::Normal);
            line->setAlignment(alignmentOf(info));
            line->setFrame(false);
            // textEdited fires only for the user's edits, not for setText, so this handler needs
            // no preparing check.
            connect(line, &QLineEdit::textEdited, this, [this] {
                m_editorState.modified = true;
                fitFieldEditorFont();
            });
            if (how != EditorOpening::Mouse) line->selectAll();
            editor = line;
        }
        break;
    case FormFieldKind::ComboBox: {
        auto* combo = new QComboBox(viewport());
        // Only a field that takes values of its own can be typed into; any other offers its
        // items alone, and typed letters pick the item they begin.
        combo->setEditable(info.editableText);
        combo->addItems(info.items);
        combo->setInsertPolicy(QComboBox::NoInsert);
        // Only the first selected index is shown, and -1 leaves the combo with no current item.
        combo->setCurrentIndex(info.selected.empty() ? -1 : info.selected.front());
        if (info.editableText) {
            combo->setEditText(info.text);
            connect(combo->lineEdit(), &QLineEdit::textEdited, this,
                    [this] { m_editorState.modified = true; });
        } else {
            // currentIndexChanged also fires for the setCurrentIndex call above, which happens
            // while preparing is still true.
            connect(combo, &QComboBox::currentIndexChanged, this, [this](int) {
                if (!m_editorState.preparing) m_editorState.modified = true;
            });
        }
        connect(combo, &QComboBox::activated, this, [this](int) {
            m_editorState.modified = true;
            // Immediate posting: the chosen item is the field's value at once.
            if (m_editorState.info.commitOnSelectionChange) {
                // The editor is looked up through m_fieldEditor, so a late activation after the
                // editor has closed finds nothing to write.
                auto* box = qobject_cast<QComboBox*>(m_fieldEditor);
                if (box && m_document &&
                    m_document->setFieldText(m_editorState.info.field, box->currentText())) {
                    m_editorState.info.text = box->currentText();
                    // The stored text is updated and modified is cleared, so hideFieldEditor does
                    // not write the same value a second time.
                    m_editorState.modified = false;
                    fieldChanged(m_editorState.info.field);
                }
            }
        });
        // Only an editable combo has a line edit to select in.
        if (how != EditorOpening::Mouse && combo->lineEdit()) combo->lineEdit()->selectAll();
        editor = combo;
        break;
    }
    case FormFieldKind::ListBox: {
        auto* list = new QListWidget(viewport());
        list->addItems(info.items);
        list->setSelectionMode(info.multiSelect ? QAbstractItemView::ExtendedSelection
                                                : QAbstractItemView::SingleSelection);
        // item() gives null for a stale or out-of-range index, so such indices are skipped.
        for (int index : info.selected)
            if (QListWidgetItem* item = list->item(index)) item->setSelected(true);
        if (QListWidgetItem* top = list->item(info.topIndex))
            list->scrollToItem(top, QAbstractItemView::PositionAtTop);
        list->setFrameShape(QFrame::NoFrame);
        connect(list, &QListWidget::itemSelectionChanged, this, [this, list] {
            if (m_editorState.preparing) return;
            m_editorState.modified = true;
            if (m_editorState.info.commitOnSelectionChange && m_document) {
                std::vector<int> selected;
                for (int i = 0; i < list->count(); ++i)
                    if (list->item(i)->isSelected()) selected.push_back(i);
                // The row of the item at the viewport's top-left corner is the first visible row.
                // It is -1 for an empty list, which max(0, …) turns into 0.
                const int top = list->indexAt(QPoint(1, 1)).row();
                if (m_document->setFieldSelection(m_editorState.info.field, std::max(0, top), selected)) {
                    m_editorState.info.selected = selected;
                    m_editorState.modified = false;
                    fieldChanged(m_editorState.info.field);
                }
            }
        });
        editor = list;
        break;
    }
    default:
        break;
    }
    if (!editor) {
        m_editorState = {};
        return false;
    }
    editor->setObjectName(QStringLiteral("fieldEditor"));
    // The editor is not deleted on close; hideFieldEditor alone disposes of it, through
    // deleteLater.
    editor->setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette palette = editor->palette();
    const QColor background = info.backgroundColor.isValid() ? info.backgroundColor : QColor(Qt::white);
    // A field without a text colour writes black (the appearance's default), not white.
    const QColor ink = info.textColor.isValid() ? info.textColor : QColor(Qt::black);
    // These roles cover the backgrounds and the text of all three kinds of editor: line and plain
    // text edits, combo boxes and list widgets.
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
        palette.setColor(role, background);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(role, ink);
    editor->setPalette(palette);
    editor->setAutoFillBackground(true);
    editor->setToolTip(info.hint);
    // The filter on the editor and on its existing children routes their key presses through
    // eventFilter to fieldEditorKey.
    editor->installEventFilter(this);
    for (QWidget* child : editor->findChildren<QWidget*>())
        child->installEventFilter(this);
    m_fieldEditor = editor;
    resetSelection();
    // The editor is placed, which also fits its font, before preparing is cleared and the editor
    // is shown.
    placeFieldEditor();
    m_editorState.preparing = false;
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    if (how == EditorOpening::Key && !typed.isEmpty()) {
        // The typed character replaces the selected text, as if typed into the editor.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, typed);
        // The press goes to the widget that actually has the focus, such as a combo's inner line
        // edit. Because a Key opening selected all the text, the character replaces it.
        QCoreApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : editor,
                                    &press);
    }
    viewport()->update();
    return true;
}

void PdfViewer::hideFieldEditor(bool accept) {
    // The hiding flag stops a nested call, for example from a focus change or from fieldChanged,
    // from committing twice.
    if (!m_fieldEditor || m_editorState.hiding) return;
    m_editorState.hiding = true;
    QWidget* editor = m_fieldEditor;
    const FormWidget& info = m_editorState.info;
    bool changed = false;
    // A value is written only when the editor is accepted and was modified. Each branch then
    // compares it with the value captured when the editor opened, so unchanged values are not
    // written.
    if (accept && m_editorState.modified && m_document) {
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            if (line->text() != info.text) changed = m_document->setFieldText(info.field, line->text());
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
            const QString text = fieldText(memo->toPlainText());
            // Both sides are normalised to CR LF, so a difference only in line-break style is not
            // a change.
            if (text != fieldText(info.text)) changed = m_document->setFieldText(info.field, text);
        } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // A list of items alone never clears the choice: without a current item it keeps it.
            if (combo->currentText() != info.text && (combo->isEditable() || combo->currentIndex() >= 0))
                changed = m_document->setFieldText(info.field, combo->currentText());
        } else if (auto* list = qobject_cast<QListWidget*>(editor)) {
            std::vector<int> selected;
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->isSelected()) selected.push_back(i);
            // The first visible row is read the same way as in the selection handler: 0 when the
            // list is empty.
            const int top = std::max(0, list->indexAt(QPoint(1, 1)).row());
            if (selected != info.selected || top != info.topIndex)
                changed = m_document->setFieldSelection(info.field, top, selected);
        }
    }
    // The field number is copied before the reset on the next lines, since info refers to
    // m_editorState.info.
    const int field = info.field;
    // The focus is checked before the editor is hidden. Only then is the focus returned to the
    // view, so keyboard navigation continues from the field.
    const bool hadFocus = editor->isAncestorOf(QApplication::focusWidget()) || editor->hasFocus();
    m_fieldEditor = nullptr;
    m_editorState = {};
    editor->removeEventFilter(this);
    editor->hide();
    // deleteLater is used rather than delete because this can run inside the editor's own key
    // handling, through eventFilter and fieldEditorKey.
    editor->deleteLater();
    if (hadFocus) setFocus(Qt::OtherFocusReason);
    // fieldChanged runs only after the editor state is cleared, since it empties the widget cache
    // that the state was read from.
    if (changed) fieldChanged(field);
    viewport()->update();
}

void PdfViewer::fieldChanged(int field) {
    // The whole widget cache is dropped, because a new value can change any widget. Only the pages
    // the document lists for this field are queued again for rendering.
    m_widgets.clear();
    std::vector<int> pages = m_document ? m_document->fieldPages(field) : std::vector<int>();
    m_renderQueue.invalidatePages(pages);
    viewport()->update();
    emit pagesRedrawn(QList<int>(pages.begin(), pages.end()));
    emit formFieldChanged();
}

void PdfViewer::formValuesChanged() {
    // The open editor is discarded without writing, and every page is redrawn. Unlike
    // fieldChanged, this does not emit formFieldChanged.
    hideFieldEditor(false);
    m_widgets.clear();
    std::vector<int> pages;
    for (int i = 0; i < pageCount(); ++i)
        pages.push_back(i);
    m_renderQueue.invalidatePages(pages);
    viewport()->update();
    emit pagesRedrawn(QList<int>(pages.begin(), pages.end()));
}

// The editor sits on the widget shrunk by its border, clipped to the view and kept out from
// under the find panel.
void PdfViewer::placeFieldEditor() {
    placeNotePopup(); // laid over the page as the editor is
    if (!m_fieldEditor) return;
    const WidgetRef ref = m_editorState.widget;
    const FormWidget& info = m_editorState.info;
    const double border = info.borderWidth;
    // With a border of 1, a 100 × 20 rect becomes 98 × 18. A border that leaves no area falls back
    // to the full rect.
    QRectF inner = info.rect.adjusted(border, border, -border, -border);
    if (inner.width() <= 0 || inner.height() <= 0) inner = info.rect;
    QRect bounds =
        pageGeometry(ref.page).toView(inner).translated(pageBounds(ref.page).topLeft()).toAlignedRect();
    // The font is fitted first, so the metrics below use the editor's current font.
    fitFieldEditorFont();
    if (info.kind == FormFieldKind::Text && !info.multiLine)
        bounds.setWidth(bounds.width() + QFontMetrics(m_fieldEditor->font()).maxWidth());
    m_fieldEditor->setGeometry(bounds);
    // The mask is in editor coordinates: the part of the editor inside the viewport, less any part
    // under a visible find panel.
    QRegion visible = QRegion(viewport()->rect().intersected(bounds)).translated(-bounds.topLeft());
    if (m_findPanel && m_findPanel->isVisible()) {
        const QRect panel(viewport()->mapFromGlobal(m_findPanel->mapToGlobal(QPoint(0, 0))),
                          m_findPanel->size());
        visible -= QRegion(panel.translated(-bounds.topLeft()));
    }
    if (visible.isEmpty()) m_fieldEditor->clearMask();
    // When the whole editor is visible, no mask is needed.
    if (visible == QRegion(QRect(QPoint(0, 0), bounds.size())))
        m_fieldEditor->clearMask();
    else
        m_fieldEditor->setMask(visible);
}

// A field's own font size scaled to the view; automatic sizes fitted to the editor and its text,
// between 4 and 148 times the zoom scale (12 for several lines). A list box of automatic size
// shows its rows at the 12 points its picture on the page is drawn with, not at a size fitted to
// the whole box (that would leave room for one row).
void PdfViewer::fitFieldEditorFont() {
    if (!m_fieldEditor) return;
    const FormWidget& info = m_editorState.info;
    // unitPixels converts points to view pixels. At 100 % zoom it is 96 / 72 ≈ 1.333.
    const double zoom = m_zoomFactor / 100.0;
    const double unitPixels = zoom * kScreenDpi / 72.0;
    QFont font(info.fontFamily.isEmpty() ? QStringLiteral("Helvetica") : info.fontFamily);
    font.setBold(info.bold);
    font.setItalic(info.italic);
    const QRectF inner =
        info.rect.adjusted(info.borderWidth, info.borderWidth, -info.borderWidth, -info.borderWidth);
    double pixels;
    if (info.fontSize > 0) {
        pixels = std::round(info.fontSize * unitPixels);
    } else if (info.kind == FormFieldKind::ListBox) {
        // At 100 % zoom the rows are drawn at round(12 × 1.333) = 16 px, with 4 × zoom as the
        // floor.
        pixels = std::max(4 * zoom, std::round(kAutomaticListFontSize * unitPixels));
    } else {
        const double minimum = 4 * zoom;
        const double maximum = (info.multiLine ? 12 : 148) * zoom;
        const double height = std::max(1.0, inner.height() * unitPixels);
        // At 100 % zoom, an inner height of 18 points is 24 px, so the first guess is 24 × 0.7 =
        // 16.8 px, within the bounds 4 and 148.
        pixels = std::clamp(height * 0.7, minimum, maximum);
        QString text;
        // Only a line edit's shown text is measured. Combo boxes and multi-line fields keep the
        // size fitted to the height.
        if (auto* line = qobject_cast<QLineEdit*>(m_fieldEditor)) text = line->displayText();
        if (!text.isEmpty() && !info.multiLine) {
            const double width = std::max(1.0, inner.width() * unitPixels - 4);
            font.setPixelSize(std::max(1, int(std::lround(pixels))));
            const double measured = QFontMetricsF(font).horizontalAdvance(text);
            // Suppose the inner width is 98 points, which is 130.67 − 4 = 126.67 px, and the text
            // measures 200 px. The size then shrinks to 16.8 × 126.67 / 200 ≈ 10.6, which rounds
            // to 11 px.
            if (measured > width) pixels = std::max(minimum, pixels * width / measured);
        }
    }
    // The pixel size is kept between 1 and 10000 whatever the zoom.
    font.setPixelSize(std::clamp(int(std::lround(pixels)), 1, 10000));
    m_fieldEditor->setFont(font);
}

bool PdfViewer::updateWidgetCursor(const QPoint& viewportPoint) {
    // It returns false when no widget is under the point, so the caller can pick another cursor.
    // Text and combo fields show an I-beam only in an unrotated view, where they can be edited.
    const WidgetRef ref = widgetAt(viewportPoint);
    if (!ref.isValid()) return false;
    const FormWidget& widget = pageWidgets(ref.page)[size_t(ref.index)];
    const bool rotated = m_rotation != RotationAngle::Ra0;
    switch (widget.kind) {
    case FormFieldKind::Text:
    case FormFieldKind::ComboBox:
        viewport()->setCursor(rotated ? Qt::ArrowCursor : Qt::IBeamCursor);
        break;
    case FormFieldKind::ListBox:
        viewport()->setCursor(Qt::ArrowCursor);
        break;
    default:
        viewport()->setCursor(Qt::PointingHandCursor);
        break;
    }
    return true;
}

// Keys of the view for a focused widget while no editor is open: Enter and Space activate it, a
// typed character opens its editor with that character.
bool PdfViewer::formKey(QKeyEvent* event) {
    const WidgetRef ref = focusedWidget();
    // It returns true only when the key was used. While an editor is open, or when the focus is on
    // a link, the key falls through.
    if (!ref.isValid() || isEditingField()) return false;
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        activateWidget(ref);
        return true;
    }
    const QString text = event->text();
    // A printable character typed without Ctrl or Alt opens only a text field's editor. If
    // showFieldEditor refuses, for instance for a read-only field, the key falls through.
    if (!text.isEmpty() && text.at(0).isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        pageWidgets(ref.page)[size_t(ref.index)].kind == FormFieldKind::Text)
        return showFieldEditor(EditorOpening::Key, text);
    return false;
}

// Keys in the editor: Tab and Shift+Tab store the value and move on to the next field (opening
// its editor), Enter stores it (a new line in a multi-line field), Esc drops it; the scrolling
// keys also reach the view.
bool PdfViewer::fieldEditorKey(QKeyEvent* event) {
    const int key = event->key();
    // Only a QPlainTextEdit editor counts as multi-line. In it, plain Enter falls to the default
    // case and reaches the editor as a new line, while Ctrl+Enter commits.
    const bool multiLine = qobject_cast<QPlainTextEdit*>(m_fieldEditor) != nullptr;
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        const bool forward = key == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
        // The value is committed and the focus is returned to the view before moving on, so
        // focusNextLink starts from the field just left.
        hideFieldEditor(true);
        setFocus(Qt::TabFocusReason);
        focusNextLink(forward);
        if (!isEditingField() && canEditFocusedWidget()) showFieldEditor(EditorOpening::Key);
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        !(multiLine && !(event->modifiers() & Qt::ControlModifier))) {
        // An open combo list takes Enter for its choice first.
        if (auto* combo = qobject_cast<QComboBox*>(m_fieldEditor); combo && combo->view()->isVisible())
            return false;
        hideFieldEditor(true);
        return true;
    }
    if (key == Qt::Key_Escape) {
        if (auto* combo = qobject_cast<QComboBox*>(m_fieldEditor); combo && combo->view()->isVisible())
            return false;
        hideFieldEditor(false);
        return true;
    }
    bool toView = false;
    auto* line = qobject_cast<QLineEdit*>(m_fieldEditor);
    // Every editor other than a line edit counts as empty.
    const bool empty = line ? line->text().isEmpty() || m_editorState.info.text.isEmpty() : true;
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        toView = true;
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        toView = !multiLine && !qobject_cast<QComboBox*>(m_fieldEditor) &&
                 !qobject_cast<QListWidget*>(m_fieldEditor);
        break;
    case Qt::Key_Home:
    case Qt::Key_Left:
        // Home and Left scroll the view when the line is empty, when its stored value was empty,
        // or when the caret sits at the start with no selection. Otherwise they move the caret.
        toView = line && (empty || (!line->hasSelectedText() && line->cursorPosition() == 0));
        break;
    case Qt::Key_End:
    case Qt::Key_Right:
        toView = line && (empty || line->cursorPosition() == line->text().size());
        break;
    default:
        return false;
    }
    if (toView) {
        // A copy of the key goes to the view's own handler. Because the function still returns
        // false, the editor also receives the key. The editor is then placed again to follow any
        // scrolling.
        QKeyEvent copy(event->type(), key, event->modifiers(), event->text());
        keyPressEvent(&copy);
        placeFieldEditor();
    }
    return false;
}

bool PdfViewer::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses aimed at the editor or one of its descendants are diverted. Every other
    // event goes to the base class.
    if (m_fieldEditor && event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        (watched == m_fieldEditor || m_fieldEditor->isAncestorOf(static_cast<QWidget*>(watched))))
        return fieldEditorKey(static_cast<QKeyEvent*>(event));
    return QAbstractScrollArea::eventFilter(watched, event);
}

} // namespace viewer
