/*
 * Provides the shared machinery of the display tests. One DisplayServer starts a virtual X server
 * and a private session bus on its first use and exports DISPLAY and DBUS_SESSION_BUS_ADDRESS.
 * ChildProcess forks the helpers and the program under test, each into its own process group.
 * RealDisplayTest gives each test a fresh temporary home with XDG directories, starts the program
 * there, finds its main window and drives it with xdotool, xclip and import run as shell commands.
 * Screenshots come back as QImages, and waits poll until a condition holds or the window stops
 * changing; window calls rely on m_window, which startProgram sets.
 */
#include "display/RealDisplay.h"

#include <QDir>
#include <QFile>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Xlib last: its macros (Bool, Status, None) clash with Qt's headers.
#include <X11/Xlib.h>

// The child's environment in ChildProcess::start is built from this list of inherited entries.
extern char** environ;

namespace displaytest {

namespace {

using Clock = std::chrono::steady_clock;

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Looks for an executable file named tool in each PATH entry, falling back to /usr/bin:/bin when
// PATH is unset; empty entries are skipped.
bool onPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream parts(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(parts, dir, ':'))
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    return false;
}

// Reads from a file descriptor until a newline or the time is up.
std::string readLine(int fd, int timeoutMs) {
    std::string line;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        const int left =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        // At least 1 ms, so the last moments before the deadline still wait instead of returning
        // at once.
        if (poll(&p, 1, std::max(left, 1)) <= 0) continue;
        char c;
        // One byte at a time, so nothing after the newline is taken from the descriptor.
        const ssize_t n = read(fd, &c, 1);
        // End of file or a read error ends the line early; the caller may get what was read so
        // far, possibly nothing.
        if (n <= 0) break;
        if (c == '\n') return line;
        line.push_back(c);
    }
    return line;
}

// Wraps the text in single quotes and turns each single quote into '\'' (close, escaped quote,
// reopen); it's becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

// Strips only trailing newlines, carriage returns and spaces, as xdotool prints them.
std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

} // namespace

// ---- ChildProcess ----

bool ChildProcess::start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         int* outputFd, int childFd, const std::string& logFile) {
    int pipeFds[2] = {-1, -1};
    // The pipe is made only when the caller asks for the child's output.
    if (outputFd && pipe(pipeFds) != 0) return false;
    std::vector<std::string> env;
    // Inherited entries whose name also appears in environment are dropped and the given ones
    // appended, so the given values win: DISPLAY=:5 passed in replaces the inherited DISPLAY.
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& mine : environment)
            if (mine.substr(0, mine.find('=')) == name) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    // These pointers point into argv and env, which stay alive in the child until exec.
    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // A group of its own lets stop signal the child together with any helpers it starts.
        setpgid(0, 0);
        if (outputFd) {
            close(pipeFds[0]);
            // The pipe's write end is moved onto the descriptor the tool writes to, e.g. 3 for
            // Xvfb -displayfd 3; if the pipe already has that number it stays as it is.
            if (pipeFds[1] != childFd) {
                dup2(pipeFds[1], childFd);
                close(pipeFds[1]);
            }
        }
        if (!logFile.empty()) {
            const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (log >= 0) {
                // The log takes stdout and stderr, except the one carrying the pipe.
                if (childFd != 1) dup2(log, 1);
                if (childFd != 2) dup2(log, 2);
                close(log);
            }
        }
        execvpe(args[0], args.data(), envp.data());
        // 127 tells the parent the exec failed.
        _exit(127);
    }
    // Set in the parent too, so the group exists even before the child has run its own setpgid.
    setpgid(pid, pid);
    if (outputFd) {
        // Without closing its own write end the parent would never see end of file on the pipe.
        close(pipeFds[1]);
        *outputFd = pipeFds[0];
    }
    m_pid = pid;
    m_reaped = false;
    return true;
}

