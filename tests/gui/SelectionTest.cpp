// Selecting in the page view over the engine: click counts, dragging across pages, the keyboard
// caret with Shift, select all, images, and copying with and without the document's permission.
#include "../pdf/base/PdfTestFileBuilder.h"

#include "viewer/engine/EngineDocumentSource.h"
#include "viewer/pageview/PdfViewer.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Page 1: "Hello world" on the baseline 200 and "second line here" on 170; page 2: "next page
// text"; page 3: a 2 x 2 picture drawn over 100..200 x 100..200 and no text. Helvetica 20.
std::string writeFixture(const QTemporaryDir& dir) {
    pdftest::PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 400 300] "
                "/Resources << /Font << /F1 9 0 R >> /XObject << /Im1 10 0 R >> >> >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
    b.object(4, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>");
    b.object(5, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>");
    b.stream(6, "BT /F1 20 Tf 50 200 Td (Hello world) Tj 0 -30 Td (second line here) Tj ET");
    b.stream(7, "BT /F1 20 Tf 50 200 Td (next page text) Tj ET");
    b.stream(8, "q 100 0 0 100 100 100 cm /Im1 Do Q");
    b.object(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.stream(10, std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12),
             "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8");
    b.xrefTable("/Root 1 0 R");
    std::string path = dir.filePath("select.pdf").toStdString();
    std::ofstream(path, std::ios::binary) << b.data();
    return path;
}

struct SelectionFixture : ::testing::Test {
    QTemporaryDir dir;
    viewer::PdfViewer view;
    quint64 time = 100000;
    void SetUp() override {
        view.setDocumentSourceFactory([] { return viewer::createEngineDocumentSource(); });
        view.resize(700, 1200);
        view.show();
        view.loadFromFile(QString::fromStdString(writeFixture(dir)));
        ASSERT_TRUE(view.isDocumentLoaded());
        view.setFocus();
        QApplication::clipboard()->clear();
    }
    // A point of a page's user space in the viewport.
    QPoint at(int page, double x, double y) {
        const QPointF p = view.pageGeometry(page).toView(QPointF(x, y));
        return (p + QPointF(view.pageBounds(page).topLeft())).toPoint();
    }
    void send(QEvent::Type type, QPoint pos, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent event(type, pos, view.viewport()->mapToGlobal(pos), button, buttons, mods);
        event.setTimestamp(time);
        QApplication::sendEvent(view.viewport(), &event);
    }
    // count quick clicks at one place.
    void clicks(QPoint pos, int count) {
        for (int i = 0; i < count; ++i) {
            send(QEvent::MouseButtonPress, pos, Qt::LeftButton);
            time += 10;
            send(QEvent::MouseButtonRelease, pos, Qt::NoButton);
            time += 50;
        }
        time += 5000; // the next click starts a new count
    }
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
        time += 10;
        send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, mods, Qt::NoButton);
        send(QEvent::MouseMove, to, Qt::LeftButton, mods, Qt::NoButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton, mods);
        time += 5000;
    }
    QString text() { return view.selectedText().trimmed(); }
};

} // namespace

TEST_F(SelectionFixture, EachClickCountSelectsItsUnit) {
    const QPoint world = at(0, 120, 205);
    struct Case {
        int clicks;
        const char* expected;
    } cases[] = {
        {2, "world"},
        {3, "Hello world"},
        {4, "Hello world\nsecond line here"},
    };
    for (const Case& c : cases) {
        clicks(world, c.clicks);
        EXPECT_EQ(text(), QString::fromUtf8(c.expected)) << c.clicks << " clicks";
    }
    // One click places the caret and removes the selection.
    clicks(world, 1);
    EXPECT_FALSE(view.hasSelection());
    EXPECT_TRUE(view.caretPosition().isValid());
}

