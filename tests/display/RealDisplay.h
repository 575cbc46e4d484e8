// Tests of the real program on a real X server. Offscreen tests with events made inside Qt go
// around faults a person meets at once (click series, shortcuts, closing from the title bar), so
// these tests start `calvarix-manual` as a process on Xvfb and drive it from outside, as a person
// would: XTest input through xdotool, the clipboard through xclip, the screen through `import`.
//
// One Xvfb and one private session bus serve a whole test binary (DisplayServer); each test gets
// a program of its own with a private HOME and XDG folders. Everything started is stopped by its
// process id. Without Xvfb, xdotool, xclip or import the tests skip with a message; with
// CALV_REQUIRE_DISPLAY=1 (as CI sets it) they fail instead.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace displaytest {

// A child process started with its own process group, so that stopping it stops what it started.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { stop(); }

    // Starts argv with the current environment plus `environment` ("NAME=value" entries).
    // `outputFd`, when not null, receives the read end of a pipe that the child's file
    // descriptor `childFd` writes to.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
               int* outputFd = nullptr, int childFd = -1, const std::string& logFile = {});
    bool running();
    // The exit code once the process ended within the time (-1 while it runs, -2 killed by a signal).
    int waitForExit(int timeoutMs);
    void signal(int sig);
    // SIGTERM, a short wait, then SIGKILL, for the whole process group.
    void stop();
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_reaped = false;
};

// The X server and session bus shared by the tests of one binary.
class DisplayServer {
public:
    static DisplayServer& instance();
    // Empty when the display is up, else why it cannot be.
    const std::string& unavailableReason() const { return m_reason; }
    const std::string& display() const { return m_display; }
    const std::string& busAddress() const { return m_bus; }
    void shutdown();

private:
    DisplayServer();
    std::string m_reason;
    std::string m_display;
    std::string m_bus;
    ChildProcess m_xvfb;
    ChildProcess m_dbus;
};

bool displayRequired();

struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class RealDisplayTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program with these arguments and waits until its main window is mapped at the
    // top left of the screen with this size and its contents have settled.
    void startProgram(const std::vector<std::string>& args, int width = 1200, int height = 900);
    unsigned long window() const { return m_window; }
    // The program's top-level windows that are shown (the main window and any dialogs).
    std::vector<unsigned long> programWindows();
    std::string windowName(unsigned long w);
    WindowGeometry geometry(unsigned long w = 0);
    void resizeWindow(int width, int height);

    // Input, as XTest events from xdotool; coordinates relative to the main window.
    void key(const std::string& keys);
    void typeText(const std::string& utf8);
    void click(int x, int y, int count = 1, int button = 1);
    void moveMouse(int x, int y);
    void drag(int x1, int y1, int x2, int y2);
    void wheel(int x, int y, int steps, const std::string& modifier = "");

    std::string clipboard();
    void clearClipboard();
    QImage screenshot(const std::string& name = "");
    QImage windowShot(unsigned long w = 0);
    // Waits until two shots of the window a short time apart are equal; false on timeout.
    bool waitForStillWindow(int timeoutMs = 8000, unsigned long w = 0);

    // Sends WM_DELETE_WINDOW as a window manager does when the title bar's close button is pressed.
    void closeFromWindowManager(unsigned long w = 0);
    void sendSignal(int sig) { m_program.signal(sig); }
    bool running() { return m_program.running(); }
    int waitForExit(int timeoutMs) { return m_program.waitForExit(timeoutMs); }
    bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
    // Waits for a new top-level window of the program other than the main window (a dialog).
    unsigned long waitForDialog(int timeoutMs = 5000);

    const std::string& tempDir() const { return m_temp; }
    // Runs a command with the test display in its environment; its standard output.
    std::string run(const std::string& commandLine, int* exitCode = nullptr);

private:
    std::string m_temp;
    ChildProcess m_program;
    unsigned long m_window = 0;
};

// The program, the sample manual and other files of the build.
std::string programPath();
std::string sourcePath(const std::string& relative);
std::string corpusFile(const std::string& name);
std::string benchFile(const std::string& name);

// Colour helpers for screenshots.
bool isDark(QRgb pixel, int threshold = 100);
// The first point of the rectangle (scanning rows) whose pixel is dark; (-1, -1) when none.
QPoint findDarkPixel(const QImage& image, const QRect& area, int threshold = 100);

} // namespace displaytest

// Use as `CALV_DISPLAY_UNAVAILABLE() << "why";` in a test body: skip, or fail when required.
#define CALV_DISPLAY_UNAVAILABLE()                                                                           \
    return ::testing::internal::AssertHelper(                                                                \
               displaytest::displayRequired() ? ::testing::TestPartResult::kFatalFailure                     \
                                              : ::testing::TestPartResult::kSkip,                            \
               __FILE__, __LINE__,                                                                           \
               displaytest::displayRequired() ? "CALV_REQUIRE_DISPLAY is set and this test cannot run"       \
                                              : "Skipped") = ::testing::Message()