bool ChildProcess::running() {
    // A zero-timeout wait: -1 means the child has not been reaped yet.
    return m_pid > 0 && waitForExit(0) == -1;
}

// Returns the exit code, -2 when the child ended by a signal, and -1 when there is no child,
// waitpid fails or the time runs out; once reaped, the kept status answers every later call.
int ChildProcess::waitForExit(int timeoutMs) {
    if (m_pid <= 0) return -1;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_reaped) {
        const pid_t r = waitpid(m_pid, &m_status, WNOHANG);
        if (r == m_pid) {
            m_reaped = true;
            break;
        }
        // An interrupted waitpid is retried instead of reported.
        if (r < 0 && errno != EINTR) return -1;
        if (Clock::now() >= end) return -1;
        sleepMs(20);
    }
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -2;
}

void ChildProcess::signal(int sig) {
    if (m_pid > 0 && !m_reaped) kill(m_pid, sig);
}

// SIGTERM first to the group and the process, then SIGKILL if it has not ended within 3 seconds.
void ChildProcess::stop() {
    if (m_pid <= 0) return;
    if (!m_reaped) {
        kill(-m_pid, SIGTERM);
        kill(m_pid, SIGTERM);
        if (waitForExit(3000) == -1) {
            kill(-m_pid, SIGKILL);
            kill(m_pid, SIGKILL);
            waitForExit(3000);
        }
    }
    // Whatever the process group still holds (helpers it started) goes too.
    kill(-m_pid, SIGKILL);
    m_pid = -1;
}

// ---- DisplayServer ----

bool displayRequired() {
    // Set, not empty and not "0".
    const char* value = std::getenv("CALV_REQUIRE_DISPLAY");
    return value && *value && std::strcmp(value, "0") != 0;
}

DisplayServer& DisplayServer::instance() {
    // Built on the first call and kept for the rest of the test program.
    static DisplayServer server;
    return server;
}

DisplayServer::DisplayServer() {
    // The first missing tool sets the reason and nothing is started.
    for (const char* tool : {"Xvfb", "xdotool", "xclip", "import", "dbus-daemon"})
        if (!onPath(tool)) {
            m_reason = std::string(tool) + " is not installed (scripts/packages.txt lists it)";
            return;
        }
    int fd = -1;
    // The server picks a free display number and writes it to file descriptor 3.
    if (!m_xvfb.start({"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
                       "-noreset", "+extension", "XTEST"},
                      {}, &fd, 3, "/dev/null")) {
        m_reason = "Xvfb could not be started";
        return;
    }
    // Waits up to 15 seconds for the number; "99" makes the display ":99".
    const std::string number = readLine(fd, 15000);
    close(fd);
    if (number.empty()) {
        m_reason = "Xvfb did not report a display";
        m_xvfb.stop();
        return;
    }
    m_display = ":" + number;
    // Set in this process so that later children and XOpenDisplay find the server.
    setenv("DISPLAY", m_display.c_str(), 1);

    int busFd = -1;
    // The bus writes its address to descriptor 3, which the pipe carries back here.
    if (m_dbus.start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"}, {}, &busFd,
                     3, "/dev/null")) {
        m_bus = readLine(busFd, 10000);
        close(busFd);
    }
    // Without a bus the display counts as unavailable for every test.
    if (m_bus.empty()) {
        m_reason = "no private session bus could be started";
        return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.c_str(), 1);
    // Both servers are stopped when the test program exits.
    std::atexit([] { DisplayServer::instance().shutdown(); });
}

void DisplayServer::shutdown() {
    // The bus goes first, then the X server.
    m_dbus.stop();
    m_xvfb.stop();
}

// ---- paths ----

std::string programPath() {
    return CALV_MANUAL_PATH;
}
std::string sourcePath(const std::string& relative) {
    return std::string(CALV_SOURCE_DIR) + "/" + relative;
}
std::string corpusFile(const std::string& name) {
    return std::string(CALV_CORPUS_DIR) + "/" + name;
}
std::string benchFile(const std::string& name) {
    return std::string(CALV_BENCH_DIR) + "/" + name;
}

