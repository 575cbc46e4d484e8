// Context help: the program's arguments, help targets shown in the manual (pages, named
// destinations, bookmarks, search), and the reading remembered per manual.
#include "GuiTestSupport.h"

#include "app/AboutWindow.h"
#include "app/CommandLine.h"
#include "app/ContextHelp.h"
#include "app/HelpNavigation.h"
#include "app/ReadingState.h"
#include "app/ViewerWindow.h"
#include "viewer/engine/EngineDocumentSource.h"
#include "viewer/pageview/FindPanel.h"
#include "viewer/pageview/PdfViewer.h"
#include "viewer/panes/NavigationPane.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace guitest;
using app::HelpTarget;

namespace {

// Path of the manual made by the fixture script; the manual tests stop at SetUp when it is
// missing.
const QString kManual = QStringLiteral(CALV_FIXTURE_DIR "/manual/help-manual.pdf");

// ---- the command line ---------------------------------------------------------------------------

struct CommandLineCase {
    const char* name;
    QStringList arguments; // after the program's name
    app::CommandLine::Outcome outcome;
    HelpTarget target;
    QString file; // relative to the current folder; empty for none
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, ParsesStrictly) {
    // Each case's arguments follow a fixed program name, because parseCommandLine is given the
    // whole list, name included.
    const CommandLineCase& c = GetParam();
    const app::CommandLine line =
        app::parseCommandLine(QStringList{QStringLiteral("calvarix-manual")} + c.arguments);
    EXPECT_EQ(line.outcome, c.outcome) << line.message.toStdString();
    // An error must carry a message for the user; its target and file are not checked.
    if (c.outcome == app::CommandLine::Outcome::Error) {
        EXPECT_FALSE(line.message.isEmpty());
        return;
    }
    // Help stops here too, since only a run has a target and a file to compare.
    if (c.outcome != app::CommandLine::Outcome::Run) return;
    EXPECT_EQ(line.target.kind, c.target.kind);
    EXPECT_EQ(line.target.value, c.target.value);
    // A relative file is expected back as an absolute path in the current folder, so manual.pdf
    // becomes that folder's manual.pdf. No file gives a null string.
    EXPECT_EQ(line.file, c.file.isEmpty() ? QString() : QDir::current().absoluteFilePath(c.file));
    // Only a start without any argument counts as plain; a file alone or a target alone does not.
    EXPECT_EQ(line.isPlainStart(), c.arguments.isEmpty());
}

using Outcome = app::CommandLine::Outcome;
using Kind = HelpTarget::Kind;
const QString kPdf = QStringLiteral("manual.pdf");

// The cases cover each target option and the --page=+7 form, which yields 7. They also cover
// values that look like options, -- ending the options, and the errors: a page that is zero, not a
// number or missing, two targets (even the same option twice), an empty bookmark, two files, and
// addresses in place of a file.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"Nothing", {}, Outcome::Run, {}, {}},
        CommandLineCase{"FileOnly", {kPdf}, Outcome::Run, {}, kPdf},
        CommandLineCase{"Page", {"--page", "12", kPdf}, Outcome::Run, {Kind::Page, "12"}, kPdf},
        CommandLineCase{"PageWithPlus", {"--page=+7"}, Outcome::Run, {Kind::Page, "7"}, {}},
        CommandLineCase{"Dest", {"--dest", "chapter-3"}, Outcome::Run, {Kind::Destination, "chapter-3"}, {}},
        CommandLineCase{"Bookmark",
                        {"--bookmark", "3.2 功能区与快捷键", kPdf},
                        Outcome::Run,
                        {Kind::Bookmark, "3.2 功能区与快捷键"},
                        kPdf},
        CommandLineCase{"Search", {"--search", "快捷键"}, Outcome::Run, {Kind::Search, "快捷键"}, {}},
        CommandLineCase{"SearchTextLikeAnOption", {"--search", "-x"}, Outcome::Run, {Kind::Search, "-x"}, {}},
        CommandLineCase{"FileAfterDoubleDash", {"--", "-odd.pdf"}, Outcome::Run, {}, "-odd.pdf"},
        CommandLineCase{"Help", {"--help"}, Outcome::Help, {}, {}},
        CommandLineCase{"PageZero", {"--page", "0"}, Outcome::Error, {}, {}},
        CommandLineCase{"PageNotANumber", {"--page", "3a"}, Outcome::Error, {}, {}},
        CommandLineCase{"PageMissingValue", {"--page"}, Outcome::Error, {}, {}},
        CommandLineCase{"TwoTargets", {"--page", "2", "--dest", "a"}, Outcome::Error, {}, {}},
        CommandLineCase{"SameTargetTwice", {"--dest", "a", "--dest", "b"}, Outcome::Error, {}, {}},
        CommandLineCase{"EmptyBookmark", {"--bookmark", ""}, Outcome::Error, {}, {}},
        CommandLineCase{"TwoFiles", {"a.pdf", "b.pdf"}, Outcome::Error, {}, {}},
        CommandLineCase{"FileUrl", {"file:///tmp/manual.pdf"}, Outcome::Error, {}, {}},
        CommandLineCase{"WebAddress", {"https://example.com/manual.pdf"}, Outcome::Error, {}, {}},
        CommandLineCase{"UnknownOption", {"--chapter", "3"}, Outcome::Error, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- bookmark titles ----------------------------------------------------------------------------

viewer::OutlineNode node(const QString& title, int page, std::vector<viewer::OutlineNode> children = {}) {
    // Builds an outline node with only a title, a page and children, since findBookmark is only
    // asked which node matches.
    viewer::OutlineNode n;
    n.title = title;
    n.pageIndex = page;
    n.children = std::move(children);
    return n;
}

TEST(FindBookmark, ExactTitleFirstThenWithoutWhiteSpaceAndWidth) {
    // Two titles differ only by a space, so exact and loose matching give different answers. The
    // last entry's second child uses full-width letters and a full-width space.
    const std::vector<viewer::OutlineNode> outline{
        node(QStringLiteral("1 概述"), 0),
        node(QStringLiteral("Set up"), 1),
        node(QStringLiteral("Setup"), 2),
        node(QStringLiteral("3 界面"), 3,
             {node(QStringLiteral("3.2 功能区与快捷键"), 4), node(QStringLiteral("ＡＢＣ　全角标题"), 5)}),
    };
    const struct {
        const char* title;
        int page; // -1: none
    } cases[] = {
        {"Setup", 2},                 // exact, although "Set up" comes first and matches loosely
        {"Set up", 1},                // exact
        {"S e t u p", 1},             // loosely: the first in reading order
        {"3.2 功能区与快捷键", 4},    // in a child
        {"3.2功能区与快捷键", 4},     // without the space
        {"３.２　功能区与快捷键", 4}, // full-width digits and space
        {"ABC 全角标题", 5},          // half-width for a full-width title
        {"3.2 功能区", -1},           // a part of a title is not the title
        {"setup", -1},                // case counts
        {"   ", -1},
    };
    // findBookmark looks through children too; a miss gives nullptr, recorded as -1.
    for (const auto& c : cases) {
        const viewer::OutlineNode* found = app::findBookmark(outline, QString::fromUtf8(c.title));
        EXPECT_EQ(found ? found->pageIndex : -1, c.page) << c.title;
    }
}

// ---- targets in the fixture manual ---------------------------------------------------------------

struct ManualFixture : ::testing::Test {
    // desktop records what would be opened outside the program, and folder holds the reading-state
    // file of each test.
    RecordingDesktop desktop;
    app::AboutWindow about;
    QTemporaryDir folder;
    std::unique_ptr<app::ViewerWindow> window;

    void SetUp() override {
        // The manual is made by a script, so a missing file stops the test with a hint instead of
        // failing later.
        ASSERT_TRUE(QFile::exists(kManual)) << "run tests/fixtures/manual/make-fixtures.sh";
        window = newWindow();
    }
    std::unique_ptr<app::ViewerWindow> newWindow() {
        // The window uses the real engine source, so destinations, bookmarks and search come from
        // the manual's actual content.
        auto w = std::make_unique<app::ViewerWindow>(&desktop, &about);
        w->pdfViewer()->setDocumentSourceFactory([] { return viewer::createEngineDocumentSource(); });
        w->resize(1000, 700);
        return w;
    }
    std::unique_ptr<app::ReadingStateStore> store() {
        // Each call makes a new store on the same file in folder, so a store made after a window
        // closes reads what the earlier one wrote.
        return std::make_unique<app::ReadingStateStore>(std::make_unique<QSettings>(
            folder.filePath(QStringLiteral("reading.ini")), QSettings::IniFormat));
    }
    viewer::PdfViewer* viewer() { return window->pdfViewer(); }
};

TEST_F(ManualFixture, EachTargetKindOpensItsPlaceAndAnUnknownOneOpensPageOne) {
    // Targets count pages from 1 and the viewer from 0, so "5" shows index 4. A page past the end,
    // a missing name or bookmark, and a bookmark whose action leaves the document all fall back to
    // index 0 with a message.
    const struct {
        const char* name;
        HelpTarget target;
        int page;          // 0-based page shown
        const char* quote; // a part of the status message; empty: no message
    } cases[] = {
        {"page", {Kind::Page, "5"}, 4, ""},
        {"page beyond the end", {Kind::Page, "99"}, 0, "99"},
        {"name-tree destination", {Kind::Destination, "chapter-3"}, 4, ""},
        {"destination dictionary", {Kind::Destination, "intro"}, 1, ""},
        {"catalog destination", {Kind::Destination, "legacy"}, 5, ""},
        {"non-Latin name", {Kind::Destination, "功能区"}, 3, ""},
        {"unknown destination", {Kind::Destination, "chapter-9"}, 0, "chapter-9"},
        {"bookmark with a go-to action", {Kind::Bookmark, "3.2 功能区与快捷键"}, 3, ""},
        {"bookmark without the space", {Kind::Bookmark, "3.2功能区与快捷键"}, 3, ""},
        {"bookmark to a named destination", {Kind::Bookmark, "3.2.1 Tabs"}, 4, ""},
        {"exact bookmark first", {Kind::Bookmark, "Setup"}, 2, ""},
        {"unknown bookmark", {Kind::Bookmark, "9.9 Nothing"}, 0, "9.9 Nothing"},
        {"bookmark that launches a program", {Kind::Bookmark, "Run a program"}, 0, "Run a program"},
        {"bookmark to an address", {Kind::Bookmark, "Open the web"}, 0, "Open the web"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new ContextHelp for each case, without a reading store, so no remembered reading
        // interferes.
        app::ContextHelp help(window.get(), nullptr);
        // Start somewhere else, so that "page 1" is something the target did.
        ASSERT_TRUE(help.open(kManual, {Kind::Page, "3"}));
        // Page "3" counts from 1 and shows index 2.
        ASSERT_EQ(viewer()->currentPageIndex(), 2);
        // handOver is taken because the same manual is already shown; the target then decides the
        // page.
        ASSERT_TRUE(help.handOver(kManual, c.target));
        EXPECT_EQ(viewer()->currentPageIndex(), c.page);
        // A target that cannot be reached names itself in the status message, while a reached one
        // leaves the message empty.
        if (*c.quote)
            EXPECT_TRUE(window->statusMessage().contains(QString::fromUtf8(c.quote)))
                << window->statusMessage().toStdString();
        else
            EXPECT_EQ(window->statusMessage(), QString());
    }
    // No bookmark's own action ran: nothing was opened outside.
    EXPECT_TRUE(desktop.openedUrls.empty());
}

TEST_F(ManualFixture, ADestinationPlacesItsPointAtTheTopOfTheView) {
    app::ContextHelp help(window.get(), nullptr);
    ASSERT_TRUE(help.open(kManual, {Kind::Destination, "chapter-3"}));
    // [page 5 /XYZ 0 300 null]: 100 units below the top of a 400-unit page, at 100 percent.
    const QRect page = viewer()->pageBounds(4);
    EXPECT_NEAR(-page.top(), 100 * 96 / 72, 2);
}

TEST_F(ManualFixture, SearchShowsTheFirstMatchOrHandsTheTextToTheFindPanel) {
    {
        // No find panel: the first match is shown, a little below the top of the view.
        app::ContextHelp help(window.get(), nullptr);
        // An empty find-text function means no find panel takes the text, so ContextHelp shows the
        // first match itself and reports its page in the status bar.
        help.setFindText({});
        ASSERT_TRUE(help.open(kManual, {Kind::Search, "ribbon SHORTCUTS"}));
        // The search ignores case: "ribbon SHORTCUTS" finds "Ribbon shortcuts" on page index 3.
        EXPECT_EQ(viewer()->currentPageIndex(), 3);
        // "Ribbon shortcuts" stands on the base line 200 of the 400-unit page in 14-point
        // Helvetica (ascent about 10 units); 36 units are left above it: about 154 units, 205
        // pixels, of the page are above the view.
        EXPECT_NEAR(-viewer()->pageBounds(3).top(), 205, 12);
        EXPECT_TRUE(window->statusMessage().contains(QStringLiteral("第 4 页")))
            << window->statusMessage().toStdString();
        // A second search handed over to the shown manual lands on the first match of the new
        // text, on page index 0, and names that text in the status bar.
        ASSERT_TRUE(help.handOver(kManual, {Kind::Search, "Toolbar"}));
        EXPECT_EQ(viewer()->currentPageIndex(), 0);
        EXPECT_TRUE(window->statusMessage().contains(QStringLiteral("Toolbar")));
    }
    app::ContextHelp help(window.get(), nullptr);
    QStringList searched;
    // With a find-text function the text goes to it unchanged, exactly once, and no status message
    // is written.
    help.setFindText([&](const QString& text) { searched << text; });
    ASSERT_TRUE(help.open(kManual, {Kind::Search, "Ribbon shortcuts"}));
    EXPECT_EQ(searched, QStringList{QStringLiteral("Ribbon shortcuts")});
    EXPECT_EQ(window->statusMessage(), QString());
}

TEST_F(ManualFixture, SearchOpensTheFindPanelWithTheTextAtTheFirstMatch) {
    app::ContextHelp help(window.get(), nullptr);
    // Without setFindText the viewer's own find panel runs the search, which ends with
    // searchFinished.
    QSignalSpy finished(viewer(), &viewer::PdfViewer::searchFinished);
    ASSERT_TRUE(help.open(kManual, {Kind::Search, "ribbon SHORTCUTS"}));
    // The signal may already have been sent before wait starts, so the count is checked first;
    // wait then allows up to ten seconds.
    ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
    EXPECT_TRUE(viewer()->isFindPanelVisible());
    EXPECT_EQ(viewer()->findPanel()->text(), QStringLiteral("ribbon SHORTCUTS"));
    // The panel keeps the text as given, and the match on page index 3 is also the page shown.
    EXPECT_EQ(viewer()->searchMatchPage(), 3);
    EXPECT_EQ(viewer()->currentPageIndex(), 3);
    EXPECT_EQ(window->statusMessage(), QString());

    // A text the manual does not hold: the status bar says so, no box is shown.
    finished.clear();
    ASSERT_TRUE(help.handOver(kManual, {Kind::Search, "zebra crossing"}));
    ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
    EXPECT_TRUE(window->statusMessage().contains(QStringLiteral("zebra crossing")))
        << window->statusMessage().toStdString();
    // A failed search is reported in the status bar only, and no modal box is left open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A search asked for from outside shows the first match in the manual: a fresh start, a reader
// that shows another page, and the same search asked for again all land on it.
TEST_F(ManualFixture, EverySearchFromOutsideShowsTheFirstMatchInTheManual) {
    app::ContextHelp help(window.get(), nullptr);
    QSignalSpy finished(viewer(), &viewer::PdfViewer::searchFinished);
    // Returns the match page, -2 when the request was refused or -3 when no searchFinished came
    // within ten seconds, so each failure shows up as its own value in the expectation.
    const auto searched = [&](const std::function<bool()>& ask) {
        finished.clear();
        if (!ask()) return -2;
        if (finished.count() == 0 && !finished.wait(10000)) return -3;
        return viewer()->searchMatchPage();
    };
    // Every page says "Page n".
    EXPECT_EQ(searched([&] { return help.open(kManual, {Kind::Search, "Page"}); }), 0) << "fresh start";
    // Moving to page index 4 checks that the first match found does not depend on the page shown.
    viewer()->setCurrentPageIndex(4);
    EXPECT_EQ(searched([&] { return help.handOver(kManual, {Kind::Search, "Page"}); }), 0) << "on page 5";
    // Asking for the same text again must not move on to the next match.
    EXPECT_EQ(searched([&] { return help.handOver(kManual, {Kind::Search, "Page"}); }), 0) << "again";
    EXPECT_EQ(viewer()->currentPageIndex(), 0);
}

// The message about a target the manual lacks goes as soon as the user moves on.
TEST_F(ManualFixture, TheMessageAboutAMissingTargetGoesWithTheNextMove) {
    // Each move is tried after each missing target, six rounds in all, each with a fresh
    // ContextHelp.
    const struct {
        const char* name;
        std::function<void()> move;
    } moves[] = {
        {"next page", [&] { viewer()->goToNextPage(); }},
        {"scrolling",
         [&] { viewer()->verticalScrollBar()->setValue(viewer()->verticalScrollBar()->value() + 40); }},
        {"zoom", [&] { viewer()->zoomIn(); }},
    };
    const HelpTarget targets[] = {{Kind::Destination, "chapter-9"}, {Kind::Bookmark, "9.9 Nothing"}};
    for (const auto& move : moves)
        for (const HelpTarget& target : targets) {
            SCOPED_TRACE(std::string(move.name) + " after " + target.value.toStdString());
            app::ContextHelp help(window.get(), nullptr);
            ASSERT_TRUE(help.open(kManual, target));
            // Lets any queued work from opening finish before the message is checked, so only the
            // move that follows can clear it.
            QCoreApplication::processEvents();
            ASSERT_TRUE(window->statusMessage().contains(target.value));
            move.move();
            EXPECT_EQ(window->statusMessage(), QString());
        }
}

// A fake source behind an empty file: the file exists, so the open succeeds, but nothing can be
// searched.
TEST(ContextHelpSearch, ADocumentThatCannotBeSearchedSaysSo) {
    RecordingDesktop desktop;
    app::AboutWindow about;
    app::ViewerWindow window(&desktop, &about);
    window.pdfViewer()->setDocumentSourceFactory(fakeFactory(std::make_shared<FakeDocumentState>()));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("fake.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    app::ContextHelp help(&window, nullptr);
    ASSERT_TRUE(help.open(path, {Kind::Search, "快捷键"}));
    // The view stays on the first page, and the status message names the text that could not be
    // searched for.
    EXPECT_EQ(window.pdfViewer()->currentPageIndex(), 0);
    EXPECT_TRUE(window.statusMessage().contains(QStringLiteral("快捷键")));
}

TEST_F(ManualFixture, AHandOverIsTakenOnlyForTheManualShownInAVisibleWindow) {
    app::ContextHelp help(window.get(), nullptr);
    // Nothing is shown yet, so the hand-over is refused.
    EXPECT_FALSE(help.handOver(kManual, {Kind::Page, "2"})); // nothing shown yet
    ASSERT_TRUE(help.open(kManual, {}));
    const QString copy = folder.filePath(QStringLiteral("other.pdf"));
    ASSERT_TRUE(QFile::copy(kManual, copy));
    // A copy has the same content but is another file, so it is refused and the page does not
    // move.
    EXPECT_FALSE(help.handOver(copy, {Kind::Page, "2"}));
    EXPECT_EQ(viewer()->currentPageIndex(), 0);
    // The same file under another spelling of its path is the same manual.
    const QString spelled = QStringLiteral(CALV_FIXTURE_DIR "/manual/../manual/help-manual.pdf");
    EXPECT_TRUE(help.handOver(spelled, {Kind::Page, "2"}));
    EXPECT_EQ(viewer()->currentPageIndex(), 1);
    // Once the window is closed no hand-over is taken, even for the right manual.
    window->close();
    EXPECT_FALSE(help.handOver(kManual, {Kind::Page, "4"}));
}

TEST_F(ManualFixture, AFileThatCannotBeOpenedIsReportedInTheErrorBox) {
    app::ContextHelp help(window.get(), nullptr);
    // Answers the error box with Ok and keeps its text; exactly one box must come, and it must
    // name the missing file.
    MessageBoxAnswerer answerer(QMessageBox::Ok);
    EXPECT_FALSE(help.open(folder.filePath(QStringLiteral("missing.pdf")), {Kind::Page, "2"}));
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_TRUE(answerer.texts[0].contains(QStringLiteral("missing.pdf")));
    // A failed open does not show the window.
    EXPECT_FALSE(window->isVisible());
}

// ---- remembered reading ----------------------------------------------------------------------------

TEST_F(ManualFixture, ReadingIsRestoredWhenTheManualOpensAgainWithoutATarget) {
    {
        app::ContextHelp help(window.get(), store());
        ASSERT_TRUE(help.open(kManual, {}));
        // Every part of the reading is changed here: zoom, rotation, page, scroll offset, the
        // pane's active page and its state.
        viewer()->setZoomFactor(150);
        viewer()->rotateClockwise();
        viewer()->setCurrentPageIndex(3);
        viewer()->verticalScrollBar()->setValue(viewer()->verticalScrollBar()->value() + 120);
        viewer()->navigationPane()->setActivePage(viewer::NavigationPageKind::Bookmarks);
        viewer()->navigationPane()->setActivePageState(viewer::PaneWindowState::Normal);
        window->close(); // saved when the window closes
    }
    // A new window and a new store over the same file stand for the next start of the program.
    window = newWindow();
    app::ContextHelp help(window.get(), store());
    ASSERT_TRUE(help.open(kManual, {}));
    EXPECT_EQ(viewer()->currentPageIndex(), 3);
    EXPECT_EQ(viewer()->zoomFactor(), 150);
    // One clockwise turn is expected back as Minus90.
    EXPECT_EQ(viewer()->rotationAngle(), viewer::RotationAngle::Minus90);
    EXPECT_EQ(viewer()->navigationPane()->activePage(), viewer::NavigationPageKind::Bookmarks);
    EXPECT_EQ(viewer()->navigationPane()->activePageState(), viewer::PaneWindowState::Normal);
    // The page's top lies as far above the view as when the window closed (one view gap
    // of 30 * 1.5 pixels above the page, then 120 pixels scrolled).
    EXPECT_NEAR(viewer()->pageBounds(3).top(), -(120 - 45), 2);
    // Going back does not lead to the page the manual would have opened at.
    EXPECT_FALSE(viewer()->canGoToPrevView());
}

TEST_F(ManualFixture, ATargetWinsOverTheRememberedReading) {
    {
        app::ContextHelp help(window.get(), store());
        ASSERT_TRUE(help.open(kManual, {}));
        // Page-width zoom and page index 5 are remembered here, to show that a target replaces
        // both.
        viewer()->setZoomMode(viewer::ZoomMode::PageWidth);
        viewer()->setCurrentPageIndex(5);
        window->close();
    }
    window = newWindow();
    {
        app::ContextHelp help(window.get(), store());
        // With a target, the manual opens at the target's page with zoom mode None at 100 percent,
        // not at the remembered page width.
        ASSERT_TRUE(help.open(kManual, {Kind::Page, "2"}));
        EXPECT_EQ(viewer()->currentPageIndex(), 1);
        EXPECT_EQ(viewer()->zoomMode(), viewer::ZoomMode::None);
        EXPECT_EQ(viewer()->zoomFactor(), 100);
        window->close();
    }
    // What the target showed is now the remembered reading.
    window = newWindow();
    app::ContextHelp help(window.get(), store());
    ASSERT_TRUE(help.open(kManual, {}));
    EXPECT_EQ(viewer()->currentPageIndex(), 1);
}

TEST_F(ManualFixture, WithoutAStoreNothingIsWritten) {
    // No store is given, so closing the window must not create the reading file.
    app::ContextHelp help(window.get(), nullptr);
    ASSERT_TRUE(help.open(kManual, {Kind::Page, "4"}));
    window->close();
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("reading.ini"))));
}

// A document without a file identifier is known by its path, size and modification time.
TEST(ManualKey, FileIdentifierElsePathSizeAndTime) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("m.pdf"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A file that only begins like a PDF; after the fake source loads it, its key is expected
        // to contain the file name.
        file.write("%PDF-1.4\n");
    }
    auto state = std::make_shared<FakeDocumentState>();
    FakeDocumentSource document(state);
    document.load(path, {});
    const QString first = app::manualKey(document);
    EXPECT_TRUE(first.contains(QStringLiteral("m.pdf"))) << first.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Only the modification time changes here, yet the key must differ.
    ASSERT_TRUE(
        file.setFileTime(QDateTime::fromSecsSinceEpoch(1600000000), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_NE(app::manualKey(document), first);

    auto engine = viewer::createEngineDocumentSource();
    engine->load(kManual, {});
    // The fixture manual's key takes the id: form built from its file identifier.
    EXPECT_EQ(app::manualKey(*engine), QStringLiteral("id:00112233445566778899aabbccddeeff"));
}

TEST(ReadingStateStore, KeepsTheFiftyMostRecentManuals) {
    QTemporaryDir folder;
    app::ReadingStateStore store(
        std::make_unique<QSettings>(folder.filePath(QStringLiteral("r.ini")), QSettings::IniFormat));
    // Saves 55 manuals in order, each with its own index as page, so a kept entry can be checked
    // for its own values.
    for (int i = 0; i < 55; ++i) {
        app::ReadingState state;
        state.pageIndex = i;
        store.save(QStringLiteral("manual-%1").arg(i), state);
    }
    // Reading manual 2 again makes it recent; 56 manuals were seen, the 6 oldest (0, 1, 3 to 6) go.
    store.save(QStringLiteral("manual-2"), app::ReadingState{});
    store.save(QStringLiteral("manual-55"), app::ReadingState{});
    // 56 distinct manuals less the 6 oldest leave 50.
    EXPECT_EQ(store.count(), 50);
    for (int gone : {0, 1, 3, 4, 5, 6})
        EXPECT_FALSE(store.load(QStringLiteral("manual-%1").arg(gone))) << gone;
    for (int kept : {2, 7, 54, 55})
        EXPECT_TRUE(store.load(QStringLiteral("manual-%1").arg(kept))) << kept;
    // The kept manual-54 still has the page it was saved with.
    EXPECT_EQ(store.load(QStringLiteral("manual-54"))->pageIndex, 54);
}

TEST(ReadingStateStore, DamagedValuesAreBroughtIntoRange) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("r.ini"));
    app::ReadingStateStore store(std::make_unique<QSettings>(path, QSettings::IniFormat));
    // One save makes the store's only group under manuals; its name is read back rather than
    // assumed to be k.
    store.save(QStringLiteral("k"), app::ReadingState{});
    {
        QSettings raw(path, QSettings::IniFormat);
        raw.beginGroup(QStringLiteral("manuals"));
        ASSERT_EQ(raw.childGroups().size(), 1);
        const QString group = raw.childGroups().front();
        // Writes a negative page, an offset that is not a number and a zoom that is not a number
        // straight into the file.
        raw.setValue(group + QStringLiteral("/page"), -7);
        raw.setValue(group + QStringLiteral("/offsetY"), QStringLiteral("nan"));
        raw.setValue(group + QStringLiteral("/zoom"), QStringLiteral("lots"));
        raw.endGroup();
    }
    const std::optional<app::ReadingState> state = store.load(QStringLiteral("k"));
    ASSERT_TRUE(state);
    // The damaged values come back as page 0, offset 0 and zoom 100.
    EXPECT_EQ(state->pageIndex, 0);
    EXPECT_EQ(state->offsetY, 0);
    EXPECT_EQ(state->zoomFactor, 100);
}

} // namespace
