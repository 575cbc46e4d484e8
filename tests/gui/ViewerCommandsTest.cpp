// The page view's right-click menus and their states, the document properties dialog and the
// rotate-pages dialog.
#include "../pdf/base/PdfTestFileBuilder.h"

#include "viewer/engine/EngineDocumentSource.h"
#include "viewer/pageview/DocumentPropertiesDialog.h"
#include "viewer/pageview/PdfViewer.h"
#include "viewer/pageview/RotatePagesDialog.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Five pages with text; page 2 is landscape (400 x 300), the others portrait (300 x 400). An
// information dictionary with a title that looks like markup.
std::string writeFixture(const QTemporaryDir& dir) {
    pdftest::PdfTestFileBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // The MediaBox and font resources sit on the Pages node, so every page inherits them unless it
    // sets its own; only the second page (i == 1 below) overrides the box with 400 x 300.
    b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 /MediaBox [0 0 300 400] "
                "/Resources << /Font << /F1 9 0 R >> >> >>");
    // Writes page objects 3 to 7, the kids listed above, and all of them share content stream 8.
    for (int i = 0; i < 5; ++i)
        b.object(3 + i, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R" +
                            std::string(i == 1 ? " /MediaBox [0 0 400 300]" : "") + " >>");
    // The text run starts at (50, 200) in page units with a 20-point font; the text-menu test
    // probes at (70, 205), on this run, and at (250, 50), away from it.
    b.stream(8, "BT /F1 20 Tf 50 200 Td (Hello world) Tj ET");
    b.object(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // The creation date carries a time of day, while the modification date is at midnight, which
    // the properties test expects shown as a date alone.
    b.object(10, "<< /Title (<b>Guide</b>) /Author (Ann) /Subject (Pricing) /Keywords (cost, bill) "
                 "/Creator (Writer) /Producer (Maker 2) /CreationDate (D:20240102030405) "
                 "/ModDate (D:20240315000000) >>");
    // Written after every object, so the cross-reference table and the trailer naming the catalog
    // (1) and the information dictionary (10) cover them all.
    b.xrefTable("/Root 1 0 R /Info 10 0 R");
    // The file lives in the fixture's temporary directory, which is why the dialog's location
    // tooltip is expected to start with dir.path().
    std::string path = dir.filePath("commands.pdf").toStdString();
    // Binary mode keeps every byte as built, so no newline translation can shift the offsets that
    // the cross-reference table records.
    std::ofstream(path, std::ios::binary) << b.data();
    return path;
}

// Flattens a menu in display order, with each separator as "|", so a whole menu can be compared as
// one joined string.
QStringList captions(QMenu& menu) {
    QStringList out;
    for (QAction* action : menu.actions())
        out << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return out;
}

// Finds an action by objectName, not caption, and returns nullptr when the menu lacks it; the
// tests rely on that null to prove a command is absent rather than disabled.
QAction* item(QMenu& menu, const char* name) {
    for (QAction* action : menu.actions())
        if (action->objectName() == QLatin1String(name)) return action;
    return nullptr;
}

// Each test gets a fresh directory and viewer; the print handler only records the page lists it
// receives.
struct CommandsFixture : ::testing::Test {
    QTemporaryDir dir;
    viewer::PdfViewer view;
    std::vector<std::vector<int>> printed;
    void SetUp() override {
        // The engine-backed source, so the fixture file is really parsed rather than faked.
        view.setDocumentSourceFactory([] { return viewer::createEngineDocumentSource(); });
        view.setPrintHandler([this](const std::vector<int>& pages) { printed.push_back(pages); });
        // A real size and a shown widget give the page layout that at() and the menu positions
        // depend on.
        view.resize(700, 900);
        view.show();
    }
    void load() {
        view.loadFromFile(QString::fromStdString(writeFixture(dir)));
        ASSERT_TRUE(view.isDocumentLoaded());
    }
    // Maps a point in page units to viewport pixels: pageGeometry gives the point relative to the
    // page's drawn rectangle, and the page's top-left in the view is added.
    QPoint at(int page, double x, double y) {
        const QPointF p = view.pageGeometry(page).toView(QPointF(x, y));
        return (p + QPointF(view.pageBounds(page).topLeft())).toPoint();
    }
};

} // namespace

