// One reader window per manual over a private session bus: a second start hands its target to
// the reader that shows the manual and ends; another manual, or no bus, gets its own window; of
// two starts at the same moment exactly one becomes the primary. The program runs as a process
// of its own (offscreen), and its reading is remembered across runs.
#include "GuiTestSupport.h"

#include "app/AboutWindow.h"
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/ContextHelp.h"
#include "app/InstanceServer.h"
#include "app/LauncherWindow.h"
#include "app/ProgramStart.h"
#include "app/ReadingState.h"
#include "app/ViewerWindow.h"
#include "viewer/engine/EngineDocumentSource.h"
#include "viewer/pageview/PdfViewer.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace guitest;
using app::HelpTarget;
using Kind = HelpTarget::Kind;

namespace {

// The fixture manual every test opens; SetUp fails the test if the file is missing.
const QString kManual = QStringLiteral(CALV_FIXTURE_DIR "/manual/help-manual.pdf");
const QString kProgram = QStringLiteral(CALV_MANUAL_PATH);
// One limit, in milliseconds, for every wait below: process start, bus replies, window activation
// and process end.
constexpr int kPatience = 30000; // ms to wait for a process before the test gives up

// A session bus of the test's own: dbus-daemon --session --print-address.
class PrivateBus {
public:
    // Leaves the address empty if dbus-daemon is not on the path, does not start, or prints no
    // line in time; the fixture then skips the test rather than fall back to the user's session
    // bus.
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) return;
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--print-address"),
                                QStringLiteral("--nofork")});
        if (!m_daemon.waitForStarted(kPatience)) return;
        // Waits until a whole line is buffered, because --print-address writes the address
        // followed by a newline; if waitForReadyRead times out the loop ends and readLine takes
        // whatever has arrived.
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(kPatience)) {
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    // Named connections are dropped before the daemon is terminated, so no connection object
    // outlives the bus it points at.
    ~PrivateBus() {
        for (const QString& name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.terminate();
        m_daemon.waitForFinished(kPatience);
    }
    const QString& address() const { return m_address; }
    // A connection of this process; each name is another client of the bus.
    QDBusConnection connect(const QString& name) {
        m_connections << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

// Each test gets its own bus, settings folder and child processes, so a name owner or a remembered
// page from one test cannot leak into the next.
struct SingleInstanceFixture : ::testing::Test {
    std::unique_ptr<PrivateBus> bus;
    // Both XDG variables of the children point here, which is why rememberedPage finds their
    // settings file under this folder.
    QTemporaryDir folder; // settings and runtime folder of the started programs
    QString service = app::InstanceServer::serviceName(QStringLiteral("calvarix-manual"));
    // Owns every started child; TearDown kills any that are still running so a failed test leaves
    // no reader holding the name.
    std::vector<std::unique_ptr<QProcess>> processes;

    void SetUp() override {
        ASSERT_TRUE(QFile::exists(kManual)) << "run tests/fixtures/manual/make-fixtures.sh";
        bus = std::make_unique<PrivateBus>();
        if (bus->address().isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed: no private session bus";
        // This process's own client of the private bus; test() looks it up again by the same name.
        ASSERT_TRUE(bus->connect(QStringLiteral("test")).isConnected());
    }
    void TearDown() override {
        for (auto& process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(kPatience);
            }
        }
    }
    // Builds a handle to the connection registered as "test" in SetUp rather than opening a new
    // one.
    QDBusConnection test() { return QDBusConnection(QStringLiteral("test")); }

    // Children run offscreen on the private bus, unless another address is given; their stderr is
    // forwarded so their messages show in the test log. The returned pointer stays owned by
    // processes.
    QProcess* start(const QStringList& arguments, const QString& busAddress = QString()) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   busAddress.isEmpty() ? bus->address() : busAddress);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(kProgram, arguments);
        // EXPECT rather than ASSERT, because this helper returns a pointer and a failed ASSERT can
        // only return from a void function.
        EXPECT_TRUE(process->waitForStarted(kPatience));
        processes.push_back(std::move(process));
        return processes.back().get();
    }
    // Waits (running this process's events, so that its own server answers) until it ends.
    static bool finished(QProcess* process) {
        // qWaitFor returns false once kPatience has passed with the process still running.
        return QTest::qWaitFor([&] { return process->state() == QProcess::NotRunning; }, kPatience);
    }
    // Asks the owner of the name to show the manual at the target; retries while nobody owns it
    // yet or the owner is still opening its window. Returns the answer, or nothing.
    std::optional<bool> open(const QString& file, const HelpTarget& target = {}) {
        // Stays empty until one call gets a normal reply carrying exactly one argument; an error
        // reply, for example while the name has no owner, makes qWaitFor try again.
        std::optional<bool> answer;
        (void)QTest::qWaitFor(
            [&] {
                QDBusMessage call = QDBusMessage::createMethodCall(
                    service, QString::fromLatin1(app::InstanceServer::kObjectPath),
                    QString::fromLatin1(app::InstanceServer::kInterface), QStringLiteral("Open"));
                // Arguments go in the order file, kind name, value, the same order the direct
                // server.Open calls below use.
                call << file << HelpTarget::kindName(target.kind) << target.value;
                const QDBusMessage reply = test().call(call, QDBus::Block, kPatience);
                if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1)
                    answer = reply.arguments().front().toBool();
                return answer.has_value();
            },
            kPatience);
        return answer;
    }
    // ListQueuedOwners returns the current owner first, then every client waiting for the name; so
    // 2 means one reader plus one queued start, and an error reply gives an empty list.
    QStringList queuedOwners() {
        const QDBusMessage reply =
            test().call(QDBusMessage::createMethodCall(
                            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListQueuedOwners"))
                        << service);
        return reply.arguments().isEmpty() ? QStringList() : reply.arguments().front().toStringList();
    }
    // Windows that open documents with the engine source, as the real program does, sharing the
    // test's recording desktop.
    static std::unique_ptr<app::Windows> makeWindows(RecordingDesktop& desktop) {
        return std::make_unique<app::Windows>(&desktop, QString(),
                                              [] { return viewer::createEngineDocumentSource(); });
    }
    // Ends a started reader the way a session ends it; it saves its reading first.
    static void terminate(QProcess* process) {
        ::kill(pid_t(process->processId()), SIGTERM);
        ASSERT_TRUE(finished(process));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
    }
    // The page the started readers remembered for the fixture manual (-1: none).
    int rememberedPage() {
        // Opens the same INI file the children wrote through XDG_CONFIG_HOME.
        app::ReadingStateStore store(std::make_unique<QSettings>(
            folder.filePath(QStringLiteral("Calvarix/calvarix-manual.ini")), QSettings::IniFormat));
        // Looks up the manual's entry under this fixed key; if the children stored nothing under
        // it, the result is -1.
        const std::optional<app::ReadingState> state =
            store.load(QStringLiteral("id:00112233445566778899aabbccddeeff"));
        // The stored index is zero-based: a start with --page 5 is later read back as 4.
        return state ? state->pageIndex : -1;
    }
};

// The reader runs in this process and serves the name; each child hands over its arguments and
// must exit with code 0.
TEST_F(SingleInstanceFixture, ASecondStartHandsItsTargetToTheReaderAndRaisesIt) {
    RecordingDesktop desktop;
    app::AboutWindow about;
    app::ViewerWindow window(&desktop, &about);
    window.pdfViewer()->setDocumentSourceFactory([] { return viewer::createEngineDocumentSource(); });
    app::ContextHelp help(&window, nullptr);
    ASSERT_TRUE(help.open(kManual, {}));
    // Every Open that reaches the server is passed straight to the help object, whose answer
    // becomes the D-Bus reply.
    app::InstanceServer server(test(), service, [&](const QString& file, const HelpTarget& target) {
        return help.handOver(file, target);
    });
    ASSERT_TRUE(server.start());
    // Another window is in front.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    // Each expected index is the viewer's zero-based page after that row, in order on one window,
    // so a row can depend on the one before: the last row, with no target, keeps the 1 the --page
    // 2 row left.
    const struct {
        QStringList arguments;
        int page;
    } starts[] = {
        {{QStringLiteral("--page"), QStringLiteral("6"), kManual}, 5},
        {{QStringLiteral("--dest"), QStringLiteral("chapter-3"), kManual}, 4},
        {{QStringLiteral("--bookmark"), QStringLiteral("３.２　功能区与快捷键"), kManual}, 3},
        {{QStringLiteral("--dest"), QStringLiteral("nowhere"), kManual}, 0},
        {{QStringLiteral("--page"), QStringLiteral("2"), kManual}, 1},
        {{kManual}, 1}, // no target: the reader comes to the front and stays where it is
    };
    for (const auto& s : starts) {
        SCOPED_TRACE(s.arguments.join(QLatin1Char(' ')).toStdString());
        // Another window is put in front before every start, so the later activation check shows
        // that the hand-over raised the reader.
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        QProcess* second = start(s.arguments);
        ASSERT_TRUE(finished(second));
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_EQ(window.pdfViewer()->currentPageIndex(), s.page);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // The status line stays empty through all rows, including the destination that does not exist.
    EXPECT_TRUE(window.statusMessage().isEmpty());
}

// Checks that the exported interface has only Open, with no property or signal.
TEST_F(SingleInstanceFixture, TheExportedInterfaceHasOneMethod) {
    app::InstanceServer server(test(), service, [](const QString&, const HelpTarget&) { return false; });
    ASSERT_TRUE(server.start());
    // Asked from another connection without blocking, so that this thread can answer.
    QDBusConnection client = bus->connect(QStringLiteral("client"));
    QDBusPendingCall pending = client.asyncCall(QDBusMessage::createMethodCall(
        service, QString::fromLatin1(app::InstanceServer::kObjectPath),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, kPatience));
    const QDBusMessage reply = pending.reply();
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    const QString xml = reply.arguments().front().toString();
    const int start = xml.indexOf(QStringLiteral("<interface name=\"io.calvarix.Manual\">"));
    ASSERT_GE(start, 0) << xml.toStdString();
    // Cuts from our interface's opening tag to the first closing tag after it, so the standard
    // interfaces in the same XML are not counted.
    const QString ours = xml.mid(start, xml.indexOf(QStringLiteral("</interface>"), start) - start);
    EXPECT_EQ(ours.count(QStringLiteral("<method ")), 1) << ours.toStdString();
    EXPECT_TRUE(ours.contains(QStringLiteral("<method name=\"Open\">")));
    EXPECT_EQ(ours.count(QStringLiteral("<property ")) + ours.count(QStringLiteral("<signal ")), 0);
}

// The handler counts calls and answers true, so the final valid call proves that the earlier false
// answers came from the server's own checks.
TEST_F(SingleInstanceFixture, MalformedHandOversAreRefusedWithoutReachingTheWindow) {
    int reached = 0;
    app::InstanceServer server(test(), service,
                               [&](const QString&, const HelpTarget&) { return ++reached > 0; });
    ASSERT_TRUE(server.start());
    // Refused cases: an unknown kind, page 0, an empty destination, a value with no kind, a
    // 5000-character search and an empty file; page 2 passes.
    EXPECT_FALSE(server.Open(kManual, QStringLiteral("launch"), QStringLiteral("x")));
    EXPECT_FALSE(server.Open(kManual, QStringLiteral("page"), QStringLiteral("0")));
    EXPECT_FALSE(server.Open(kManual, QStringLiteral("dest"), QString()));
    EXPECT_FALSE(server.Open(kManual, QString(), QStringLiteral("stray")));
    EXPECT_FALSE(server.Open(kManual, QStringLiteral("search"), QString(5000, QLatin1Char('a'))));
    EXPECT_FALSE(server.Open(QString(), QStringLiteral("page"), QStringLiteral("2")));
    EXPECT_EQ(reached, 0);
    EXPECT_TRUE(server.Open(kManual, QStringLiteral("page"), QStringLiteral("2")));
}

// The first owner refuses every hand-over, so the child cannot pass on its target and instead
// waits in the queue for the name while running.
TEST_F(SingleInstanceFixture, AnotherManualGetsItsOwnWindowAndWaitsForTheName) {
    int refused = 0;
    app::InstanceServer first(test(), service, [&](const QString&, const HelpTarget&) {
        ++refused;
        return false; // this reader shows another manual
    });
    ASSERT_TRUE(first.start());
    QProcess* second = start({QStringLiteral("--page"), QStringLiteral("3"), kManual});
    ASSERT_TRUE(QTest::qWaitFor([&] { return refused == 1 && queuedOwners().size() == 2; }, kPatience));
    EXPECT_EQ(second->state(), QProcess::Running);
    // When the first reader ends, the second one owns the name and shows the manual.
    ASSERT_TRUE(test().interface()->unregisterService(service).value());
    EXPECT_EQ(open(kManual), std::optional<bool>(true));
    EXPECT_EQ(queuedOwners().size(), 1);
    terminate(second);
    // The child was started with --page 3, so index 2 is what it saved at SIGTERM.
    EXPECT_EQ(rememberedPage(), 2);
}

// Three rounds, because which child wins the name can differ from run to run.
TEST_F(SingleInstanceFixture, OfTwoSimultaneousStartsExactlyOneBecomesTheReader) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QProcess* a = start({QStringLiteral("--page"), QStringLiteral("2"), kManual});
        QProcess* b = start({QStringLiteral("--page"), QStringLiteral("5"), kManual});
        // One hands over and ends; the other stays, owns the name alone and shows the manual.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return a->state() == QProcess::NotRunning || b->state() == QProcess::NotRunning; },
            kPatience));
        // Whichever child ended first is the one that handed over; the other must be the single
        // owner.
        QProcess* ended = a->state() == QProcess::NotRunning ? a : b;
        QProcess* reader = ended == a ? b : a;
        ASSERT_TRUE(finished(ended));
        EXPECT_EQ(ended->exitCode(), 0);
        EXPECT_EQ(reader->state(), QProcess::Running);
        EXPECT_EQ(queuedOwners().size(), 1);
        // The target sent over D-Bus, page 4, must become the saved index 3, whatever page the
        // winner started on.
        EXPECT_EQ(open(kManual, {Kind::Page, "4"}), std::optional<bool>(true));
        terminate(reader);
        EXPECT_EQ(rememberedPage(), 3);
    }
}

