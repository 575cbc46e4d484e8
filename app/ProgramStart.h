// What the program does at start-up with its arguments. Without any it shows the launcher as it
// always has. With a target or a file it opens the manual straight in the viewer window, unless a
// reader that already shows that manual takes the target over; then this start ends at once,
// before any window of its own is made.
#pragma once

#include "app/CommandLine.h"

#include <QDBusConnection>
#include <QString>

#include <functional>
#include <memory>

namespace app {

class ContextHelp;
class InstanceServer;
class ReadingStateStore;
class Windows;

class ProgramStart {
public:
    // How long a start waits for a running reader to take its target over.
    static constexpr int kHandOverTimeoutMs = 8000;

    using WindowsFactory = std::function<std::unique_ptr<Windows>()>;

    // folder: where the launcher's rule looks for the manual; bus: the session bus (may be
    // disconnected); serviceName: InstanceServer::serviceName of the program; windows: makes the
    // program's windows when this start needs them.
    ProgramStart(QString folder, QDBusConnection bus, QString serviceName, WindowsFactory windows);
    ~ProgramStart();

    // Returns the exit code when the program is done already (its target was handed over, the
    // manual could not be opened), or -1 when the event loop is to run.
    int start(const CommandLine& command);
    // The windows; null when the start ended before it needed them.
    Windows* windows() const { return m_windows.get(); }

    // Where a start with arguments remembers reading (the user's settings unless set).
    void setReadingStoreFactory(std::function<std::unique_ptr<ReadingStateStore>()> factory) {
        m_stores = std::move(factory);
    }

    ContextHelp* contextHelp() const { return m_help.get(); }
    bool isPrimary() const { return m_primary; }

private:
    bool listen();

    QString m_folder;
    QDBusConnection m_bus;
    QString m_serviceName;
    WindowsFactory m_makeWindows;
    std::unique_ptr<Windows> m_windows;
    std::unique_ptr<ContextHelp> m_help;
    std::unique_ptr<InstanceServer> m_server;
    std::function<std::unique_ptr<ReadingStateStore>()> m_stores;
    bool m_primary = false;
};

// Lets SIGTERM and SIGINT end the event loop the ordinary way (so the reading is saved when the
// session ends) instead of killing the process.
void quitOnTerminationSignals();

// Prints the help text (exit code 0) or the usage error (exit code 2) of a command line that does
// not run the program.
int reportCommandLine(const CommandLine& command);

} // namespace app
