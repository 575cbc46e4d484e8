// The page view of the real program as a person meets it on an X display: click series select
// text, the keyboard table works wherever the focus is, zooming keeps the reading position deep
// in a long manual, and a found match is shown where no panel covers it.
#include "display/RealDisplay.h"

#include <QDir>
#include <QDirIterator>
#include <QSettings>
#include <QString>

#include <cmath>
#include <functional>

namespace displaytest {
namespace {

const char* const kSampleManual = "samples/manual/CalvarixV2025-用户手册.pdf";
constexpr QRgb kViewBackground = 0xFFE6E6E6; // around the pages
constexpr double kPixelsPerPoint = 96.0 / 72.0;

// What the program remembered of the manual when it closed: the page at the top of the view,
// how far that page's top lies above the view (a share of the page's height), zoom, rotation.
struct Reading {
    int page = -1;
    double offsetY = 0;
    int zoom = 0;
    int rotation = 0;
};

class PageView : public RealDisplayTest {
protected:
    // Closes the program from the title bar and reads what it remembered.
    Reading closeAndRead() {
        closeFromWindowManager();
        EXPECT_EQ(waitForExit(10000), 0);
        Reading reading;
        QDirIterator files(QString::fromStdString(tempDir() + "/config"), {QStringLiteral("*.ini")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QSettings settings(files.next(), QSettings::IniFormat);
            settings.beginGroup(QStringLiteral("manuals"));
            const QStringList manuals = settings.childGroups();
            if (manuals.isEmpty()) continue;
            settings.beginGroup(manuals.front());
            reading.page = settings.value(QStringLiteral("page"), -1).toInt();
            reading.offsetY = settings.value(QStringLiteral("offsetY"), 0).toDouble();
            reading.zoom = settings.value(QStringLiteral("zoom"), 0).toInt();
            reading.rotation = settings.value(QStringLiteral("rotation"), 0).toInt();
        }
        return reading;
    }

    // The page drawn in the middle of the view: its rectangle in the window (the white inside of
    // its frame), found from the grey around the pages; empty when none is seen.
    static QRect pageInView(const QImage& shot) {
        // A row of the view's grey, the page's frame, then a long white run: the page's left edge
        // in a row between two lines of text.
        QRect found;
        for (int y = shot.height() / 3; y < shot.height() * 2 / 3 && found.isNull(); ++y) {
            int x = 0;
            while (x < shot.width() && shot.pixel(x, y) != kViewBackground)
                ++x;
            for (; x < shot.width(); ++x) {
                if (shot.pixel(x, y) != 0xFFFFFFFF) continue;
                int end = x;
                while (end < shot.width() && shot.pixel(end, y) == 0xFFFFFFFF)
                    ++end;
                // The page's own left edge: grey, its frame, then white.
                const bool edge = (x >= 2 && shot.pixel(x - 2, y) == kViewBackground) ||
                                  (x >= 3 && shot.pixel(x - 3, y) == kViewBackground);
                if (edge && end - x >= 300) {
                    found = QRect(x, y, end - x, 1);
                    break;
                }
                x = end;
            }
        }
        if (found.isNull()) return {};
        // Up and down the page's left edge: white until the frame.
        const int column = found.left() + 2;
        int top = found.top(), bottom = found.top();
        while (top > 0 && shot.pixel(column, top - 1) == 0xFFFFFFFF)
            --top;
        while (bottom + 1 < shot.height() && shot.pixel(column, bottom + 1) == 0xFFFFFFFF)
            ++bottom;
        return QRect(found.left(), top, found.width(), bottom - top + 1);
    }
};

// Two quick clicks select a word, three its line, four the page: X11 sends the second click of a
// series as a double-click event, not as a press.
TEST_F(PageView, QuickClicksSelectAWordALineAndThePage) {
    startProgram({"--page", "5", sourcePath(kSampleManual)});
    if (HasFatalFailure()) return;
    const QImage shot = windowShot();
    shot.save(QString::fromStdString(tempDir() + "/page5.png"));
    const QRect page = pageInView(shot);
    ASSERT_FALSE(page.isEmpty()) << "no page found; see " << tempDir();
    // The running head "《CalvarixV2025》 - 产品简介": "Calvarix" from x 146 to 180 points, the line
    // from 32 to 43 points below the top of the page.
    const QPoint word(page.left() + int(165 * kPixelsPerPoint), page.top() + int(38 * kPixelsPerPoint));
    const struct {
        int clicks;
        std::vector<std::string> has;
        std::vector<std::string> hasNot;
    } cases[] = {
        {2, {"CalvarixV2025"}, {"产品简介", " "}},
        {3, {"CalvarixV2025", "产品简介"}, {"\n", "适用范围"}},
        {4, {"CalvarixV2025", "产品简介", "适用范围", "\n"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.clicks) + " clicks");
        clearClipboard();
        click(word.x(), word.y(), c.clicks);
        key("ctrl+c");
        std::string copied;
        waitUntil([&] { return !(copied = clipboard()).empty(); }, 3000);
        for (const std::string& part : c.has)
            EXPECT_NE(copied.find(part), std::string::npos) << "copied: " << copied;
        for (const std::string& part : c.hasNot)
            EXPECT_EQ(copied.find(part), std::string::npos) << "copied: " << copied;
        // The next series starts well after this one.
        moveMouse(word.x() + 200, word.y() + 300);
        waitUntil([] { return false; }, 800);
    }
}

// The keyboard table of the window, key by key, each in a program of its own: what a key did is
// read from outside (the remembered reading after closing, the clipboard, a dialog), with the
// focus in the page view as after opening, or in the find box.
TEST_F(PageView, EveryKeyOfTheKeyboardTableWorks) {
    enum class Look { Reading, Clipboard, Dialog };
    const struct {
        const char* name;
        const char* page; // where the program starts
        std::vector<std::string> keys;
        std::string typed; // typed after the keys, then Ctrl+A and Ctrl+C
        Look look;
        int pageIndex; // Look::Reading: the page at the top of the view (-1: not checked)
        int zoom;
        int rotation;
        const char* copied; // Look::Clipboard: a part of the clipboard
    } cases[] = {
        {"Ctrl+P prints", "5", {"ctrl+p"}, "", Look::Dialog, -1, 0, 0, ""},
        {"Ctrl+P from the find box", "5", {"ctrl+f", "ctrl+p"}, "", Look::Dialog, -1, 0, 0, ""},
        {"Ctrl+F opens the find box", "5", {"ctrl+f"}, "Calvarix", Look::Clipboard, -1, 0, 0, ""},
        {"F3 opens the find box", "5", {"F3"}, "manual", Look::Clipboard, -1, 0, 0, ""},
        {"Esc closes the find box", "5", {"ctrl+f", "Escape"}, "", Look::Clipboard, -1, 0, 0, "本软件适用于"},
        {"Ctrl+A and Ctrl+C copy every page", "5", {}, "", Look::Clipboard, -1, 0, 0, "CalvarixV2025"},
        {"Ctrl+Down", "5", {"ctrl+Down"}, "", Look::Reading, 5, 100, 0, ""},
        {"Ctrl+Up", "5", {"ctrl+Up"}, "", Look::Reading, 3, 100, 0, ""},
        {"Right without a caret", "5", {"Right"}, "", Look::Reading, 5, 100, 0, ""},
        {"Left without a caret", "5", {"Left"}, "", Look::Reading, 3, 100, 0, ""},
        {"Home", "5", {"Home"}, "", Look::Reading, 0, 100, 0, ""},
        {"End", "5", {"End"}, "", Look::Reading, 40, 100, 0, ""},
        {"Page Down", "5", {"Next", "Next"}, "", Look::Reading, 5, 100, 0, ""},
        {"Alt+Left after Ctrl+Down",
         "5",
         {"ctrl+Down", "ctrl+Down", "alt+Left"},
         "",
         Look::Reading,
         4,
         100,
         0,
         ""},
        {"Ctrl+keypad plus", "5", {"ctrl+KP_Add"}, "", Look::Reading, 4, 108, 0, ""},
        {"Ctrl+keypad minus", "5", {"ctrl+KP_Subtract"}, "", Look::Reading, 4, 92, 0, ""},
        {"Ctrl+Shift+keypad plus", "5", {"ctrl+shift+KP_Add"}, "", Look::Reading, 4, 100, -90, ""},
        {"Ctrl+Shift+keypad minus", "5", {"ctrl+shift+KP_Subtract"}, "", Look::Reading, 4, 100, 90, ""},
        {"Tab and Enter follow the first link", "2", {"Tab", "Return"}, "", Look::Reading, 25, 100, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startProgram({"--page", c.page, sourcePath(kSampleManual)});
        if (HasFatalFailure()) return;
        clearClipboard();
        for (const std::string& k : c.keys)
            key(k);
        switch (c.look) {
        case Look::Dialog: {
            const unsigned long dialog = waitForDialog(5000);
            EXPECT_NE(dialog, 0ul) << "no dialog";
            if (dialog != 0) {
                EXPECT_EQ(windowName(dialog), "打印");
                key("Escape");
                EXPECT_TRUE(waitUntil([&] { return programWindows().size() == 1; }, 5000));
            }
            closeAndRead();
            break;
        }
        case Look::Clipboard: {
            if (!c.typed.empty()) typeText(c.typed);
            key("ctrl+a");
            key("ctrl+c");
            std::string copied;
            waitUntil([&] { return !(copied = clipboard()).empty(); }, 5000);
            if (!c.typed.empty())
                EXPECT_EQ(copied, c.typed);
            else
                EXPECT_NE(copied.find(c.copied), std::string::npos) << copied.substr(0, 200);
            closeAndRead();
            break;
        }
        case Look::Reading: {
            waitForStillWindow();
            const Reading reading = closeAndRead();
            if (c.pageIndex >= 0) {
                EXPECT_EQ(reading.page, c.pageIndex);
            }
            EXPECT_EQ(reading.zoom, c.zoom);
            EXPECT_EQ(reading.rotation, c.rotation);
            break;
        }
        }
    }
}

// Zooming deep in the 4,000-page manual keeps the reading position: the keys (as the zoom buttons
// and the zoom box) keep the top of the view, the Ctrl+wheel the point under the mouse, to the
// pixel, on page 4000 as on page 1.
TEST_F(PageView, ZoomKeepsTheReadingPositionDeepInALongManual) {
    const std::string manual = benchFile("manual-4000p.pdf");
    if (manual.empty()) GTEST_SKIP() << "the 4,000-page manual of bench/ is not there";
    const double pageHeight100 = 841.89 * kPixelsPerPoint; // A4
    const struct {
        const char* page;
        std::vector<std::string> keys;
        int wheelSteps; // Ctrl+wheel in the middle of the page (negative: up, zooming in)
        int zoom;
    } cases[] = {
        {"1", {"ctrl+KP_Add", "ctrl+KP_Add"}, 0, 116},
        {"2001", {"ctrl+KP_Add"}, 0, 108},
        {"2001", {"ctrl+KP_Add", "ctrl+KP_Add"}, 0, 116},
        {"2001", {"ctrl+KP_Subtract"}, 0, 92},
        {"4000", {"ctrl+KP_Add", "ctrl+KP_Add"}, 0, 116},
        {"2001", {}, -1, 108},
        {"4000", {}, -2, 116},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("page ") + c.page + (c.wheelSteps ? " with the wheel" : " with the keys"));
        startProgram({"--page", c.page, manual});
        if (HasFatalFailure()) return;
        const QRect page = pageInView(windowShot());
        ASSERT_FALSE(page.isEmpty()) << "no page found; see " << tempDir();
        const int pageTop = page.top() - 1; // the white starts below the frame line
        const double ratio = c.zoom / 100.0;
        const double height = std::round(std::round(pageHeight100) * ratio);
        // Where the page's top edge is expected below the top of the view after zooming: opened at
        // a page, the view shows the gap of 30 pixels above it.
        double expectedTop = 30 * ratio;
        if (c.wheelSteps == 0) {
            for (const std::string& k : c.keys)
                key(k);
        } else {
            const QPoint mouse(page.center().x(), pageTop + 400);
            wheel(mouse.x(), mouse.y(), c.wheelSteps, "ctrl");
            const double down = mouse.y() - pageTop; // into the page, at 100 percent
            expectedTop = 30 + down - down / std::round(pageHeight100) * height;
        }
        waitForStillWindow();
        windowShot().save(QString::fromStdString(tempDir() + "/zoomed-" + c.page + ".png"));
        const Reading reading = closeAndRead();
        EXPECT_EQ(reading.zoom, c.zoom);
        EXPECT_EQ(reading.page, std::stoi(c.page) - 1);
        EXPECT_NEAR(-reading.offsetY * height, expectedTop, 1.5);
    }
}

// A match already in sight leaves the view where it is; one out of sight comes about a third down
// the view, not under the find panel at the top.
TEST_F(PageView, AFoundMatchIsShownWhereNoPanelCoversIt) {
    startProgram({"--page", "5", sourcePath(kSampleManual)});
    if (HasFatalFailure()) return;
    const QRect page = pageInView(windowShot());
    ASSERT_FALSE(page.isEmpty()) << "no page found; see " << tempDir();
    const int viewTop = page.top() - 1 - 30; // opened at a page: 30 pixels of gap above it
    // The current match is drawn in blue over the page: light blue on white, green where the
    // yellow of every match lies under it.
    const auto matchOnScreen = [&](const QImage& shot) {
        QRect box;
        // Below the find panel and above the status bar (whose progress bar is blue too).
        for (int y = viewTop + 40; y < shot.height() - 40; ++y)
            for (int x = page.left(); x <= page.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                const auto near = [&](int r, int g, int b) {
                    return std::abs(c.red() - r) < 12 && std::abs(c.green() - g) < 12 &&
                           std::abs(c.blue() - b) < 12;
                };
                if (near(165, 207, 241) || near(165, 199, 176)) box |= QRect(x, y, 1, 1);
            }
        return box;
    };
    // "Ctrl" stands twice in a line near the foot of the view (Ctrl+Z, Ctrl+Y), and twice in a line
    // of the page below the view.
    key("ctrl+f");
    typeText("Ctrl");
    const struct {
        const char* key;
        bool inSight;
    } steps[] = {{"Return", true}, {"F3", true}, {"F3", false}};
    int step = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(++step);
        key(s.key);
        waitForStillWindow();
        const QImage shot = windowShot();
        shot.save(QString::fromStdString(tempDir() + "/match-" + std::to_string(step) + ".png"));
        const QRect match = matchOnScreen(shot);
        ASSERT_FALSE(match.isEmpty()) << "no match drawn; see " << tempDir();
        const int viewHeight = shot.height() - viewTop; // a little more than the view: the status bar
        if (s.inSight) {
            EXPECT_EQ(pageInView(shot).top(), page.top()) << "the view moved";
            EXPECT_GT(match.top() - viewTop, viewHeight / 2);
        } else {
            // A third down the view, well below the find panel.
            EXPECT_GT(match.top() - viewTop, viewHeight / 4);
            EXPECT_LT(match.bottom() - viewTop, viewHeight / 2);
        }
    }
}

} // namespace
} // namespace displaytest
