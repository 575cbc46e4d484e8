// The viewer window: status bar and ribbon in step with the view, the zoom box, questions before
// anything a document points to is opened, passwords, and the placeholder of unrendered pages.
#include "GuiTestSupport.h"

#include "app/AboutWindow.h"
#include "app/ExternalLinks.h"
#include "app/ProgramInfo.h"
#include "app/ViewerWindow.h"
#include "viewer/pageview/PdfViewer.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace guitest;

namespace {

// Each test gets a new window wired to a recording desktop and a fake document source. Tests set
// fields of state, such as pages or password, before loading, and read its counters afterwards.
struct ViewerWindowFixture : ::testing::Test {
    RecordingDesktop desktop;
    app::AboutWindow about;
    // It is shared with the fake factory, so changes made here reach documents loaded later, and
    // the counters alive and passwordPrompts can be read back.
    std::shared_ptr<FakeDocumentState> state = std::make_shared<FakeDocumentState>();
    // It is declared after desktop and about, so it is destroyed before the objects its
    // constructor was given.
    std::unique_ptr<app::ViewerWindow> window;

    void SetUp() override {
        window = std::make_unique<app::ViewerWindow>(&desktop, &about);
        // The factory is installed before any load, so every document the tests open comes from
        // the fake state.
        viewer()->setDocumentSourceFactory(fakeFactory(state));
        window->resize(1132, 691);
    }
    viewer::PdfViewer* viewer() { return window->pdfViewer(); }
    // The lookup covers all descendants by object name. A missing child is recorded as a non-fatal
    // failure that names it, and null is still returned.
    template <class T> T* find(const char* name) {
        T* child = window->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // Every page is 612 by 792 points (US Letter). The path is always the same, which the
    // window-title checks rely on.
    void load(int pages = 3) {
        state->pages.assign(size_t(pages), QSizeF(612, 792));
        viewer()->loadFromFile(QStringLiteral("/tmp/manual.pdf"));
    }
    // setText alone does not emit editingFinished, so the signal is emitted by hand to make the
    // window parse the text as if Return had been pressed.
    void typeZoom(const QString& text) {
        auto* box = find<QLineEdit>("bteActualZoom");
        box->setText(text);
        emit box->editingFinished();
    }
};

} // namespace

// Before any load, only Open is enabled, and the zoom controls already show their defaults: 100
// percent, the continuous single-page layout and a step of 8.
TEST_F(ViewerWindowFixture, BeforeTheFirstLoadEverythingForDocumentsIsDisabled) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("PDF阅读器"));
    EXPECT_TRUE(find<QAction>("acOpen")->isEnabled());
    for (const char* name : {"tbZoom", "bteActualZoom", "bseActivePage", "sseActivePage"})
        EXPECT_FALSE(find<QWidget>(name)->isEnabled()) << name;
    for (const char* name :
         {"acSinglePageContinuous", "acZoomIn", "acNextPage", "acRotateClockwise", "acSave", "acSaveAs",
          "acPrint", "acFind", "barButtonExportToTIFF", "barButtonExportToPNG"})
        EXPECT_FALSE(find<QAction>(name)->isEnabled()) << name;
    EXPECT_EQ(find<QLabel>("lblZoomFactor")->text(), QStringLiteral("100%"));
    EXPECT_EQ(find<QSlider>("tbZoom")->value(), 100);
    EXPECT_TRUE(find<QAction>("acSinglePageContinuous")->isChecked());
    EXPECT_EQ(viewer()->pageLayout(), viewer::PageLayout::SinglePageContinuous);
    EXPECT_EQ(viewer()->zoomStep(), 8);
}