TEST_F(CommandsFixture, ThePageMenuShowsWhatTheViewCanDo) {
    {
        // Without a document: tools, zoom, zoom modes, rotation and the properties only.
        std::unique_ptr<QMenu> menu = view.createContextMenu(QPoint(10, 10));
        // With no document, only commands that need no document appear.
        EXPECT_EQ(captions(*menu).join(u' '),
                  QStringLiteral("选择工具 手工具 | 放大 缩小 | 实际尺寸 放大到页面级别 合适宽度 | "
                                 "顺时针方向旋转 逆时针旋转 | 文档属性..."));
        EXPECT_TRUE(item(*menu, "popupSelectTool")->isChecked());
        EXPECT_TRUE(item(*menu, "popupActualSize")->isChecked());
    }
    load();
    // Zooming adds an entry to the view history, which is what makes the previous-view entry
    // appear in the menu below.
    view.zoomIn(); // the history can now go back
    // (20, 20) is a corner of the first page away from the text, so this opens the page menu.
    std::unique_ptr<QMenu> menu = view.createContextMenu(at(0, 20, 20));
    EXPECT_EQ(captions(*menu).join(u' '),
              QStringLiteral("选择工具 手工具 | 放大 缩小 | 实际尺寸 放大到页面级别 合适宽度 | 上一个视图 | "
                             "顺时针方向旋转 逆时针旋转 | 打印... 查找 | 全部选择 | 文档属性..."));
    EXPECT_FALSE(item(*menu, "popupActualSize")->isChecked());
    // Printing goes through the handler installed in SetUp, which records one page list.
    item(*menu, "popupPrint")->trigger();
    ASSERT_EQ(printed.size(), 1u);
    item(*menu, "popupHandTool")->trigger();
    EXPECT_TRUE(view.handTool());
    item(*menu, "popupFind")->trigger();
    EXPECT_TRUE(view.isFindPanelVisible());
}

TEST_F(CommandsFixture, ADocumentThatForbidsPrintingAndCopyingKeepsFindButNotPrintOrCopy) {
    view.loadFromFile(QStringLiteral(CALV_FIXTURE_DIR "/encryption/r3-no-extract.pdf"));
    ASSERT_TRUE(view.isDocumentLoaded());
    // No text is selected yet, so this is the page menu, where print is left out entirely.
    std::unique_ptr<QMenu> menu = view.createContextMenu(QPoint(5, 5));
    EXPECT_EQ(item(*menu, "popupPrint"), nullptr);
    ASSERT_NE(item(*menu, "popupFind"), nullptr);
    // Selecting is still allowed; the first selection box of the first page gives a point that
    // lies on selected text.
    view.selectAll();
    const QRectF box = view.selectionBoxes(0).front();
    const QPoint inside =
        (view.pageGeometry(0).toView(box.center()) + QPointF(view.pageBounds(0).topLeft())).toPoint();
    EXPECT_EQ(view.contextMenuKind(inside), viewer::PdfViewer::ContextMenuKind::Text);
    menu = view.createContextMenu(inside);
    // The text menu keeps only its copy entry, shown but disabled because the document forbids
    // copying.
    EXPECT_EQ(captions(*menu), QStringList{QStringLiteral("复制")});
    EXPECT_FALSE(item(*menu, "popupCopy")->isEnabled());
}

TEST_F(CommandsFixture, TheTextMenuCopiesASelectionItIsOpenedOn) {
    load();
    view.selectAll();
    // The same document point falls on the selection (text menu) while a blank area gives the page
    // menu.
    EXPECT_EQ(view.contextMenuKind(at(0, 70, 205)), viewer::PdfViewer::ContextMenuKind::Text);
    EXPECT_EQ(view.contextMenuKind(at(0, 250, 50)), viewer::PdfViewer::ContextMenuKind::Page);
    std::unique_ptr<QMenu> menu = view.createContextMenu(at(0, 70, 205));
    ASSERT_NE(item(*menu, "popupCopy"), nullptr);
    EXPECT_TRUE(item(*menu, "popupCopy")->isEnabled());
}