// Three runs one after another share the settings folder: an explicit page is saved, a start
// without a target keeps it, and a new target replaces it.
TEST_F(SingleInstanceFixture, ReadingIsRememberedAcrossRunsAndATargetOverridesIt) {
    QProcess* first = start({QStringLiteral("--page"), QStringLiteral("5"), kManual});
    ASSERT_EQ(open(kManual), std::optional<bool>(true));
    terminate(first);
    ASSERT_EQ(rememberedPage(), 4);

    // The open call only waits until this run owns the name and shows the manual before it is
    // terminated.
    QProcess* again = start({kManual}); // no target: where the reading was left
    ASSERT_EQ(open(kManual), std::optional<bool>(true));
    terminate(again);
    EXPECT_EQ(rememberedPage(), 4);

    QProcess* target = start({QStringLiteral("--page"), QStringLiteral("2"), kManual});
    ASSERT_EQ(open(kManual), std::optional<bool>(true));
    terminate(target);
    EXPECT_EQ(rememberedPage(), 1);
}

// The address names a socket that does not exist in the temporary folder, so the connection fails
// and no start can find another reader.
TEST_F(SingleInstanceFixture, WithoutABusEveryStartOpensItsOwnWindow) {
    const QString noBus = QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("no-bus-here"));
    QDBusConnection none = QDBusConnection::connectToBus(noBus, QStringLiteral("none"));
    ASSERT_FALSE(none.isConnected());
    RecordingDesktop desktop;
    const struct {
        const char* page;
        int index;
    } starts[] = {{"4", 3}, {"6", 5}};
    std::vector<std::unique_ptr<app::ProgramStart>> programs;
    for (const auto& s : starts) {
        auto& start = programs.emplace_back(std::make_unique<app::ProgramStart>(
            folder.path(), none, service, [&] { return makeWindows(desktop); }));
        // Each start stores its reading in own.ini, so the fixture manual's INI file is not
        // involved.
        start->setReadingStoreFactory([&] {
            return std::make_unique<app::ReadingStateStore>(std::make_unique<QSettings>(
                folder.filePath(QStringLiteral("own.ini")), QSettings::IniFormat));
        });
        const app::CommandLine command =
            app::parseCommandLine({QStringLiteral("calvarix-manual"), QStringLiteral("--page"),
                                   QString::fromLatin1(s.page), kManual});
        // Both starts return -1, as the launcher start below does, and neither becomes primary,
        // yet each opens its own viewer window.
        EXPECT_EQ(start->start(command), -1);
        EXPECT_FALSE(start->isPrimary());
    }
    for (size_t i = 0; i < programs.size(); ++i) {
        app::Windows* windows = programs[i]->windows();
        ASSERT_NE(windows, nullptr);
        EXPECT_TRUE(windows->viewerWindow()->isVisible());
        EXPECT_FALSE(windows->launcher()->isVisible());
        // Each window shows its own start's page, zero-based: --page 4 gives 3 and --page 6 gives
        // 5.
        EXPECT_EQ(windows->viewerWindow()->pdfViewer()->currentPageIndex(), starts[i].index);
        windows->viewerWindow()->hide();
    }
    programs.clear();
    // The failed connection is still registered under its name, so it is removed once the programs
    // using it are gone.
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