TEST_F(ViewerWindowFixture, LoadingRefreshesCaptionPageBoxesAndStartsAtHundredPercent) {
    load(3);
    viewer()->setZoomMode(viewer::ZoomMode::PageWidth);
    viewer()->setZoomFactor(250);
    load(300); // a second document starts at 100 percent whatever the first one showed
    EXPECT_EQ(viewer()->zoomFactor(), 100);
    EXPECT_EQ(viewer()->zoomMode(), viewer::ZoomMode::None);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("/tmp/manual.pdf - PDF阅读器"));
    EXPECT_TRUE(find<QSlider>("tbZoom")->isEnabled());
    EXPECT_EQ(find<QSpinBox>("sseActivePage")->maximum(), 300);
    EXPECT_EQ(find<QLabel>("lblPageCount")->text(), QStringLiteral(" / 300"));

    // The viewer's page index starts at 0 while both page boxes count from 1: index 199 shows as
    // 200, and typing 42 selects index 41.
    viewer()->setCurrentPageIndex(199);
    EXPECT_EQ(find<QSpinBox>("bseActivePage")->value(), 200);
    EXPECT_EQ(find<QSpinBox>("sseActivePage")->value(), 200);
    EXPECT_EQ(find<QLabel>("lblPageCount")->text(), QStringLiteral(" / 300"));

    find<QSpinBox>("sseActivePage")->setValue(42);
    EXPECT_EQ(viewer()->currentPageIndex(), 41);
    find<QSpinBox>("bseActivePage")->setValue(7);
    EXPECT_EQ(viewer()->currentPageIndex(), 6);
    EXPECT_TRUE(find<QAction>("acPrevPage")->isEnabled());
    // On the last page, Next and Last are disabled; Previous was enabled before the jump.
    find<QAction>("acLastPage")->trigger();
    EXPECT_EQ(viewer()->currentPageIndex(), 299);
    EXPECT_FALSE(find<QAction>("acNextPage")->isEnabled());
    EXPECT_FALSE(find<QAction>("acLastPage")->isEnabled());

    EXPECT_FALSE(window->statusBar()->isHidden());
    // Closing removes the file name from the title, hides the status bar and disables the zoom
    // slider again.
    find<QAction>("pdfViewerCloseDocument")->trigger();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("PDF阅读器"));
    EXPECT_TRUE(window->statusBar()->isHidden());
    EXPECT_FALSE(find<QSlider>("tbZoom")->isEnabled());
}

TEST_F(ViewerWindowFixture, ZoomBoxParsesWhatIsTyped) {
    load();
    struct Case {
        const char* typed;
        int factor;
    };
    // The cases run in order on one document, and a text that cannot be read keeps the previous
    // factor, so each result depends on the case before it. 12.5 gives 12 and 13.5 gives 14, which
    // is rounding half to even; abc keeps 14; 5 is raised to the minimum of 10; 900 and 1e12 are
    // lowered to 500; the empty text keeps 500. After each case the box is rewritten as the factor
    // followed by a percent sign.
    const Case cases[] = {{"150%%", 150}, {"12.5", 12},  {"13.5", 14}, {"abc", 14}, {"5", 10},
                          {"900", 500},   {"1e12", 500}, {"", 500},    {"75", 75}};
    for (const Case& c : cases) {
        typeZoom(QString::fromUtf8(c.typed));
        EXPECT_EQ(viewer()->zoomFactor(), c.factor) << c.typed;
        EXPECT_EQ(find<QLineEdit>("bteActualZoom")->text(), QStringLiteral("%1%").arg(c.factor)) << c.typed;
        EXPECT_EQ(find<QSlider>("tbZoom")->value(), c.factor) << c.typed;
    }
}

TEST_F(ViewerWindowFixture, TrackBarAndZoomCommandsMoveTheZoom) {
    load();
    // Moving the slider sets the viewer's factor, and the status label and the zoom box follow it.
    find<QSlider>("tbZoom")->setValue(250);
    EXPECT_EQ(viewer()->zoomFactor(), 250);
    EXPECT_EQ(find<QLabel>("lblZoomFactor")->text(), QStringLiteral("250%"));
    EXPECT_EQ(find<QLineEdit>("bteActualZoom")->text(), QStringLiteral("250%"));

    find<QAction>("acZoom400")->trigger();
    EXPECT_EQ(viewer()->zoomFactor(), 400);
    EXPECT_TRUE(find<QAction>("acZoom400")->isChecked());
    find<QAction>("acZoomIn")->trigger(); // step 8
    // Zoom In adds the step of 8 to 400, and the factor 408 no longer matches the 400 preset, so
    // that preset is unchecked.
    EXPECT_EQ(viewer()->zoomFactor(), 408);
    EXPECT_FALSE(find<QAction>("acZoom400")->isChecked());
    find<QAction>("acActualSize")->trigger();
    EXPECT_EQ(viewer()->zoomFactor(), 100);
    EXPECT_TRUE(find<QAction>("acActualSize")->isChecked());
    find<QAction>("acZoomFitWidth")->trigger();
    EXPECT_EQ(viewer()->zoomMode(), viewer::ZoomMode::PageWidth);
    EXPECT_TRUE(find<QAction>("acZoomFitWidth")->isChecked());
    // The window writing the new factor into its boxes does not end the automatic mode.
    EXPECT_EQ(find<QSlider>("tbZoom")->value(), viewer()->zoomFactor());
}