TEST_F(CommandsFixture, ThePropertiesDialogShowsTheDocumentsFields) {
    load();
    // With 1 passed, the page-size row is expected to describe the landscape second page.
    viewer::DocumentPropertiesDialog dialog(*view.document(), 1, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("文档属性"));
    // The default locale, so the expected date strings match the dialog's on any machine.
    const QLocale locale;
    // Each row pairs a label's object name with its text; the page size follows from 72 units per
    // inch, 400 / 72 = 5.56 shown as 5.6 and 300 / 72 = 4.17 shown as 4.2.
    struct Row {
        const char* label;
        QString expected;
    } rows[] = {
        {"lbFile", QStringLiteral("commands.pdf")},
        {"lbTitle", QStringLiteral("<b>Guide</b>")},
        {"lbAuthor", QStringLiteral("Ann")},
        {"lbSubject", QStringLiteral("Pricing")},
        {"lbKeywords", QStringLiteral("cost, bill")},
        {"lbCreated", locale.toString(QDate(2024, 1, 2), QLocale::ShortFormat) + QStringLiteral(" ") +
                          locale.toString(QTime(3, 4, 5), QLocale::ShortFormat)},
        {"lbModified", locale.toString(QDate(2024, 3, 15), QLocale::ShortFormat)}, // midnight: no time
        {"lbApplication", QStringLiteral("Writer")},
        {"lbProducer", QStringLiteral("Maker 2")},
        {"lbPageCount", QStringLiteral("5")},
        {"lbPageSize", QStringLiteral("5.6 x 4.2 英寸")}, // page 2: 400 x 300 units
        {"lbEncryption", QStringLiteral("无")},
    };
    // A missing label stops the test, and both checks name the row that failed.
    for (const Row& row : rows) {
        QLabel* label = dialog.value(QString::fromLatin1(row.label));
        ASSERT_NE(label, nullptr) << row.label;
        EXPECT_EQ(label->text(), row.expected) << row.label;
    }
    // The title is shown as plain text, so "<b>Guide</b>" appears literally instead of bold.
    EXPECT_EQ(dialog.value(QStringLiteral("lbTitle"))->textFormat(), Qt::PlainText);
    // Only non-empty is required for the version.
    EXPECT_FALSE(dialog.value(QStringLiteral("lbVersion"))->text().isEmpty());
    EXPECT_TRUE(dialog.value(QStringLiteral("lbLocation"))->toolTip().startsWith(dir.path()));
    // 1536 bytes is 1.5 times 1024, and the US English locale supplies the group separator in
    // "1,536".
    EXPECT_EQ(viewer::DocumentPropertiesDialog::fileSizeText(
                  1536, QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("1.5 KB (1,536 字节)"));
    // 612 / 72 = 8.5 and 792 / 72 = 11, the whole number shown without a decimal.
    EXPECT_EQ(viewer::DocumentPropertiesDialog::pageSizeText(QSizeF(612, 792)),
              QStringLiteral("8.5 x 11 英寸"));
}

// The page count is 10 and the results are 1-based; one bad token, an empty item, a page above 10,
// a reversed or open range, or a number too large for an int empties the whole result, and
// "1-2000000000" is refused without expanding two billion pages.
TEST(RotatePagesParsing, NumbersAndRangesAreCheckedBeforeTheyAreExpanded) {
    using Pages = std::vector<int>;
    struct Case {
        const char* text;
        Pages expected;
    } cases[] = {
        {"1,3,5-7", {1, 3, 5, 6, 7}},
        {" 1 , 2 ", {1, 2}},
        {"10", {10}},
        {"11", {}},
        {"0", {}},
        {"7-5", {}},
        {"3,x", {}},
        {"", {}},
        {"1,,3", {}},
        {"-3", {}},
        {"3-", {}},
        {"1-2000000000", {}},
        {"99999999999999999999", {}},
        {"2,2,1-3", {2, 1, 3}}, // a page named twice turns once
    };
    // Case "2,2,1-3" shows that pages keep the order they are first named in and repeats are
    // dropped.
    for (const Case& c : cases)
        EXPECT_EQ(viewer::RotatePagesDialog::parsePageRanges(QString::fromUtf8(c.text), 10), c.expected)
            << c.text;
}

TEST_F(CommandsFixture, TheRotatePagesDialogChoosesPagesAndTurnsThemInTheDocument) {
    load();
    {
        // One thumbnail selected: the current page, without the subset filters.
        viewer::RotatePagesDialog dialog(*view.document(), {3});
        // The dialog takes selected pages 1-based ({3}) and pagesToRotate answers 0-based ({2}).
        EXPECT_TRUE(dialog.currentPage()->isChecked());
        EXPECT_FALSE(dialog.selectedPages()->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.pageSubsetGroup()->isEnabled());
        EXPECT_EQ(dialog.pagesToRotate(), std::vector<int>{2});
    }
    {
        // With nothing selected the dialog starts on all pages.
        viewer::RotatePagesDialog dialog(*view.document(), {});
        EXPECT_TRUE(dialog.allPages()->isChecked());
        // Even pages of five are 2 and 4, which come back 0-based as 1 and 3.
        dialog.pageNumbersBox()->setCurrentIndex(2); // even pages
        EXPECT_EQ(dialog.pagesToRotate(), (std::vector<int>{1, 3}));
        dialog.pageNumbersBox()->setCurrentIndex(0);
        // Only the second page is landscape (400 x 300), so the filter leaves index 1.
        dialog.orientationBox()->setCurrentIndex(2); // landscape
        EXPECT_EQ(dialog.pagesToRotate(), std::vector<int>{1});
        dialog.orientationBox()->setCurrentIndex(0);
        dialog.customPages()->setChecked(true);
        // setText does not emit textEdited, so the signal is emitted by hand to run the check the
        // dialog makes on typing.
        dialog.pageRangesEdit()->setText(QStringLiteral("6"));
        emit dialog.pageRangesEdit()->textEdited(QStringLiteral("6"));
        EXPECT_FALSE(dialog.okButton()->isEnabled());
        // Page 6 is beyond the five pages, so OK is disabled and the error names the valid range.
        EXPECT_EQ(dialog.errorLabel()->text(), QStringLiteral("页码超出范围 (1 - 5)"));
        dialog.pageRangesEdit()->setText(QStringLiteral("1,5"));
        emit dialog.pageRangesEdit()->textEdited(QStringLiteral("1,5"));
        EXPECT_TRUE(dialog.okButton()->isEnabled());
        // Pages 1 and 5 come back 0-based as 0 and 4.
        EXPECT_EQ(dialog.pagesToRotate(), (std::vector<int>{0, 4}));
        dialog.rotationBox()->setCurrentIndex(1);
        EXPECT_EQ(dialog.angle(), -90);
    }
    // Turning: 0 by -90 gives 270 (as -90), 270 by +90 gives 0; the view follows.
    const QSize before = view.pageBounds(0).size();
    QSignalSpy rotated(&view, &viewer::PdfViewer::pagesRotated);
    // rotatePages takes 0-based indexes and an angle in degrees.
    view.rotatePages({0}, -90);
    EXPECT_EQ(rotated.count(), 1);
    // The rotation may be kept as -90 or 270, so it is folded into 0..359: ((-90 % 360) + 360) %
    // 360 = 270.
    EXPECT_EQ(((view.document()->pageRotation(0) % 360) + 360) % 360, 270);
    // A quarter turn swaps the drawn page's width and height.
    EXPECT_EQ(view.pageBounds(0).size(), before.transposed());
    EXPECT_TRUE(view.document()->isModified());
    view.rotatePages({0}, 90);
    // Either -90 + 90 = 0 or 270 + 90 = 360 folds to 0.
    EXPECT_EQ(view.document()->pageRotation(0) % 360, 0);
    EXPECT_EQ(view.pageBounds(0).size(), before);
}
