#include "app/ProgramStart.h"

#include "app/Application.h"
#include "app/ContextHelp.h"
#include "app/InstanceServer.h"
#include "app/LauncherWindow.h"
#include "app/ManualScanner.h"
#include "app/ReadingState.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace app {

ProgramStart::ProgramStart(QString folder, QDBusConnection bus, QString serviceName, WindowsFactory windows)
    : m_folder(std::move(folder)), m_bus(std::move(bus)), m_serviceName(std::move(serviceName)),
      m_makeWindows(std::move(windows)) {}

ProgramStart::~ProgramStart() {
    // The server calls into the session, the session into the viewer window.
    m_server.reset();
    m_help.reset();
    m_windows.reset();
}

bool ProgramStart::listen() {
    m_server = std::make_unique<InstanceServer>(m_bus, m_serviceName,
                                                [this](const QString& file, const HelpTarget& target) {
                                                    return m_help && m_help->handOver(file, target);
                                                });
    return m_server->start();
}

int ProgramStart::start(const CommandLine& command) {
    if (command.isPlainStart()) {
        // As always: the launcher. A reader started this way still takes targets for the manual
        // its viewer window shows, but remembers nothing.
        m_windows = m_makeWindows();
        m_help = std::make_unique<ContextHelp>(m_windows->viewerWindow(), nullptr);
        m_primary = listen();
        m_windows->launcher()->show();
        return -1;
    }

    QString file = command.file;
    if (file.isEmpty()) {
        const QStringList found = scanManuals(m_folder);
        if (found.isEmpty()) {
            QMessageBox box(QMessageBox::Information, QStringLiteral("提示"),
                            LauncherWindow::noManualMessage(), QMessageBox::Ok);
            box.exec();
            return 1;
        }
        file = found[newestManualIndex(found)];
    }

    // Join the bus first: the name goes to one process only. A reader that shows the manual
    // takes the target; then nothing of this start is needed. (A call that reaches this process
    // before its window exists is refused.)
    m_primary = listen();
    if (!m_primary && m_server->isStarted() &&
        handOver(m_bus, m_serviceName, file, command.target, kHandOverTimeoutMs) == HandOverResult::Accepted)
        return 0;
    m_windows = m_makeWindows();
    m_help = std::make_unique<ContextHelp>(m_windows->viewerWindow(),
                                           m_stores ? m_stores() : std::make_unique<ReadingStateStore>());
    return m_help->open(file, command.target) ? -1 : 1;
}

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &byte, 1);
}

} // namespace

void quitOnTerminationSignals() {
    if (g_signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return;
    // The handler only writes a byte; the event loop reads it and quits.
    auto* notifier =
        new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte;
        [[maybe_unused]] const ssize_t read = ::read(g_signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int reportCommandLine(const CommandLine& command) {
    if (command.outcome == CommandLine::Outcome::Help) {
        std::fputs(command.message.toLocal8Bit().constData(), stdout);
        return 0;
    }
    std::fprintf(stderr, "calvarix-manual: %s\n", command.message.toLocal8Bit().constData());
    return 2;
}

} // namespace app
