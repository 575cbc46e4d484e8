// Annotations that carry text for the reader: the notes a page offers, their hint while the mouse
// rests on them, and the popup a click opens (where the annotation's popup rectangle lies, or
// beside the annotation), closed by Esc, its button or the next press.
#include "EngineWindowSupport.h"

#include "tests/pdf/base/PdfTestFileBuilder.h"

#include <QHelpEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <fstream>

using namespace guitest;

namespace {

// A 400 x 400 page: a note with a popup, a highlight and a square with contents, a square and a
// hidden note without anything to show, and a file attachment (whose click opens its file).
std::string notesFile() {
    pdftest::PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] "
                "/Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R] >>");
    b.object(
        4,
        "<< /Type /Annot /Subtype /Text /Rect [20 360 40 380] /Contents <FEFF8BF768C067E5005B7B2C00338282> "
        "/T (Wang) /M (D:20240131120000) /Popup 5 0 R /C [1 1 0] >>");
    b.object(5, "<< /Type /Annot /Subtype /Popup /Rect [200 250 380 350] /Parent 4 0 R >>");
    b.object(6, "<< /Type /Annot /Subtype /Highlight /Rect [20 300 120 320] "
                "/QuadPoints [20 320 120 320 20 300 120 300] /C [1 1 0] /Contents (Check <this>\\rand this) "
                "/T (Li) /CreationDate (D:20230102030405) >>");
    b.object(7,
             "<< /Type /Annot /Subtype /Square /Rect [20 200 120 260] /C [1 0 0] /Contents (Square note) >>");
    b.object(8, "<< /Type /Annot /Subtype /Square /Rect [20 100 120 160] /C [0 0 1] >>");
    b.object(9, "<< /Type /Annot /Subtype /Text /Rect [300 20 320 40] /F 2 /Contents (hidden) >>");
    b.object(10, "<< /Type /Annot /Subtype /FileAttachment /Rect [340 20 360 40] /Contents (a file) "
                 "/FS << /Type /Filespec /F (a.txt) >> >>");
    b.xrefTable("/Root 1 0 R /Size 11");
    return b.data();
}

struct NotesFixture : EngineWindowFixture {
    QTemporaryDir dir;
    viewer::PdfViewer* view = nullptr;

    void SetUp() override {
        openWindow(QSize(1000, 900));
        view = viewer();
        const QString path = dir.filePath(QStringLiteral("notes.pdf"));
        std::ofstream(path.toStdString(), std::ios::binary) << notesFile();
        view->loadFromFile(path);
        ASSERT_TRUE(view->isDocumentLoaded());
        ASSERT_EQ(view->pageNotes(0).size(), 3u);
    }
    // The viewport point of a point in page 1's user space.
    QPoint at(double x, double y) {
        return (view->pageGeometry(0).toView(QPointF(x, y)) + view->pageBounds(0).topLeft()).toPoint();
    }
    QRect viewRect(const QRectF& user) {
        return view->pageGeometry(0).toView(user).translated(view->pageBounds(0).topLeft()).toAlignedRect();
    }
    template <class T> QString text(const char* name) {
        T* w = view->notePopup() ? view->notePopup()->findChild<T*>(QString::fromUtf8(name)) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        if constexpr (std::is_same_v<T, QPlainTextEdit>)
            return w ? w->toPlainText() : QString();
        else
            return w ? w->text() : QString();
    }
};

} // namespace

TEST_F(NotesFixture, NotesCarryContentsAuthorDateAndPopup) {
    const auto& notes = view->pageNotes(0);
    EXPECT_EQ(notes[0].contents, QStringLiteral("请检查[第3节"));
    EXPECT_EQ(notes[0].author, QStringLiteral("Wang"));
    EXPECT_EQ(notes[0].modified, QDateTime(QDate(2024, 1, 31), QTime(12, 0)));
    EXPECT_EQ(notes[0].popupRect, QRectF(200, 250, 180, 100));
    EXPECT_EQ(notes[1].contents, QStringLiteral("Check <this>\rand this"));
    EXPECT_EQ(notes[1].modified, QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5))); // its creation date
    EXPECT_TRUE(notes[1].popupRect.isEmpty());
    EXPECT_EQ(notes[2].contents, QStringLiteral("Square note"));
    EXPECT_EQ(notes[2].color, QColor(Qt::red));
}