// Quick clicks as window systems report them: X11 sends a double-click event in place of the
// second (and fourth) press; other sources send it after that click's press.
TEST_F(SelectionFixture, QuickClicksCountTheDoubleClickEventsOfTheWindowSystem) {
    const QPoint world = at(0, 120, 205);
    auto quickClicks = [&](int count, bool pressBeforeDoubleClick) {
        for (int i = 0; i < count; ++i) {
            const bool doubleClick = i % 2 == 1;
            if (!doubleClick || pressBeforeDoubleClick) send(QEvent::MouseButtonPress, world, Qt::LeftButton);
            if (doubleClick) send(QEvent::MouseButtonDblClick, world, Qt::LeftButton);
            time += 10;
            send(QEvent::MouseButtonRelease, world, Qt::NoButton);
            time += 50;
        }
        time += 5000;
    };
    const struct {
        const char* name;
        bool pressBeforeDoubleClick;
        int clicks;
        const char* expected;
    } cases[] = {
        {"X11 double click", false, 2, "world"},
        {"X11 triple click", false, 3, "Hello world"},
        {"X11 quadruple click", false, 4, "Hello world\nsecond line here"},
        {"press and double click, double", true, 2, "world"},
        {"press and double click, triple", true, 3, "Hello world"},
        {"press and double click, quadruple", true, 4, "Hello world\nsecond line here"},
    };
    for (const auto& c : cases) {
        view.clearSelection();
        quickClicks(c.clicks, c.pressBeforeDoubleClick);
        EXPECT_EQ(view.lastClickCount(), c.clicks) << c.name;
        EXPECT_EQ(text(), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST_F(SelectionFixture, DraggingSelectsFromPressToPointerInEitherDirectionAndAcrossPages) {
    // From inside "Hello" (between "He" and "llo") to inside "line".
    drag(at(0, 76.5, 205), at(0, 160, 175));
    const QString forward = text();
    EXPECT_TRUE(forward.startsWith(QStringLiteral("llo world"))) << forward.toStdString();
    EXPECT_TRUE(forward.contains(QStringLiteral("second li"))) << forward.toStdString();
    drag(at(0, 160, 175), at(0, 76.5, 205));
    EXPECT_EQ(text(), forward);

    // From the second line of page 1 to the middle of page 2: the rest of page 1, the start of 2.
    drag(at(0, 50, 175), at(1, 105, 205));
    EXPECT_EQ(view.selectedTextRanges().size(), 2u);
    const QString across = text();
    EXPECT_TRUE(across.startsWith(QStringLiteral("second line here"))) << across.toStdString();
    EXPECT_TRUE(across.endsWith(QStringLiteral("\nnext p"))) << across.toStdString(); // x 105: before "a"
    EXPECT_FALSE(across.contains(QStringLiteral("Hello")));

    // Dragging beyond the last page selects up to the end of the pages' text: no crash.
    drag(at(1, 50, 205), QPoint(view.viewport()->width() / 2, view.viewport()->height() - 2));
    EXPECT_TRUE(text().startsWith(QStringLiteral("next page text")))
        << text().toStdString() << " ranges " << view.selectedTextRanges().size() << " caret "
        << view.caretPosition().pageIndex;
}

TEST_F(SelectionFixture, ShiftArrowsExtendFromTheCaret) {
    clicks(at(0, 50.5, 205), 1); // before "Hello"
    ASSERT_TRUE(view.caretPosition().isValid());
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(text(), QStringLiteral("H"));
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("Hello"));
    QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(text(), QStringLiteral("Hello world"));
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_TRUE(text().startsWith(QStringLiteral("Hello world\nsecond"))) << text().toStdString();
    // Right without Shift: the caret goes to the selection's end, the selection goes.
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_FALSE(view.hasSelection());
    QTest::keyClick(&view, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_FALSE(text().isEmpty());
    EXPECT_TRUE(QStringLiteral("second line here").startsWith(text())) << text().toStdString();
}

TEST_F(SelectionFixture, SelectAllAndCopyPutTheTextOnTheClipboard) {
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectedTextRanges().size(), 3u);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains(QStringLiteral("Hello world"))) << copied.toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral("next page text"))) << copied.toStdString();
}

TEST_F(SelectionFixture, AClickOnAnImageSelectsItAndADragSelectsARegion) {
    view.setCurrentPageIndex(2);
    clicks(at(2, 150, 150), 1);
    ASSERT_TRUE(view.selectedImage().isValid());
    EXPECT_EQ(view.selectedImage().bounds.toRect(), QRect(100, 100, 100, 100));
    ASSERT_TRUE(view.copySelection());
    const QImage copied = QApplication::clipboard()->image();
    // 100 units at 144 dpi: 200 pixels.
    EXPECT_NEAR(copied.width(), 200, 3);
    EXPECT_NEAR(copied.height(), 200, 3);

    drag(at(2, 120, 180), at(2, 160, 130));
    ASSERT_TRUE(view.selectedImage().isValid());
    const QRectF region = view.selectedImage().bounds;
    EXPECT_NEAR(region.left(), 120, 2);
    EXPECT_NEAR(region.width(), 40, 2);
    EXPECT_NEAR(region.height(), 50, 2);

    // A click beside the image and the text clears the selection.
    clicks(at(2, 300, 250), 1);
    EXPECT_FALSE(view.hasSelection());
}