// Every colour channel must be below the threshold; alpha is ignored.
bool isDark(QRgb pixel, int threshold) {
    return qRed(pixel) < threshold && qGreen(pixel) < threshold && qBlue(pixel) < threshold;
}

// Scans the area, clipped to the image, row by row from the left and returns the first dark pixel,
// or (-1, -1) when none is there.
QPoint findDarkPixel(const QImage& image, const QRect& area, int threshold) {
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (isDark(image.pixel(x, y), threshold)) return {x, y};
    return {-1, -1};
}

// ---- RealDisplayTest ----

void RealDisplayTest::SetUp() {
    // A non-empty reason means the shared servers could not be set up.
    const std::string& reason = DisplayServer::instance().unavailableReason();
    if (!reason.empty()) {
        CALV_DISPLAY_UNAVAILABLE() << reason;
    }
    // mkdtemp replaces the Xs with a unique name and creates the directory.
    char pattern[] = "/tmp/calv-display-XXXXXX";
    const char* dir = mkdtemp(pattern);
    ASSERT_NE(dir, nullptr);
    m_temp = dir;
    // These become HOME and the XDG directories of the program started by startProgram.
    for (const char* sub : {"/home", "/config", "/data", "/cache", "/run"})
        mkdir((m_temp + sub).c_str(), 0700);
}

void RealDisplayTest::TearDown() {
    // The program is stopped before its files are removed.
    m_program.stop();
    // The screenshots of a failed test stay for a look (of every test with CALV_DISPLAY_KEEP=1);
    // a passed test leaves nothing behind.
    const char* keep = std::getenv("CALV_DISPLAY_KEEP");
    if (!m_temp.empty() && !HasFailure() && !(keep && *keep == '1'))
        QDir(QString::fromStdString(m_temp)).removeRecursively();
    else if (!m_temp.empty())
        std::fprintf(stderr, "display test files kept in %s\n", m_temp.c_str());
}