// The select tool is checked at the start, and the two tool actions exclude each other.
TEST_F(ViewerWindowFixture, HandToolButtonsToggleTheTool) {
    load();
    EXPECT_TRUE(find<QAction>("acSelectTool")->isChecked());
    find<QAction>("acHandTool")->trigger();
    EXPECT_TRUE(viewer()->handTool());
    EXPECT_TRUE(find<QAction>("acHandTool")->isChecked());
    EXPECT_FALSE(find<QAction>("acSelectTool")->isChecked());
    find<QAction>("acSelectTool")->trigger();
    EXPECT_FALSE(viewer()->handTool());
}

TEST_F(ViewerWindowFixture, WrongPasswordThreeTimesOrCancelEndsWithTheMessage) {
    state->password = "secret";
    int asked = 0;
    // This provider always returns a wrong password and keeps agreeing to try again, so the viewer
    // must give up by itself.
    viewer()->setPasswordProvider([&](int, std::string& password) {
        ++asked;
        password = "wrong";
        return true;
    });
    try {
        load();
        FAIL() << "loading must fail";
    } catch (const viewer::PasswordError& e) {
        EXPECT_STREQ(e.what(), "提供的密码不正确.");
    }
    // The viewer gives up after three tries, and the fake reports no document still alive.
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(viewer()->isDocumentLoaded());
    EXPECT_EQ(state->alive.load(), 0);

    // The built-in password dialog, cancelled, through the window's open command.
    viewer()->setPasswordProvider({});
    desktop.nextOpenFile = QStringLiteral("/tmp/locked.pdf");
    // Triggering Open blocks in the dialog's modal loop, so the timer is started first. It fires
    // inside that loop and rejects the password dialog once it is the active modal widget.
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            if (dialog->objectName() == QLatin1String("PdfViewerPasswordDialogForm")) dialog->reject();
    });
    canceller.start(5);
    MessageBoxAnswerer answerer(QMessageBox::Ok);
    find<QAction>("acOpen")->trigger();
    // The window catches the password error and shows its text in one message box, which the
    // answerer closes with Ok.
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_EQ(answerer.texts[0], QStringLiteral("提供的密码不正确."));
    EXPECT_FALSE(viewer()->isDocumentLoaded());
}

TEST_F(ViewerWindowFixture, RightPasswordOpensTheDocument) {
    state->password = "secret";
    viewer()->setPasswordProvider([](int attempt, std::string& password) {
        // Only the answer given for attempt 2 is correct, and the expected count of 2 ties that
        // attempt to the second prompt.
        password = attempt == 2 ? "secret" : "nope";
        return true;
    });
    load();
    EXPECT_TRUE(viewer()->isDocumentLoaded());
    EXPECT_EQ(state->passwordPrompts.load(), 2);
}

