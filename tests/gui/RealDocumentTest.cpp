// The view over our PDF engine: the sample manual, an encrypted file, a file that is no PDF.
#include "EngineWindowSupport.h"
#include "support/Corpus.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace guitest;

namespace {

// Returns the first PDF in the samples folder in QDir's default order, or an empty string when
// there is none; callers assert it is not empty.
QString sampleManual() {
    const QStringList found = QDir(QStringLiteral(CALV_SOURCE_DIR "/samples/manual"))
                                  .entryList({QStringLiteral("*.pdf")}, QDir::Files);
    return found.isEmpty() ? QString() : QStringLiteral(CALV_SOURCE_DIR "/samples/manual/") + found.first();
}

struct RealDocumentFixture : EngineWindowFixture {
    // Every test here works on a window opened at this fixed size.
    void SetUp() override { openWindow(QSize(1132, 691)); }
};

} // namespace

TEST_F(RealDocumentFixture, SampleManualOpensAndItsFirstPageIsRendered) {
    const QString manual = sampleManual();
    ASSERT_FALSE(manual.isEmpty());
    viewer()->loadFromFile(manual);
    ASSERT_TRUE(viewer()->isDocumentLoaded());
    EXPECT_GE(viewer()->pageCount(), 40);
    // 595.28 by 841.89 points times 96/72 gives 793.7 by 1122.5, rounded to 794 by 1123.
    EXPECT_EQ(viewer()->pageSize100(0), QSize(794, 1123)); // A4 at 96 dpi
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("lblPageCount"))->text(),
              QStringLiteral(" / %1").arg(viewer()->pageCount()));
    // Rendering runs in the background, so the test polls the page cache for page 0's bitmap for
    // up to 60 seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto* item = viewer()->cache().find(0);
            return item && !item->bitmap.isNull();
        },
        60000));
    const QImage page = viewer()->cache().find(0)->bitmap;
    // deviceIndependentSize divides out the device pixel ratio, so the check holds on high-DPI
    // screens whose bitmap has more physical pixels.
    EXPECT_EQ(page.deviceIndependentSize().toSize(), QSize(794, 1123));
    // The title page has dark text on white: some pixels must be far from white.
    int dark = 0;
    const QImage rgb = page.convertToFormat(QImage::Format_RGB32);
    // Only every third pixel in each direction is sampled, about one in nine. More than 100 with a
    // gray value under 128 shows that real content was drawn.
    for (int y = 0; y < rgb.height(); y += 3)
        for (int x = 0; x < rgb.width(); x += 3)
            if (qGray(rgb.pixel(x, y)) < 128) ++dark;
    EXPECT_GT(dark, 100);

    // Closing while the next pages render: everything stops cleanly.
    viewer()->setCurrentPageIndex(20);
    window->close();
    viewer()->clear();
    EXPECT_FALSE(viewer()->isDocumentLoaded());
}

TEST_F(RealDocumentFixture, EncryptedFileAsksThreeTimesThenOpensWithTheRightPassword) {
    const QString file = QStringLiteral(CALV_CORPUS_DIR "/enc-aes128-r4-user-foo.pdf");
    if (!QFile::exists(file)) CALV_CORPUS_UNAVAILABLE() << "corpus not available: " << file.toStdString();
    // The provider always answers "bar", so counting its calls shows how many attempts the loader
    // makes before it gives up.
    int asked = 0;
    viewer()->setPasswordProvider([&](int, std::string& password) {
        ++asked;
        password = "bar";
        return true;
    });
    try {
        viewer()->loadFromFile(file);
        FAIL() << "a wrong password must not open the file";
    } catch (const viewer::DocumentError& e) {
        EXPECT_STREQ(e.what(), "提供的密码不正确.");
    }
    // Three wrong answers end the load with a DocumentError, and nothing stays loaded.
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(viewer()->isDocumentLoaded());

    // A provider that returns false declines to give a password, and the load throws PasswordError
    // instead of DocumentError.
    viewer()->setPasswordProvider([](int, std::string&) { return false; });
    EXPECT_THROW(viewer()->loadFromFile(file), viewer::PasswordError);

    viewer()->setPasswordProvider([](int, std::string& password) {
        password = "foo";
        return true;
    });
    // The correct password, "foo", opens the file's single page.
    viewer()->loadFromFile(file);
    EXPECT_TRUE(viewer()->isDocumentLoaded());
    EXPECT_EQ(viewer()->pageCount(), 1);
}

TEST_F(RealDocumentFixture, FileThatIsNoPdfLeavesTheViewEmpty) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("not-a.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is plain text, not a PDF file\n");
    file.close();
    // The Open action takes its file from the recording desktop instead of a real dialog.
    // MessageBoxAnswerer closes the error box with Ok and keeps its text.
    desktop.nextOpenFile = path;
    MessageBoxAnswerer answerer(QMessageBox::Ok);
    window->findChild<QAction*>(QStringLiteral("acOpen"))->trigger();
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_EQ(answerer.texts[0], QStringLiteral("文档格式不能被识别为有效的PDF."));
    EXPECT_FALSE(viewer()->isDocumentLoaded());
    // The window title has no file name, since no document was loaded.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("PDF阅读器"));
}

TEST_F(RealDocumentFixture, FileThatLostItsPageTreeOpensWithAWarning) {
    // Two pages whose parent (object 9) is gone; no cross-reference table either.
    const QByteArray damaged = "%PDF-1.4\n"
                               "1 0 obj << /Type /Catalog /Pages 9 0 R >> endobj\n"
                               "2 0 obj << /Type /Page /Parent 9 0 R /MediaBox [0 0 200 300] >> endobj\n"
                               "3 0 obj << /Type /Page /Parent 9 0 R /MediaBox [0 0 200 300] >> endobj\n"
                               "trailer << /Root 1 0 R >>\n%%EOF\n";
    QTemporaryDir folder;
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // returning void, and this lambda returns the path.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    viewer()->loadFromFile(write(QStringLiteral("damaged.pdf"), damaged));
    ASSERT_TRUE(viewer()->isDocumentLoaded());
    EXPECT_EQ(viewer()->pageCount(), 2);
    EXPECT_TRUE(window->statusMessage().contains(QStringLiteral("文档已损坏")))
        << window->statusMessage().toStdString();
    // The warning includes the number of pages recovered, here 2.
    EXPECT_TRUE(window->statusMessage().contains(QStringLiteral("2 页")));

    // A sound file says nothing.
    window->showStatusMessage({});
    const QString manual = sampleManual();
    ASSERT_FALSE(manual.isEmpty());
    viewer()->loadFromFile(manual);
    ASSERT_TRUE(viewer()->isDocumentLoaded());
    EXPECT_EQ(window->statusMessage(), QString());
}