// Runs the line through the shell and collects its whole standard output; exitCode is -1 when
// popen fails or the command did not exit normally.
std::string RealDisplayTest::run(const std::string& commandLine, int* exitCode) {
    std::string output;
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (!pipe) {
        if (exitCode) *exitCode = -1;
        return output;
    }
    std::array<char, 8192> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    const int status = pclose(pipe);
    if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

void RealDisplayTest::startProgram(const std::vector<std::string>& args, int width, int height) {
    std::vector<std::string> argv{programPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    // Settings, data and cache of the program all land in the test's temporary directory, where
    // closeAndRead finds the INI files.
    const std::vector<std::string> env{
        "HOME=" + m_temp + "/home",
        "XDG_CONFIG_HOME=" + m_temp + "/config",
        "XDG_DATA_HOME=" + m_temp + "/data",
        "XDG_CACHE_HOME=" + m_temp + "/cache",
        "XDG_RUNTIME_DIR=" + m_temp + "/run",
        "QT_QPA_PLATFORM=xcb",
        "QT_ACCESSIBILITY=0",
        "DISPLAY=" + DisplayServer::instance().display(),
        "DBUS_SESSION_BUS_ADDRESS=" + DisplayServer::instance().busAddress(),
    };
    ASSERT_TRUE(m_program.start(argv, env, nullptr, -1, m_temp + "/program.log"));
    // The largest shown window of the program is its main window.
    ASSERT_TRUE(waitUntil(
        [&] {
            // A program that has exited shows no window, so the wait runs on to its timeout and
            // fails.
            if (!m_program.running()) return false;
            unsigned long best = 0;
            int bestArea = 0;
            for (unsigned long w : programWindows()) {
                const WindowGeometry g = geometry(w);
                if (g.width * g.height > bestArea) {
                    bestArea = g.width * g.height;
                    best = w;
                }
            }
            m_window = best;
            return best != 0;
        },
        20000))
        << "the program showed no window (log: " << m_temp << "/program.log)";
    // Moves the window to the screen's corner, sizes and focuses it; --sync makes xdotool wait for
    // each step.
    run("xdotool windowmove --sync " + std::to_string(m_window) + " 0 0 windowsize --sync " +
        std::to_string(m_window) + " " + std::to_string(width) + " " + std::to_string(height) +
        " windowfocus --sync " + std::to_string(m_window) + " 2>/dev/null");
    // Lets the first drawing finish before the test looks at it.
    waitForStillWindow();
}

std::vector<unsigned long> RealDisplayTest::programWindows() {
    std::vector<unsigned long> out;
    if (m_program.pid() <= 0) return out;
    // Only visible windows of the program's process, one id per output line.
    const std::string list =
        run("xdotool search --onlyvisible --pid " + std::to_string(m_program.pid()) + " 2>/dev/null");
    std::stringstream lines(list);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty()) out.push_back(std::stoul(line));
    return out;
}

std::string RealDisplayTest::windowName(unsigned long w) {
    return trim(run("xdotool getwindowname " + std::to_string(w) + " 2>/dev/null"));
}

WindowGeometry RealDisplayTest::geometry(unsigned long w) {
    WindowGeometry g;
    // Window 0 means the main window; --shell prints NAME=value lines, and fields it does not
    // print keep their defaults.
    const std::string out =
        run("xdotool getwindowgeometry --shell " + std::to_string(w ? w : m_window) + " 2>/dev/null");
    std::stringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (name == "X")
            g.x = value;
        else if (name == "Y")
            g.y = value;
        else if (name == "WIDTH")
            g.width = value;
        else if (name == "HEIGHT")
            g.height = value;
    }
    return g;
}

void RealDisplayTest::resizeWindow(int width, int height) {
    run("xdotool windowsize --sync " + std::to_string(m_window) + " " + std::to_string(width) + " " +
        std::to_string(height) + " 2>/dev/null");
    waitForStillWindow();
}

void RealDisplayTest::key(const std::string& keys) {
    // The keys go in unquoted, so one string can hold several space-separated chords; the 150 ms
    // give the program time to act.
    run("xdotool key --clearmodifiers --delay 40 " + keys + " 2>/dev/null");
    sleepMs(150);
}

void RealDisplayTest::typeText(const std::string& utf8) {
    // The -- keeps text that starts with a dash from being read as an option.
    run("xdotool type --clearmodifiers --delay 30 -- " + shellQuote(utf8) + " 2>/dev/null");
    sleepMs(150);
}

void RealDisplayTest::moveMouse(int x, int y) {
    // Coordinates are relative to the window; its origin on the screen is added.
    const WindowGeometry g = geometry();
    run("xdotool mousemove --sync " + std::to_string(g.x + x) + " " + std::to_string(g.y + y) +
        " 2>/dev/null");
    sleepMs(50);
}

void RealDisplayTest::click(int x, int y, int count, int button) {
    // The whole series goes in one xdotool call so it arrives as one quick series.
    moveMouse(x, y);
    // Clicks of one series 80 ms apart, well inside any double-click interval.
    run("xdotool click --repeat " + std::to_string(count) + " --delay 80 " + std::to_string(button) +
        " 2>/dev/null");
    sleepMs(200);
}