TEST_F(ViewerWindowFixture, HyperlinksAreOpenedOnlyWhenSafeAndConfirmed) {
    struct Case {
        const char* address;
        QMessageBox::StandardButton answer;
        bool asked;
        bool opened;
    };
    // Only http, https and mailto addresses lead to a question, and only a Yes opens them. The
    // file and javascript schemes, bare paths, program names, addresses with a control character
    // and a scheme with nothing after it are refused without asking.
    const Case cases[] = {
        {"https://example.com/a?b=1", QMessageBox::Yes, true, true},
        {"http://example.com/", QMessageBox::No, true, false},
        {"mailto:support@example.com", QMessageBox::Yes, true, true},
        {"file:///etc/passwd", QMessageBox::Yes, false, false},
        {"javascript:alert(1)", QMessageBox::Yes, false, false},
        {"/usr/bin/xterm", QMessageBox::Yes, false, false},
        {"calc.exe", QMessageBox::Yes, false, false},
        {"https://exa\nmple.com", QMessageBox::Yes, false, false},
        {"https://", QMessageBox::Yes, false, false},
    };
    for (const Case& c : cases) {
        desktop.openedUrls.clear();
        MessageBoxAnswerer answerer(c.answer);
        bool handled = false;
        window->confirmOpeningAddress(QString::fromUtf8(c.address), &handled);
        // handled is set to true in every case, whether the address was opened or refused, so the
        // viewer never acts on the link itself.
        EXPECT_TRUE(handled) << c.address;
        EXPECT_EQ(!answerer.texts.empty(), c.asked) << c.address;
        EXPECT_EQ(!desktop.openedUrls.empty(), c.opened) << c.address;
        if (c.asked) {
            EXPECT_EQ(answerer.titles[0], QStringLiteral("安全警告"));
            // The standard buttons speak Chinese.
            EXPECT_TRUE(answerer.buttonTexts[0].join(QLatin1Char(' ')).contains(QStringLiteral("是")))
                << c.address;
            EXPECT_TRUE(answerer.texts[0].startsWith(QStringLiteral(
                "The document is trying to access an external resource by using the following URL:")));
        }
    }
}

TEST(ExternalLinks, QuestionsShowTheAddressEscapedAndQuoted) {
    // The address is placed between single quotes, and a quote inside it is doubled.
    EXPECT_EQ(
        app::hyperlinkQuestion(QStringLiteral("https://x.example/it's")),
        QStringLiteral("The document is trying to access an external resource by using the following URL:\n"
                       "'https://x.example/it''s'\nDo you want to open it nevertheless?"));
    EXPECT_EQ(app::escapeForDisplay(QStringLiteral("a\x01\x7f") + QChar(0x202E) + QStringLiteral("b")),
              QStringLiteral("a%01%7F\\u202Eb"));
    EXPECT_EQ(app::attachmentQuestion(QStringLiteral("run.exe")),
              QStringLiteral(
                  "The file 'run.exe' may contain programs, macros, or viruses that could potentially harm "
                  "your computer. Do you want to open it?"));
}

// The engine's file-name rule (its table is in the engine's tests); the window adds a name for
// what leaves nothing usable.
TEST(ExternalLinks, AttachmentNamesStayInTheChosenFolder) {
    // Only the last path component is kept. A name reduced to nothing usable, like "..", becomes
    // the word attachment.
    EXPECT_EQ(app::safeAttachmentName(QStringLiteral("../../.bashrc")), QStringLiteral(".bashrc"));
    EXPECT_EQ(app::safeAttachmentName(QStringLiteral("..")), QStringLiteral("attachment"));
}

TEST_F(ViewerWindowFixture, AttachmentsAskBeforeOpeningAndSaveReplacesTheFile) {
    viewer::AttachmentInfo attachment{QStringLiteral("../notes.txt"), QByteArray("new contents")};
    {
        MessageBoxAnswerer answerer(QMessageBox::No);
        bool handled = false;
        window->confirmOpeningAttachment(attachment, &handled);
        // The question shows the raw name, path included, even though a save would use the cleaned
        // name.
        EXPECT_TRUE(handled); // No: nothing is opened
        ASSERT_EQ(answerer.texts.size(), 1u);
        EXPECT_TRUE(answerer.texts[0].startsWith(QStringLiteral("The file '../notes.txt' may contain")));
    }
    {
        MessageBoxAnswerer answerer(QMessageBox::Yes);
        // handled starts as true to prove that a Yes sets it to false, which hands the opening
        // back to the viewer.
        bool handled = true;
        window->confirmOpeningAttachment(attachment, &handled);
        EXPECT_FALSE(handled); // Yes: the viewer opens it
    }
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("notes.txt"));
    QFile existing(target);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    // The old contents are longer than the new ones, so a write that did not truncate the file
    // would leave a tail behind.
    existing.write("old contents that are longer");
    existing.close();
    desktop.nextSaveFile = target;
    bool handled = false;
    window->saveAttachmentAs(attachment, &handled);
    EXPECT_TRUE(handled);
    // The save dialog is preset with the cleaned name, not the name stored in the attachment.
    EXPECT_EQ(desktop.lastSavePreset, QStringLiteral("notes.txt"));
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("new contents"));
}

