/*
 * Keeps one reader per manual over the session bus. serviceName builds the bus name, and start
 * exports this object and queues for that name. Open checks each incoming hand-over before passing
 * it to the handler. handOver is the calling side: it sends the same three strings Open expects
 * and maps the reply to a result.
 */
#include "app/InstanceServer.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QRegularExpression>

#include <unistd.h>

namespace app {

QString InstanceServer::serviceName(const QString& programName) {
    // A bus name element holds [A-Za-z0-9_] and does not start with a digit.
    QString element = programName;
    // Each character outside the allowed set becomes an underscore, so "my-reader" becomes
    // "my_reader". A name starting with a digit, such as "3d", gets a leading underscore, giving
    // "_3d". A uid of 1000 adds the suffix ".u1000".
    element.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
    if (element.isEmpty() || element.front().isDigit()) element.prepend(QLatin1Char('_'));
    return QStringLiteral("io.calvarix.%1.u%2").arg(element).arg(qulonglong(getuid()));
}

InstanceServer::InstanceServer(QDBusConnection connection, QString serviceName, Handler handler,
                               QObject* parent)
    : QObject(parent), m_connection(std::move(connection)), m_serviceName(std::move(serviceName)),
      m_handler(std::move(handler)) {}

InstanceServer::~InstanceServer() {
    // Only a started server exported the object and asked for the name, so otherwise there is
    // nothing to release.
    if (!m_started) return;
    m_connection.unregisterObject(QString::fromLatin1(kObjectPath));
    if (QDBusConnectionInterface* bus = m_connection.interface()) bus->unregisterService(m_serviceName);
}

bool InstanceServer::start() {
    if (m_started || !m_connection.isConnected()) return false;
    QDBusConnectionInterface* bus = m_connection.interface();
    if (!bus) return false;
    // Only the scriptable slot: Open.
    if (!m_connection.registerObject(QString::fromLatin1(kObjectPath), this,
                                     QDBusConnection::ExportScriptableSlots))
        return false;
    m_started = true;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus->registerService(m_serviceName, QDBusConnectionInterface::QueueService,
                             QDBusConnectionInterface::DontAllowReplacement);
    // QueueService leaves this process waiting behind a current owner, and DontAllowReplacement
    // stops a later start from taking the name away. Only ServiceRegistered counts as primary, so
    // a queued answer returns false.
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

bool InstanceServer::Open(const QString& file, const QString& targetKind, const QString& targetValue) {
    HelpTarget target;
    if (!HelpTarget::kindFromName(targetKind, target.kind)) return false;
    if (targetValue.size() > kMaxValueLength || file.isEmpty()) return false;
    // A None target must carry no value, and every other kind must carry one.
    if (target.kind == HelpTarget::Kind::None ? !targetValue.isEmpty() : targetValue.isEmpty()) return false;
    if (target.kind == HelpTarget::Kind::Page) {
        bool ok = false;
        // The page must parse as a whole number of at least 1. For example "12" passes, while "0",
        // "-3" and "x" are refused.
        if (targetValue.toInt(&ok) < 1 || !ok) return false;
    }
    target.value = targetValue;
    // Without a handler, every hand-over is refused.
    return m_handler && m_handler(file, target);
}

HandOverResult handOver(QDBusConnection connection, const QString& serviceName, const QString& file,
                        const HelpTarget& target, int timeoutMs) {
    if (!connection.isConnected()) return HandOverResult::NoInstance;
    QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName, QString::fromLatin1(InstanceServer::kObjectPath),
        QString::fromLatin1(InstanceServer::kInterface), QStringLiteral("Open"));
    call << file << HelpTarget::kindName(target.kind) << target.value;
    const QDBusMessage reply = connection.call(call, QDBus::Block, timeoutMs);
    // An error reply, a timeout, or a reply without exactly one argument all count as no reader
    // answering.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return HandOverResult::NoInstance;
    return reply.arguments().front().toBool() ? HandOverResult::Accepted : HandOverResult::Refused;
}

} // namespace app