void RealDisplayTest::drag(int x1, int y1, int x2, int y2) {
    moveMouse(x1, y1);
    run("xdotool mousedown 1 2>/dev/null");
    sleepMs(60);
    // Eight steps let the program see motion; from x 0 to 80 the mouse moves 10 pixels at a time.
    const int steps = 8;
    for (int i = 1; i <= steps; ++i)
        moveMouse(x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
    run("xdotool mouseup 1 2>/dev/null");
    sleepMs(200);
}

void RealDisplayTest::wheel(int x, int y, int steps, const std::string& modifier) {
    moveMouse(x, y);
    if (!modifier.empty()) run("xdotool keydown " + modifier + " 2>/dev/null");
    // X sends the wheel as buttons: 4 scrolls up, 5 down; the modifier stays held across every
    // step.
    const int button = steps > 0 ? 5 : 4;
    for (int i = 0; i < std::abs(steps); ++i) {
        run("xdotool click " + std::to_string(button) + " 2>/dev/null");
        sleepMs(60);
    }
    if (!modifier.empty()) run("xdotool keyup " + modifier + " 2>/dev/null");
    sleepMs(200);
}

std::string RealDisplayTest::clipboard() {
    int code = 0;
    // The timeout bounds xclip when nothing owns the clipboard; any failure gives an empty string,
    // so callers wait for non-empty text.
    std::string text = run("timeout 5 xclip -o -selection clipboard 2>/dev/null", &code);
    return code == 0 ? text : std::string();
}

void RealDisplayTest::clearClipboard() {
    // xclip owns the selection for half a second and exits: the clipboard is left without owner.
    run("timeout 0.5 xclip -quiet -i -selection clipboard </dev/null >/dev/null 2>&1; true");
}

QImage RealDisplayTest::screenshot(const std::string& name) {
    // The PNG stays in the temporary directory, named "screen" unless a name is given.
    const std::string path = m_temp + "/" + (name.empty() ? std::string("screen") : name) + ".png";
    run("import -window root " + shellQuote(path) + " 2>/dev/null");
    QImage image(QString::fromStdString(path));
    // RGB32 makes pixel values compare with the opaque constants the tests use.
    return image.convertToFormat(QImage::Format_RGB32);
}

// The window is cut out of a shot of the whole screen by its geometry.
QImage RealDisplayTest::windowShot(unsigned long w) {
    const WindowGeometry g = geometry(w);
    const QImage screen = screenshot("window");
    return screen.copy(g.x, g.y, g.width, g.height);
}

// Still means two shots 250 ms apart are equal; the first shot never counts, and false comes back
// when the time runs out.
bool RealDisplayTest::waitForStillWindow(int timeoutMs, unsigned long w) {
    QImage last;
    return waitUntil(
        [&] {
            sleepMs(250);
            QImage shot = windowShot(w);
            const bool still = !last.isNull() && shot == last;
            last = std::move(shot);
            return still;
        },
        timeoutMs);
}

void RealDisplayTest::closeFromWindowManager(unsigned long w) {
    // A connection of its own, opened for this one message and closed after it.
    Display* x = XOpenDisplay(DisplayServer::instance().display().c_str());
    ASSERT_NE(x, nullptr);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w ? w : m_window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // WM_DELETE_WINDOW, the message a window manager sends when the title bar's close button is
    // used.
    event.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, event.xclient.window, False, NoEventMask, &event);
    XFlush(x);
    XCloseDisplay(x);
    sleepMs(300);
}

// The condition is checked at least once and once more after the deadline, so one that turns true
// at the last moment still counts.
bool RealDisplayTest::waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        if (condition()) return true;
        sleepMs(100);
    } while (Clock::now() < end);
    return condition();
}

unsigned long RealDisplayTest::waitForDialog(int timeoutMs) {
    unsigned long found = 0;
    waitUntil(
        [&] {
            // Any visible program window other than the main window counts as the dialog; the
            // first one listed is taken.
            for (unsigned long w : programWindows())
                if (w != m_window) {
                    found = w;
                    return true;
                }
            return false;
        },
        timeoutMs);
    // The dialog is given time to finish drawing before the caller looks at it.
    if (found) waitForStillWindow(3000, found);
    return found;
}

} // namespace displaytest