// A start with no arguments shows the launcher and still owns the name on the test bus.
TEST_F(SingleInstanceFixture, WithoutArgumentsTheLauncherShowsAndNothingIsRemembered) {
    RecordingDesktop desktop;
    {
        app::ProgramStart start(folder.path(), test(), service, [&] { return makeWindows(desktop); });
        EXPECT_EQ(start.start(app::parseCommandLine({QStringLiteral("x")})), -1);
        ASSERT_NE(start.windows(), nullptr);
        app::Windows& windows = *start.windows();
        EXPECT_TRUE(windows.launcher()->isVisible());
        EXPECT_FALSE(windows.viewerWindow()->isVisible());
        // The launcher's reader takes targets for the manual its viewer window shows.
        EXPECT_TRUE(start.isPrimary());
        // The server answers false while the viewer window shows no manual, and true once it has
        // loaded and shown it.
        EXPECT_EQ(open(kManual, {Kind::Page, "2"}), std::optional<bool>(false));
        windows.viewerWindow()->pdfViewer()->loadFromFile(kManual);
        windows.viewerWindow()->show();
        EXPECT_EQ(open(kManual, {Kind::Page, "2"}), std::optional<bool>(true));
        EXPECT_EQ(windows.viewerWindow()->pdfViewer()->currentPageIndex(), 1);
        // No reading store is set up for this start, so nothing it shows is saved.
        EXPECT_EQ(start.contextHelp()->store(), nullptr);
        windows.viewerWindow()->hide();
        windows.launcher()->hide();
    }
}

} // namespace
