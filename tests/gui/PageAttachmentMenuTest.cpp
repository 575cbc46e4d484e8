// The attachment menu of the page view: which file-attachment annotation lies under the pointer,
// the menu's items, and opening and saving the file as the attachments page does.
#include "../pdf/base/PdfTestFileBuilder.h"
#include "GuiTestSupport.h"

#include "viewer/engine/EngineDocumentSource.h"
#include "viewer/pageview/PdfViewer.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// One page (300 x 400) with text and four file-attachment annotations: "tree.txt" is in the
// embedded-files tree and also named by two annotations (one over another), "note.txt" only by
// annotations, one of them hidden.
//   tree.txt  at 40..60 x 300..320 and 110..130 x 310..330 (drawn last)
//   note.txt  at 100..120 x 300..320, and hidden at 160..180 x 300..320
std::string writeFixture(const QTemporaryDir& dir) {
    pdftest::PdfTestFileBuilder b;
    b.object(
        1, "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(tree.txt) 10 0 R] >> >> >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 400] "
                "/Resources << /Font << /F1 9 0 R >> >> >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Annots [20 0 R 21 0 R 22 0 R 23 0 R] >>");
    b.stream(8, "BT /F1 20 Tf 50 200 Td (Hello world) Tj ET");
    b.object(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.object(10, "<< /Type /Filespec /F (tree.txt) /UF (tree.txt) /EF << /F 11 0 R >> >>");
    b.stream(11, "tree data", "/Type /EmbeddedFile");
    b.object(12, "<< /Type /Filespec /F (note.txt) /EF << /F 13 0 R >> >>");
    b.stream(13, "note data", "/Type /EmbeddedFile");
    b.object(20, "<< /Type /Annot /Subtype /FileAttachment /Rect [40 300 60 320] /FS 10 0 R >>");
    b.object(21, "<< /Type /Annot /Subtype /FileAttachment /Rect [100 300 120 320] /FS 12 0 R >>");
    b.object(22, "<< /Type /Annot /Subtype /FileAttachment /Rect [160 300 180 320] /FS 12 0 R /F 2 >>");
    b.object(23, "<< /Type /Annot /Subtype /FileAttachment /Rect [110 310 130 330] /FS 10 0 R >>");
    b.xrefTable("/Root 1 0 R");
    std::string path = dir.filePath("attached.pdf").toStdString();
    std::ofstream(path, std::ios::binary) << b.data();
    return path;
}

QAction* item(QMenu& menu, const char* name) {
    for (QAction* action : menu.actions())
        if (action->objectName() == QLatin1String(name)) return action;
    return nullptr;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct PageAttachmentFixture : ::testing::Test {
    QTemporaryDir dir;
    guitest::RecordingDesktop desktop;
    viewer::PdfViewer view;
    void SetUp() override {
        view.setDocumentSourceFactory([] { return viewer::createEngineDocumentSource(); });
        view.setDesktopServices(&desktop);
        view.resize(700, 900);
        view.show();
        view.loadFromFile(QString::fromStdString(writeFixture(dir)));
        ASSERT_TRUE(view.isDocumentLoaded());
    }
    QPoint at(double x, double y) {
        const QPointF p = view.pageGeometry(0).toView(QPointF(x, y));
        return (p + QPointF(view.pageBounds(0).topLeft())).toPoint();
    }
    QString nameAt(double x, double y) {
        const int index = view.attachmentAt(at(x, y));
        return index < 0 ? QString() : view.document()->attachments().at(size_t(index)).fileName;
    }
};

} // namespace

TEST_F(PageAttachmentFixture, TheAnnotationUnderThePointerGivesItsAttachment) {
    struct Case {
        double x, y;
        const char* expected; // empty: no attachment
    } cases[] = {
        {50, 310, "tree.txt"},  // an annotation whose file the tree also lists
        {105, 305, "note.txt"}, // a file only an annotation carries
        {115, 315, "tree.txt"}, // the later of two overlapping annotations
        {170, 310, ""},         // hidden
        {250, 50, ""},          // empty page
    };
    for (const Case& c : cases)
        EXPECT_EQ(nameAt(c.x, c.y), QString::fromUtf8(c.expected)) << c.x << "," << c.y;

    using Kind = viewer::PdfViewer::ContextMenuKind;
    EXPECT_EQ(view.contextMenuKind(at(50, 310)), Kind::Attachment);
    EXPECT_EQ(view.contextMenuKind(at(170, 310)), Kind::Page);
    // A selection under the pointer wins over an attachment beside it.
    view.selectAll();
    EXPECT_EQ(view.contextMenuKind(at(60, 205)), Kind::Text);
    EXPECT_EQ(view.contextMenuKind(at(50, 310)), Kind::Attachment);
}

TEST_F(PageAttachmentFixture, TheMenuOpensAndSavesTheAttachmentUnderThePointer) {
    std::unique_ptr<QMenu> menu = view.createContextMenu(at(105, 305));
    QStringList captions;
    for (QAction* action : menu->actions())
        captions << action->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("打开文件"), QStringLiteral("将嵌入文件保存到磁盘...")}));
    for (QAction* action : menu->actions())
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();

    // A handler that refuses (the window's safety question answered No): nothing is opened.
    QStringList asked;
    QMetaObject::Connection refuse =
        QObject::connect(&view, &viewer::PdfViewer::attachmentOpen,
                         [&asked](const viewer::AttachmentInfo& info, bool* handled) {
                             asked << info.fileName;
                             *handled = true;
                         });
    item(*menu, "popupOpenAttachment")->trigger();
    EXPECT_EQ(asked, QStringList{QStringLiteral("note.txt")});
    EXPECT_TRUE(desktop.openedUrls.empty());
    QObject::disconnect(refuse);

    // Nobody objects: the file is written into the document's folder and handed to the desktop.
    item(*menu, "popupOpenAttachment")->trigger();
    ASSERT_EQ(desktop.openedUrls.size(), 1u);
    const QString opened = desktop.openedUrls[0].toLocalFile();
    EXPECT_EQ(opened, view.attachmentFolder() + QStringLiteral("/note.txt"));
    EXPECT_EQ(readFile(opened), QByteArray("note data"));

    // Saving the attachment under the other annotation.
    menu = view.createContextMenu(at(50, 310));
    desktop.nextSaveFile = dir.filePath(QStringLiteral("saved.txt"));
    item(*menu, "popupSaveAttachment")->trigger();
    EXPECT_EQ(desktop.lastSavePreset, QStringLiteral("tree.txt"));
    EXPECT_EQ(readFile(desktop.nextSaveFile), QByteArray("tree data"));
}
