// Annotations that carry text for the reader (notes, highlights, shapes with contents): their
// text as a hint while the mouse rests on them, and in a popup laid over the page on a click,
// where the annotation's own popup rectangle places it.
#include "viewer/pageview/PdfViewer.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace viewer {

namespace {

// The default size is used when a note has no popup rectangle. The minimum only enlarges a popup
// rectangle that is too small.
constexpr QSize kDefaultPopupSize(260, 150);
constexpr QSize kMinimumPopupSize(160, 90);

// Gives an empty string for an invalid date, so callers can leave the date out.
QString dateText(const QDateTime& date) {
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

// A quarter of the colour over white.
QColor pale(const QColor& color) {
    const QColor rgb = color.toRgb();
    // Each channel moves three quarters of the way to 255. For example, pure red (255,0,0) becomes
    // (255,191,191), because (0+765)/4 is 191.
    auto mix = [](int c) { return (c + 3 * 255) / 4; };
    return QColor(mix(rgb.red()), mix(rgb.green()), mix(rgb.blue()));
}

QString plainText(QString text) {
    // CRLF is replaced before lone CR, so "a\r\nb" becomes "a\nb" rather than "a\n\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace

// Notes are read once per page and cached until m_notes is cleared. With no document, or with an
// index outside the document, a shared static empty list is returned.
const std::vector<PageNote>& PdfViewer::pageNotes(int index) {
    static const std::vector<PageNote> kNone;
    if (!m_document || index < 0 || index >= pageCount()) return kNone;
    auto it = m_notes.find(index);
    if (it == m_notes.end()) it = m_notes.emplace(index, m_document->pageNotes(index)).first;
    return it->second;
}

PdfViewer::LinkRef PdfViewer::noteAt(const QPoint& viewportPoint) {
    const int page = pageAtViewportPoint(viewportPoint);
    if (page < 0) return {};
    const auto& notes = pageNotes(page);
    if (notes.empty()) return {};
    const PageGeometry geometry = pageGeometry(page);
    // The half pixel moves the test to the pixel's centre. Scanning backwards makes the topmost
    // note win where notes overlap.
    const QPointF inPage = QPointF(viewportPoint - pageBounds(page).topLeft()) + QPointF(0.5, 0.5);
    // The last annotation is drawn over the earlier ones.
    for (int i = int(notes.size()) - 1; i >= 0; --i)
        if (geometry.toView(notes[size_t(i)].rect).contains(inPage)) return {page, i};
    return {};
}

// For example, with no author and no date the result is just "<qt>body</qt>". With both present,
// the bold author and the date are separated by two non-breaking spaces, then a line break comes
// before the body.
QString PdfViewer::noteHint(const PageNote& note) {
    // Everything comes from the document: escaped, never taken as markup.
    QString head = note.author.toHtmlEscaped();
    if (!head.isEmpty()) head = QStringLiteral("<b>") + head + QStringLiteral("</b>");
    const QString date = dateText(note.modified);
    if (!date.isEmpty()) head += (head.isEmpty() ? QString() : QStringLiteral("&nbsp;&nbsp;")) + date;
    QString body =
        plainText(note.contents).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<qt>") + (head.isEmpty() ? QString() : head + QStringLiteral("<br>")) + body +
           QStringLiteral("</qt>");
}

QWidget* PdfViewer::notePopup() const {
    return m_notePopup;
}

void PdfViewer::showNotePopup(const LinkRef& ref) {
    // Only one popup exists at a time, because any earlier one is closed first. An index beyond
    // the page's notes opens nothing.
    closeNotePopup();
    if (!ref.isValid() || size_t(ref.index) >= pageNotes(ref.page).size()) return;
    const PageNote& note = pageNotes(ref.page)[size_t(ref.index)];
    auto* popup = new QFrame(viewport());
    popup->setObjectName(QStringLiteral("notePopup"));
    popup->setFrameShape(QFrame::Box);
    popup->setAutoFillBackground(true);
    // The note's own colour, pale, under dark text: readable in every skin.
    const QColor tint = note.color.isValid() ? note.color : QColor(255, 230, 100);
    QPalette palette = popup->palette();
    palette.setColor(QPalette::Window, pale(tint));
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Base, QColor(255, 255, 245));
    palette.setColor(QPalette::Text, Qt::black);
    // Buttons take the window colour so the close button blends into the frame.
    palette.setColor(QPalette::Button, palette.color(QPalette::Window));
    palette.setColor(QPalette::ButtonText, Qt::black);
    popup->setPalette(palette);

    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(2);
    auto* head = new QHBoxLayout;
    auto* author = new QLabel(note.author, popup);
    author->setObjectName(QStringLiteral("noteAuthor"));
    // Plain text format keeps the author's text from being read as markup.
    author->setTextFormat(Qt::PlainText);
    QFont bold = author->font();
    bold.setBold(true);
    author->setFont(bold);
    auto* date = new QLabel(dateText(note.modified), popup);
    date->setObjectName(QStringLiteral("noteDate"));
    auto* close = new QToolButton(popup);
    close->setObjectName(QStringLiteral("noteClose"));
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("关闭"));
    close->setAutoRaise(true);
    // Closing goes through closeNotePopup so m_popupNote and m_notePopup are reset as well.
    connect(close, &QToolButton::clicked, this, [this] { closeNotePopup(); });
    head->addWidget(author);
    head->addSpacing(8);
    head->addWidget(date);
    head->addStretch();
    head->addWidget(close);
    layout->addLayout(head);
    auto* contents = new QPlainTextEdit(popup);
    contents->setObjectName(QStringLiteral("noteContents"));
    contents->setPlainText(plainText(note.contents));
    contents->setReadOnly(true);
    contents->setFrameShape(QFrame::NoFrame);
    layout->addWidget(contents);

    // Both fields are set before placeNotePopup, which reads them.
    m_notePopup = popup;
    m_popupNote = ref;
    placeNotePopup();
    popup->show();
    popup->raise();
}

void PdfViewer::closeNotePopup() {
    m_popupNote = {};
    // deleteLater is used because this can run from the popup's own close button click. The
    // pointer is cleared first, so a second call does nothing.
    if (QWidget* popup = m_notePopup) {
        m_notePopup = nullptr;
        popup->hide();
        popup->deleteLater();
    }
}

// The popup stands where the annotation's popup rectangle lies on the page, else beside the
// annotation; it is kept inside the view.
void PdfViewer::placeNotePopup() {
    if (!m_notePopup) return;
    const LinkRef ref = m_popupNote;
    // If the note can no longer be found, for example after the cache was cleared, the popup
    // closes instead of being placed.
    if (!ref.isValid() || size_t(ref.index) >= pageNotes(ref.page).size()) {
        closeNotePopup();
        return;
    }
    const PageNote& note = pageNotes(ref.page)[size_t(ref.index)];
    const PageGeometry geometry = pageGeometry(ref.page);
    const QPointF origin = pageBounds(ref.page).topLeft();
    QRect place;
    if (!note.popupRect.isEmpty()) {
        place = geometry.toView(note.popupRect).translated(origin).toAlignedRect();
        // The popup rectangle is mapped like the annotation and grown to at least 160 by 90.
        place.setSize(place.size().expandedTo(kMinimumPopupSize));
    } else {
        const QRect annotation = geometry.toView(note.rect).translated(origin).toAlignedRect();
        // Without a popup rectangle, the popup starts 8 pixels right of the annotation's top-right
        // corner.
        place = QRect(annotation.topRight() + QPoint(8, 0), kDefaultPopupSize);
    }
    const QRect area = viewport()->rect();
    // Shrinking comes first so that each clamp's upper bound is never below its lower bound. For
    // example, with a 400 wide view and a 260 wide popup at left 300, the clamp is to at most
    // 399+1-260 = 140.
    place.setWidth(std::min(place.width(), area.width()));
    place.setHeight(std::min(place.height(), area.height()));
    place.moveLeft(std::clamp(place.left(), area.left(), area.right() + 1 - place.width()));
    place.moveTop(std::clamp(place.top(), area.top(), area.bottom() + 1 - place.height()));
    m_notePopup->setGeometry(place);
}

void PdfViewer::notePressed(const QPoint& viewportPoint) {
    // Any press closes an open popup and records the note under the press, if there is one.
    closeNotePopup();
    m_pressedNote = noteAt(viewportPoint);
}

// The popup opens only when the release lands on the same note as the press and the pointer moved
// less than the platform drag distance from m_pressPosition.
void PdfViewer::noteReleased(const QPoint& viewportPoint) {
    const LinkRef pressed = m_pressedNote;
    m_pressedNote = {};
    // A click, not a drag that selects: the note under the mouse opens.
    if (pressed.isValid() && noteAt(viewportPoint) == pressed &&
        (viewportPoint - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        showNotePopup(pressed);
}

bool PdfViewer::noteKey(QKeyEvent* event) {
    // Escape is consumed only while a popup is open, and every other key is left to the caller.
    if (event->key() != Qt::Key_Escape || !m_notePopup) return false;
    closeNotePopup();
    return true;
}

} // namespace viewer