// programDataFile returns the first listed folder that holds the file, and an empty string when
// none does. The working folder is not searched even when it holds the file.
TEST(ProgramData, FilesAreFoundBesideTheProgramThenInTheDataFolder) {
    QTemporaryDir beside, installed, current;
    auto put = [](const QTemporaryDir& dir) {
        QFile f(dir.filePath(QStringLiteral("backimg.svg")));
        return f.open(QIODevice::WriteOnly) && f.write("<svg/>") > 0;
    };
    ASSERT_TRUE(put(installed));
    ASSERT_TRUE(put(current));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(current.path());
    const QStringList folders = {beside.path(), installed.path()};
    // Not beside the program: the data folder's, never the working folder's.
    EXPECT_EQ(app::programDataFile(QStringLiteral("backimg.svg"), folders),
              installed.filePath(QStringLiteral("backimg.svg")));
    // Once the first folder holds the file, it wins over the second.
    ASSERT_TRUE(put(beside));
    EXPECT_EQ(app::programDataFile(QStringLiteral("backimg.svg"), folders),
              beside.filePath(QStringLiteral("backimg.svg")));
    EXPECT_EQ(app::programDataFile(QStringLiteral("missing.svg"), folders), QString());
    QDir::setCurrent(previous);
    // The program's own folder comes first, then the data folders of an installed tree.
    const QStringList standard = app::programDataFolders();
    // There are exactly three standard folders: the program's folder, the share folder next to it
    // (with the path cleaned) and a third that also ends in the same share subfolder.
    ASSERT_EQ(standard.size(), 3);
    EXPECT_EQ(standard[0], QCoreApplication::applicationDirPath());
    EXPECT_EQ(standard[1], QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                           QStringLiteral("/../share/calvarix-manual")));
    EXPECT_TRUE(standard[2].endsWith(QStringLiteral("/share/calvarix-manual"))) << standard[2].toStdString();
}

TEST_F(ViewerWindowFixture, UnrenderedPageShowsThePlaceholderCentredOnWhite) {
    QTemporaryDir folder;
    QFile svg(folder.filePath(QStringLiteral("backimg.svg")));
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.write("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'><rect width='100' height='50' "
              "fill='#ff0000'/></svg>");
    svg.close();
    // A separate window loads the picture, which leaves the fixture's window without one.
    app::ViewerWindow withPicture(&desktop, &about);
    ASSERT_TRUE(withPicture.loadPlaceholderPicture(svg.fileName()));
    ASSERT_TRUE(withPicture.hasPlaceholderPicture());

    // The black background shows which pixels the call painted and which it left alone.
    QImage canvas(400, 400, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    viewer::PreRenderPageInfo info;
    info.bounds = QRect(100, 100, 300, 300); // x 100..399
    bool done = false;
    withPicture.drawPagePlaceholder(&painter, info, &done);
    painter.end();
    EXPECT_TRUE(done);
    // Area: centre 250, 250 +- 100; the 2:1 picture fills 200 x 100 around the centre.
    EXPECT_EQ(canvas.pixelColor(105, 105), QColor(Qt::white));
    // The picture covers x 150 to 349 and y 200 to 299. (160, 250) lies inside it, (250, 180) lies
    // above its top edge and stays white, and (50, 50) lies outside the bounds and stays black.
    EXPECT_EQ(canvas.pixelColor(250, 250), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(160, 250), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(250, 180), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(50, 50), QColor(Qt::black));

    // With an older bitmap of the page the viewer stretches that instead.
    info.thumbnail = QImage(10, 10, QImage::Format_ARGB32_Premultiplied);
    done = false;
    QPainter again(&canvas);
    withPicture.drawPagePlaceholder(&again, info, &done);
    // done stays false, so the viewer draws the stretched thumbnail itself.
    EXPECT_FALSE(done);
}

TEST_F(ViewerWindowFixture, AboutWindowHoldsTheFeatureList) {
    const QStringList lines = app::AboutWindow::lines();
    ASSERT_EQ(lines.size(), 21);
    EXPECT_TRUE(lines[0].isEmpty());
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_EQ(lines[20], QStringLiteral("⒅ 恢复交互字段的默认值。"));
    EXPECT_EQ(about.objectName(), QStringLiteral("Fabout"));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("关于"));
}
