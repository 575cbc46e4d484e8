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

ProgramStart::ProgramStart(Windows& windows, QString folder, QDBusConnection bus, QString serviceName)
    : m_windows(windows), m_folder(std::move(folder)), m_bus(std::move(bus)),
      m_serviceName(std::move(serviceName)) {}

ProgramStart::~ProgramStart() {
    // The server calls into the session: it goes first.
    m_server.reset();
    m_help.reset();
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
        m_help = std::make_unique<ContextHelp>(m_windows.viewerWindow(), nullptr);
        m_primary = listen();
        m_windows.launcher()->show();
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

    m_help = std::make_unique<ContextHelp>(m_windows.viewerWindow(),
                                           m_stores ? m_stores() : std::make_unique<ReadingStateStore>());
    m_primary = listen();
    if (!m_primary && m_server->isStarted() &&
        handOver(m_bus, m_serviceName, file, command.target, kHandOverTimeoutMs) == HandOverResult::Accepted)
        return 0;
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
