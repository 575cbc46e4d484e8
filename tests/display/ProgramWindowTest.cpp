// The program's window on a real X server: it opens a manual, draws its page and closes from the
// title bar.
#include "display/RealDisplay.h"

namespace displaytest {
namespace {

const char* const kSampleManual = "samples/manual/CalvarixV2025-用户手册.pdf";

class ProgramWindow : public RealDisplayTest {};

TEST_F(ProgramWindow, OpensTheManualDrawsItsPageAndClosesFromTheTitleBar) {
    startProgram({sourcePath(kSampleManual)}, 1000, 760);
    if (HasFatalFailure()) return;
    const QImage shot = windowShot();
    ASSERT_FALSE(shot.isNull());
    // Text of the page is drawn in the middle of the window, below the ribbon.
    const QPoint ink =
        findDarkPixel(shot, QRect(shot.width() / 4, shot.height() / 3, shot.width() / 2, shot.height() / 2));
    EXPECT_GE(ink.x(), 0) << "no page text on the screen; see " << tempDir();
    EXPECT_NE(windowName(window()).find("CalvarixV2025"), std::string::npos) << windowName(window());

    closeFromWindowManager();
    EXPECT_EQ(waitForExit(5000), 0) << "an unchanged document closes from the title bar at once";
}

} // namespace
} // namespace displaytest
