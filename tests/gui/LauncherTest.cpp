// The launcher: which file is the manual, what each button opens, and reading it.
#include "GuiTestSupport.h"

#include "app/Application.h"
#include "app/LauncherSettings.h"
#include "app/LauncherWindow.h"
#include "app/ManualScanner.h"
#include "app/PictureButton.h"
#include "app/ViewerWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <utime.h>

using namespace guitest;

namespace {

// Creates a file whose last-write time is base + offset seconds (base is an even second).
void makeFile(const QString& folder, const QString& name, int offsetSeconds) {
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Only a PDF header line is written; the tests vary just names and write times.
    file.write("%PDF-1.4\n");
    file.close();
    // Access and write time both become base + offset, so offsets 0 and 1 share one two-second
    // step while 0 and 2 fall in adjacent steps.
    const time_t base = 1700000000; // an even second
    struct utimbuf times {
        base + offsetSeconds, base + offsetSeconds
    };
    // An ASSERT here only returns from this helper; gtest still records the failure against the
    // running test.
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

// One row of the scan table: files and directories to create in an empty folder, then the names
// scanManuals must return in order and the one newestManualIndex must pick.
struct ScanCase {
    const char* name;
    std::vector<std::pair<const char*, int>> files; // name, seconds after the base time
    std::vector<const char*> directories;
    std::vector<const char*> expectedFound; // file names, in scan order
    const char* expectedNewest;             // nullptr: none
};

// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << c.name;
}

class LauncherScan : public ::testing::TestWithParam<ScanCase> {};

} // namespace

TEST_P(LauncherScan, FindsManualsAndPicksTheNewest) {
    const ScanCase& c = GetParam();
    QTemporaryDir folder;
    for (const auto& [name, offset] : c.files)
        makeFile(folder.path(), QString::fromUtf8(name), offset);
    for (const char* dir : c.directories)
        ASSERT_TRUE(QDir(folder.path()).mkdir(QString::fromUtf8(dir)));

    const QStringList found = app::scanManuals(folder.path() + QLatin1Char('/'));
    QStringList names;
    // Only file names are compared, so the temporary folder's own path does not matter.
    for (const QString& path : found)
        names << QFileInfo(path).fileName();
    QStringList expected;
    for (const char* name : c.expectedFound)
        expected << QString::fromUtf8(name);
    EXPECT_EQ(names, expected);
    // The index points into found, and so into names; -1 means no manual was picked.
    const int newest = app::newestManualIndex(found);
    if (!c.expectedNewest) {
        EXPECT_EQ(newest, -1);
    } else {
        ASSERT_GE(newest, 0);
        EXPECT_EQ(names[newest], QString::fromUtf8(c.expectedNewest));
    }
}

