// One reader window per manual: the first start of the program owns a name on the user's session
// bus, and a later start that asks for the same manual hands its target over and ends.
//
// The name is made of the program's name and the user (io.calvarix.<program>.u<uid>). The bus
// gives it to exactly one process at a time, so two starts at the same moment never both become
// the primary; the others wait in the bus's queue and inherit the name when the owner ends.
// One method is exported: Open(file, target kind, target value) -> accepted. It never opens
// another file: a running reader accepts only the manual it already shows.
#pragma once

#include "app/HelpTarget.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>

namespace app {

class InstanceServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.calvarix.Manual")
public:
    static constexpr const char* kInterface = "io.calvarix.Manual";
    static constexpr const char* kObjectPath = "/io/calvarix/Manual";
    // The longest target value a hand-over carries.
    static constexpr int kMaxValueLength = 4096;

    // Shows the target in this process's window when it shows `file`; true when it did.
    using Handler = std::function<bool(const QString& file, const HelpTarget& target)>;

    // The bus name of a program (its executable's name) for the user running this process.
    static QString serviceName(const QString& programName);

    InstanceServer(QDBusConnection connection, QString serviceName, Handler handler,
                   QObject* parent = nullptr);
    ~InstanceServer() override;

    // Exports the object and asks the bus for the name, queuing behind an owner. True when this
    // process owns the name now (it is the primary); false when it waits in the queue or the bus
    // refused.
    bool start();
    bool isStarted() const { return m_started; }

public slots:
    // The one exported method.
    Q_SCRIPTABLE bool Open(const QString& file, const QString& targetKind, const QString& targetValue);

private:
    QDBusConnection m_connection;
    QString m_serviceName;
    Handler m_handler;
    bool m_started = false;
};

enum class HandOverResult {
    Accepted,  // the running reader shows the manual and took the target
    Refused,   // it shows another manual (or none)
    NoInstance // no reader answered (none runs, no bus, the call failed or timed out)
};

// Asks the reader that owns the name to show `file` at the target.
HandOverResult handOver(QDBusConnection connection, const QString& serviceName, const QString& file,
                        const HelpTarget& target, int timeoutMs);

} // namespace app