TEST_F(SelectionFixture, ARectangleDraggedOutSelectsTheTextOrTheImageInside) {
    // While the drag goes on, the rectangle is drawn; afterwards it is gone.
    const QPoint from = at(0, 40, 230); // above and left of the text: no text, no image
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, at(0, 108, 160), Qt::LeftButton, Qt::NoModifier, Qt::NoButton);
    EXPECT_EQ(view.selectionBand(), QRect(from, at(0, 108, 160)).normalized());
    send(QEvent::MouseButtonRelease, at(0, 108, 160), Qt::NoButton);
    time += 5000;
    EXPECT_TRUE(view.selectionBand().isEmpty());

    struct Case {
        const char* name;
        QPoint from, to;
        Qt::KeyboardModifiers mods;
        const char* expected;
    } cases[] = {
        // Through "w" of "world" and "d" of "second": each line's part inside.
        {"two lines' starts", from, at(0, 108, 160), Qt::NoModifier, "Hello w\nsecond"},
        {"with Alt from on the text", at(0, 62, 205), at(0, 68, 165), Qt::AltModifier, "He\ne"},
        {"across two pages", at(0, 250, 180), at(1, 30, 190), Qt::NoModifier,
         "second line here\nnext page text"},
    };
    for (const Case& c : cases) {
        drag(c.from, c.to, c.mods);
        EXPECT_EQ(text(), QString::fromUtf8(c.expected)) << c.name;
        ASSERT_FALSE(view.selectedTextRanges().empty()) << c.name;
        EXPECT_FALSE(view.selectionBoxes(view.selectedTextRanges().front().pageIndex).empty())
            << c.name; // painted
    }
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().trimmed(),
              QStringLiteral("second line here\nnext page text"));

    // No text in the rectangle: the image it meets, whole.
    view.setCurrentPageIndex(2);
    drag(at(2, 50, 250), at(2, 150, 150));
    ASSERT_TRUE(view.selectedImage().isValid());
    EXPECT_EQ(view.selectedImage().bounds.toRect(), QRect(100, 100, 100, 100));
    EXPECT_TRUE(view.selectedTextRanges().empty());
    // Nothing in it: no selection.
    drag(at(2, 250, 280), at(2, 350, 220));
    EXPECT_FALSE(view.hasSelection());
}

// Twenty pages, page N showing "page N".
std::string writeLongFixture(const QTemporaryDir& dir) {
    pdftest::PdfTestFileBuilder b;
    std::string kids;
    for (int i = 0; i < 20; ++i)
        kids += std::to_string(10 + 2 * i) + " 0 R ";
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [" + kids +
                    "] /Count 20 /MediaBox [0 0 300 200] "
                    "/Resources << /Font << /F1 3 0 R >> >> >>");
    b.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < 20; ++i) {
        b.object(10 + 2 * i,
                 "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(11 + 2 * i) + " 0 R >>");
        b.stream(11 + 2 * i, "BT /F1 20 Tf 50 100 Td (page " + std::to_string(i + 1) + ") Tj ET");
    }
    b.xrefTable("/Root 1 0 R");
    std::string path = dir.filePath("long.pdf").toStdString();
    std::ofstream(path, std::ios::binary) << b.data();
    return path;
}

TEST(SelectionLongCopy, TheTextOfManyPagesIsGatheredInTheBackgroundAndCanBeStopped) {
    QTemporaryDir dir;
    viewer::PdfViewer view;
    view.setDocumentSourceFactory([] { return viewer::createEngineDocumentSource(); });
    view.resize(700, 900);
    view.show();
    view.loadFromFile(QString::fromStdString(writeLongFixture(dir)));
    ASSERT_TRUE(view.isDocumentLoaded());
    QSignalSpy finished(&view, &viewer::PdfViewer::copyFinished);
    QSignalSpy progress(&view, &viewer::PdfViewer::copyProgress);
    auto clipboard = [] { return QApplication::clipboard()->text(); };

    QApplication::clipboard()->setText(QStringLiteral("before"));
    view.selectAll();
    ASSERT_TRUE(view.copySelection());
    EXPECT_TRUE(view.isCopying());
    EXPECT_EQ(clipboard(), QStringLiteral("before")); // the event loop has not run yet
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(view.isCopying());
    EXPECT_TRUE(clipboard().startsWith(QStringLiteral("page 1\npage 2\npage 3\n")))
        << clipboard().toStdString();
    EXPECT_TRUE(clipboard().trimmed().endsWith(QStringLiteral("page 19\npage 20")))
        << clipboard().toStdString();
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().at(0).toInt(), 100);

    // Stopped, or the document closed under it: the clipboard keeps what it had.
    for (const char* how : {"stop", "close"}) {
        QApplication::clipboard()->setText(QStringLiteral("before"));
        finished.clear();
        ASSERT_TRUE(view.copySelection()) << how;
        if (QLatin1String(how) == QLatin1String("stop"))
            view.stopCopy();
        else
            view.clear();
        EXPECT_FALSE(view.isCopying()) << how;
        ASSERT_EQ(finished.count(), 1) << how;
        EXPECT_FALSE(finished.at(0).at(0).toBool()) << how;
        QTest::qWait(100); // a late result of the worker would arrive now
        EXPECT_EQ(clipboard(), QStringLiteral("before")) << how;
    }
}

TEST(SelectionPermission, ADocumentThatForbidsExtractionSelectsButCopiesNothing) {
    viewer::PdfViewer view;
    view.setDocumentSourceFactory([] { return viewer::createEngineDocumentSource(); });
    view.resize(700, 900);
    view.show();
    view.loadFromFile(QStringLiteral(CALV_FIXTURE_DIR "/encryption/r3-no-extract.pdf"));
    ASSERT_TRUE(view.isDocumentLoaded());
    QApplication::clipboard()->setText(QStringLiteral("before"));
    view.selectAll();
    EXPECT_TRUE(view.hasSelection());
    EXPECT_FALSE(view.selectionBoxes(0).empty()); // painted
    EXPECT_FALSE(view.canCopy());
    EXPECT_EQ(view.selectedText(), QString());
    EXPECT_FALSE(view.copySelection());
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // no error box
}