// Together the rows show: a directory ending in .pdf is no manual, the extension matches without
// regard to case but only as the whole suffix, hidden files count, names sort ignoring case, and
// within one two-second step the first name in that order wins. The last argument names each
// generated test after its row.
INSTANTIATE_TEST_SUITE_P(
    Cases, LauncherScan,
    ::testing::Values(
        ScanCase{"EmptyFolder", {}, {}, {}, nullptr},
        ScanCase{"OnlyADirectoryNamedPdf", {}, {"old.pdf"}, {}, nullptr},
        ScanCase{"UpperCaseExtensionCounts", {{"A.PDF", 10}, {"b.pdf", 0}}, {}, {"A.PDF", "b.pdf"}, "A.PDF"},
        ScanCase{"LongerExtensionsSkipped",
                 {{"c.pdfx", 20}, {"d.pdf.bak", 20}, {"e.pdf", 0}},
                 {},
                 {"e.pdf"},
                 "e.pdf"},
        ScanCase{"HiddenManualFound",
                 {{".hidden.pdf", 30}, {"visible.pdf", 0}},
                 {},
                 {".hidden.pdf", "visible.pdf"},
                 ".hidden.pdf"},
        // b.pdf is one second newer, but both fall into the same two-second step: the first name wins.
        ScanCase{"EqualTwoSecondTimesGoToFirstName",
                 {{"b.pdf", 1}, {"a.pdf", 0}},
                 {},
                 {"a.pdf", "b.pdf"},
                 "a.pdf"},
        ScanCase{"TwoSecondsApartNewerWins", {{"b.pdf", 2}, {"a.pdf", 0}}, {}, {"a.pdf", "b.pdf"}, "b.pdf"},
        ScanCase{"NamesSortedWithoutRegardToCase",
                 {{"Zeta.pdf", 0}, {"alpha.pdf", 0}, {"Beta.PDF", 0}},
                 {},
                 {"alpha.pdf", "Beta.PDF", "Zeta.pdf"},
                 "alpha.pdf"}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(LauncherFileTime, TwoSecondResolutionAndMissingFile) {
    QTemporaryDir folder;
    makeFile(folder.path(), QStringLiteral("x.pdf"), 0);
    makeFile(folder.path(), QStringLiteral("y.pdf"), 1);
    makeFile(folder.path(), QStringLiteral("z.pdf"), 2);
    const double x = app::getFileDateTime(folder.filePath(QStringLiteral("x.pdf")), 1);
    EXPECT_GT(x, 40000.0); // 2023 is about 45000 days after 1899-12-30
    // y.pdf is one second after x.pdf, in the same two-second step, so the values are exactly
    // equal.
    EXPECT_EQ(app::getFileDateTime(folder.filePath(QStringLiteral("y.pdf")), 1), x);
    // z.pdf is one step later: 2 seconds is 2/86400 of a day.
    EXPECT_NEAR(app::getFileDateTime(folder.filePath(QStringLiteral("z.pdf")), 1) - x, 2.0 / 86400.0, 1e-9);
    // A file that does not exist gives 0.0 rather than an error.
    EXPECT_EQ(app::getFileDateTime(folder.filePath(QStringLiteral("gone.pdf")), 1), 0.0);
}

namespace {

// Each test gets a new empty temporary folder as the manual folder, a desktop that records what it
// is asked to open or reveal, and a state shared by every fake document the windows create.
struct LauncherFixture : ::testing::Test {
    QTemporaryDir folder;
    RecordingDesktop desktop;
    std::shared_ptr<FakeDocumentState> state = std::make_shared<FakeDocumentState>();
    // Declared after desktop and folder, so it is destroyed before the objects it was given in
    // SetUp.
    std::unique_ptr<app::Windows> windows;
    void SetUp() override {
        windows =
            std::make_unique<app::Windows>(&desktop, folder.path() + QLatin1Char('/'), fakeFactory(state));
    }
    app::LauncherWindow* launcher() { return windows->launcher(); }
    // ASSERT_NE returns from click itself, so a name with no button fails the test without
    // clicking anything.
    void click(const char* name) {
        auto* button = launcher()->findChild<QAbstractButton*>(QString::fromUtf8(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
};

} // namespace

TEST_F(LauncherFixture, WindowHasTheFourPictureButtonsAndTheBadge) {
    EXPECT_EQ(launcher()->objectName(), QStringLiteral("F_main"));
    EXPECT_EQ(launcher()->size(), QSize(512, 239));
    EXPECT_EQ(launcher()->windowTitle(), QStringLiteral("《CalvarixV2025》- 用户手册"));
    struct Expected {
        const char* name;
        QRect geometry;
    };
    // The four buttons sit on a two-by-two grid of 138x37 cells, 181 pixels apart across and 58
    // down.
    for (const Expected& e :
         {Expected{"btn_read", QRect(97, 103, 138, 37)}, Expected{"btn_update", QRect(278, 103, 138, 37)},
          Expected{"btn_browse", QRect(97, 161, 138, 37)},
          Expected{"btn_reader", QRect(278, 161, 138, 37)}}) {
        auto* button = launcher()->findChild<app::PictureButton*>(QString::fromUtf8(e.name));
        ASSERT_NE(button, nullptr) << e.name;
        EXPECT_EQ(button->geometry(), e.geometry) << e.name;
        EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor) << e.name;
    }
    auto* badge = launcher()->findChild<QWidget*>(QStringLiteral("Image2"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->geometry(), QRect(472, 65, 32, 32));
    EXPECT_EQ(badge->toolTip(), QStringLiteral("关于"));
}

TEST_F(LauncherFixture, PictureButtonShowsDownFaceWhilePressed) {
    auto* button = launcher()->findChild<app::PictureButton*>(QStringLiteral("btn_reader"));
    EXPECT_EQ(button->currentFace(), app::PictureButton::Face::Up);
    // setDown is used instead of a click so the face can be read in each state; the button is left
    // up afterwards.
    button->setDown(true);
    EXPECT_EQ(button->currentFace(), app::PictureButton::Face::Down);
    button->setDown(false);
}

TEST_F(LauncherFixture, NoManualShowsTheMessageAndOpensNothing) {
    // A directory named like a manual must not count as one.
    QDir(folder.path()).mkdir(QStringLiteral("old.pdf"));
    // A new answerer for each button keeps each click's boxes apart; each click must raise exactly
    // one.
    for (const char* name : {"btn_read", "btn_browse"}) {
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        click(name);
        ASSERT_EQ(answerer.texts.size(), 1u) << name;
        EXPECT_EQ(answerer.texts[0], QStringLiteral("当前路径下不存在PDF用户手册文件，请更新用户手册！"));
        EXPECT_EQ(answerer.titles[0], QStringLiteral("提示"));
        EXPECT_EQ(answerer.icons[0], QMessageBox::Information);
    }
    EXPECT_TRUE(desktop.revealedFiles.empty());
    // alive counts fake sources not yet destroyed, so 0 shows none survives the two clicks.
    EXPECT_EQ(state->alive.load(), 0);
    EXPECT_FALSE(windows->viewerWindow()->isVisible());
}

TEST_F(LauncherFixture, LocateRevealsTheNewestManual) {
    makeFile(folder.path(), QStringLiteral("old.pdf"), 0);
    // new.pdf is 10 seconds, five two-second steps, newer than old.pdf.
    makeFile(folder.path(), QStringLiteral("new.pdf"), 10);
    click("btn_browse");
    ASSERT_EQ(desktop.revealedFiles.size(), 1u);
    EXPECT_EQ(desktop.revealedFiles[0], QDir(folder.path()).absoluteFilePath(QStringLiteral("new.pdf")));
}

TEST_F(LauncherFixture, WebButtonsOpenTheirPagesAndUpdateEndsTheProgram) {
    // Shown first so the visibility checks below have a window that was visible to lose.
    launcher()->show();
    click("btn_reader");
    ASSERT_EQ(desktop.openedUrls.size(), 1u);
    EXPECT_EQ(desktop.openedUrls[0], QUrl(QString::fromUtf8(app::settings::kReaderDownloadUrl)));
    // Opening the reader page leaves the launcher up; the update button hides it after opening its
    // page.
    EXPECT_TRUE(launcher()->isVisible());
    click("btn_update");
    ASSERT_EQ(desktop.openedUrls.size(), 2u);
    EXPECT_EQ(desktop.openedUrls[1], QUrl(QString::fromUtf8(app::settings::kManualUpdateUrl)));
    EXPECT_FALSE(launcher()->isVisible());
}

TEST_F(LauncherFixture, ReadOpensTheNewestManualAndAgainAfterANewerOneArrives) {
    makeFile(folder.path(), QStringLiteral("manual-2024.pdf"), 0);
    app::ViewerWindow* viewerWindow = windows->viewerWindow();
    QStringList shownFiles;
    // Every 5 ms the timer records which file a shown viewer holds and closes it. shownFiles is
    // checked straight after the clicks with no event processing of its own, so both entries were
    // recorded while the clicks ran.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (viewerWindow->isVisible()) {
            shownFiles << viewerWindow->pdfViewer()->document()->fileName();
            viewerWindow->close();
        }
    });
    closer.start(5);
    click("btn_read");
    // 60 seconds later, thirty two-second steps, so the second click must pick this file.
    makeFile(folder.path(), QStringLiteral("manual-2025.pdf"), 60);
    click("btn_read");
    ASSERT_EQ(shownFiles.size(), 2);
    EXPECT_TRUE(shownFiles[0].endsWith(QStringLiteral("manual-2024.pdf")));
    EXPECT_TRUE(shownFiles[1].endsWith(QStringLiteral("manual-2025.pdf")));
    // Closing hides the window and keeps the document.
    EXPECT_FALSE(viewerWindow->isVisible());
    EXPECT_TRUE(viewerWindow->pdfViewer()->isDocumentLoaded());
}

TEST_F(LauncherFixture, LoadFailureShowsTheErrorAndKeepsTheViewerHidden) {
    makeFile(folder.path(), QStringLiteral("broken.pdf"), 0);
    // With failMessage set, the fake source's load throws DocumentError carrying this text, which
    // the box must show as a critical error.
    state->failMessage = "文档格式不能被识别为有效的PDF.";
    MessageBoxAnswerer answerer(QMessageBox::Ok);
    click("btn_read");
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_EQ(answerer.texts[0], QStringLiteral("文档格式不能被识别为有效的PDF."));
    EXPECT_EQ(answerer.icons[0], QMessageBox::Critical);
    EXPECT_FALSE(windows->viewerWindow()->isVisible());
    EXPECT_FALSE(windows->viewerWindow()->pdfViewer()->isDocumentLoaded());
    // No fake source outlives the failed load.
    EXPECT_EQ(state->alive.load(), 0);
}
