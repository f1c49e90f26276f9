#include "appleevents/aeDBus.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QVariant>

#include <sys/stat.h>

#include <cstdlib>

const char aeDBusObjectPath[] = "/net/orvelle/AppleEvents";
const char aeDBusInterface[] = "net.orvelle.AppleEvents";

namespace {

QByteArray bytes_of(const AEDesc& desc) {
    size_t size = 0;
    const unsigned char* p = aeDescBytes(&desc, &size);
    return QByteArray(reinterpret_cast<const char*>(p), qsizetype(size));
}

const char kIntrospection[] = "  <interface name=\"net.orvelle.AppleEvents\">\n"
                              "    <method name=\"Send\">\n"
                              "      <arg name=\"event\" type=\"ay\" direction=\"in\"/>\n"
                              "      <arg name=\"status\" type=\"i\" direction=\"out\"/>\n"
                              "      <arg name=\"reply\" type=\"ay\" direction=\"out\"/>\n"
                              "    </method>\n"
                              "  </interface>\n";

} // namespace

class aeDBusServer::Object : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return QString::fromLatin1(kIntrospection); }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String(aeDBusInterface) ||
            message.member() != QLatin1String("Send"))
            return false;
        QList<QVariant> args = message.arguments();
        if (args.size() != 1 || message.signature() != QLatin1String("ay")) {
            connection.send(message.createErrorReply(QDBusError::InvalidArgs, "Send takes one byte array"));
            return true;
        }
        QByteArray bytes = args[0].toByteArray();
        AppleEvent event, reply;
        AECreateDesc(typeAppleEvent, bytes.constData(), long(bytes.size()), &event);
        AECreateAppleEvent(typeAppleEvent, kAEAnswer, &reply);
        int status = AEProcessAppleEvent(&event, &reply);
        QDBusMessage answer =
            message.createReply(QList<QVariant>{QVariant(status), QVariant(bytes_of(reply))});
        AEDisposeDesc(&event);
        AEDisposeDesc(&reply);
        connection.send(answer);
        return true;
    }
};

bool aeDBusHasSessionBus() {
    // Asking for the bus without one would have the bus library start one.
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    struct stat st;
    return runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &st) == 0 &&
           S_ISSOCK(st.st_mode);
}

bool aeDBusIsValidBusName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name[0] == '.' || name.find('.') == std::string::npos)
        return false;
    bool elementStart = true;
    for (char c : name) {
        if (c == '.') {
            if (elementStart) return false;
            elementStart = true;
            continue;
        }
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
        bool digit = c >= '0' && c <= '9';
        if (!letter && !digit) return false;
        if (elementStart && digit) return false;
        elementStart = false;
    }
    return !elementStart;
}

aeDBusServer::aeDBusServer(std::string busName) : fBusName(std::move(busName)) {}

std::unique_ptr<aeDBusServer> aeDBusServer::Start(const std::string& busName, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::unique_ptr<aeDBusServer>();
    };
    if (!aeDBusIsValidBusName(busName)) return fail("not a bus name: " + busName);
    if (!aeDBusHasSessionBus()) return fail("no session bus");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return fail("no session bus: " + bus.lastError().message().toStdString());
    std::unique_ptr<aeDBusServer> server(new aeDBusServer(busName));
    server->fObject = new Object;
    if (!bus.registerVirtualObject(aeDBusObjectPath, server->fObject))
        return fail("the object path is taken");
    if (!bus.registerService(QString::fromStdString(busName))) {
        bus.unregisterObject(aeDBusObjectPath);
        return fail("the name is taken: " + busName);
    }
    return server;
}

aeDBusServer::~aeDBusServer() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(QString::fromStdString(fBusName));
    bus.unregisterObject(aeDBusObjectPath);
    delete fObject;
}

int aeDBusSend(const std::string& busName, const AppleEvent& event, AppleEvent* reply, int timeoutMs,
               std::string* error) {
    if (!aeDBusHasSessionBus()) {
        if (error) *error = "no session bus";
        return -1;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (error) *error = "no session bus";
        return -1;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromStdString(busName), aeDBusObjectPath,
                                                       aeDBusInterface, "Send");
    call << bytes_of(event);
    QDBusMessage answer = bus.call(call, QDBus::Block, timeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage) {
        if (error) *error = answer.errorMessage().toStdString();
        return -1;
    }
    QList<QVariant> args = answer.arguments();
    if (args.size() != 2) {
        if (error) *error = "an answer of another shape";
        return -1;
    }
    if (reply) {
        QByteArray bytes = args[1].toByteArray();
        AECreateDesc(typeAppleEvent, bytes.constData(), long(bytes.size()), reply);
        long count = 0;
        if (AECountItems(reply, &count) != 0) return errAECorruptData;
    }
    return args[0].toInt();
}