TEST_F(NotesFixture, TheHintShowsAuthorDateAndEscapedContents) {
    struct Case {
        const char* name;
        QPointF where; // user space
        QStringList shown;
    } cases[] = {
        {"note", {30, 370}, {"<b>Wang</b>", "2024-01-31 12:00", "请检查[第3节"}},
        {"highlight", {60, 310}, {"<b>Li</b>", "2023-01-02 03:04", "Check &lt;this&gt;<br>and this"}},
        {"square", {70, 230}, {"Square note"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QToolTip::hideText();
        const QPoint point = at(c.where.x(), c.where.y());
        QHelpEvent help(QEvent::ToolTip, point, view->viewport()->mapToGlobal(point));
        QApplication::sendEvent(view->viewport(), &help);
        ASSERT_TRUE(QToolTip::isVisible());
        for (const QString& part : c.shown)
            EXPECT_TRUE(QToolTip::text().contains(part)) << QToolTip::text().toStdString();
    }
    // No hint comes up over a square without contents, a hidden note or a file attachment.
    for (QPointF where : {QPointF(70, 130), QPointF(310, 30), QPointF(350, 30)}) {
        const QPoint point = at(where.x(), where.y());
        QToolTip::showText(view->viewport()->mapToGlobal(point), QStringLiteral("before"), view->viewport());
        QHelpEvent help(QEvent::ToolTip, point, view->viewport()->mapToGlobal(point));
        QApplication::sendEvent(view->viewport(), &help);
        EXPECT_EQ(QToolTip::text(), QStringLiteral("before"));
    }
}

TEST_F(NotesFixture, AClickOpensThePopupWhereTheAnnotationPlacesIt) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(30, 370));
    ASSERT_NE(view->notePopup(), nullptr);
    EXPECT_TRUE(view->notePopup()->isVisible());
    EXPECT_EQ(text<QLabel>("noteAuthor"), QStringLiteral("Wang"));
    EXPECT_EQ(text<QLabel>("noteDate"), QStringLiteral("2024-01-31 12:00"));
    EXPECT_EQ(text<QPlainTextEdit>("noteContents"), QStringLiteral("请检查[第3节"));
    // Its popup annotation's rectangle, 180 x 100 units (240 x 133 pixels at 100 %).
    const QRect popupPlace = viewRect(QRectF(200, 250, 180, 100));
    EXPECT_NEAR(view->notePopup()->geometry().left(), popupPlace.left(), 1);
    EXPECT_NEAR(view->notePopup()->geometry().top(), popupPlace.top(), 1);
    EXPECT_NEAR(view->notePopup()->width(), popupPlace.width(), 1);
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(view->notePopup(), nullptr);

    // A highlight without a popup annotation: beside it, with its lines as written.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(60, 310));
    ASSERT_NE(view->notePopup(), nullptr);
    EXPECT_EQ(text<QPlainTextEdit>("noteContents"), QStringLiteral("Check <this>\nand this"));
    EXPECT_GE(view->notePopup()->geometry().left(), viewRect(QRectF(20, 300, 100, 20)).right());
    // Its close button closes it.
    auto* close = view->notePopup()->findChild<QToolButton*>(QStringLiteral("noteClose"));
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_EQ(view->notePopup(), nullptr);

    // The next press on the page closes an open popup; a square without contents opens none.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(70, 230));
    ASSERT_NE(view->notePopup(), nullptr);
    EXPECT_EQ(text<QPlainTextEdit>("noteContents"), QStringLiteral("Square note"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(70, 130));
    EXPECT_EQ(view->notePopup(), nullptr);
    // A popup keeps its place on the page while the view scrolls.
    view->setZoomFactor(300);
    view->verticalScrollBar()->setValue(0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(30, 370));
    ASSERT_NE(view->notePopup(), nullptr);
    const QPoint before = view->notePopup()->pos();
    ASSERT_GT(view->verticalScrollBar()->maximum(), 40);
    view->verticalScrollBar()->setValue(40);
    EXPECT_EQ(view->notePopup()->pos(), before - QPoint(0, 40));
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(view->notePopup(), nullptr);
    view->setZoomFactor(100);

    // A drag that starts on a note selects; it opens nothing.
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(30, 310));
    QTest::mouseMove(view->viewport(), at(110, 305));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(110, 305));
    EXPECT_EQ(view->notePopup(), nullptr);
}
