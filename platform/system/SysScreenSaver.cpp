#include "system/SysScreenSaver.h"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace hsys {

namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";
constexpr int kTimeoutMs = 2000;

// The session bus's address: the environment's, else the user's bus socket
// in the runtime folder. Empty when there is none: no bus daemon is ever
// started on the way.
std::string session_bus_address() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info;
    if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return {};
    return "unix:path=" + socket;
}

} // namespace

ScreenSaverInhibit::~ScreenSaverInhibit() {
    Release();
}

bool ScreenSaverInhibit::Hold(const char* application, const char* reason) {
    if (fConnection) return true;
    DBusError error;
    dbus_error_init(&error);
    // A private connection: closing it ends the inhibition even if the
    // service missed the UnInhibit.
    const std::string address = session_bus_address();
    if (address.empty()) return false;
    DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error);
    if (!bus) {
        dbus_error_free(&error);
        return false;
    }
    if (!dbus_bus_register(bus, &error)) {
        dbus_error_free(&error);
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
        return false;
    }
    dbus_connection_set_exit_on_disconnect(bus, false);
    DBusMessage* call = dbus_message_new_method_call(kService, kPath, kInterface, "Inhibit");
    const char* app = application ? application : "";
    const char* why = reason ? reason : "";
    DBusMessage* reply = nullptr;
    if (call && dbus_message_append_args(call, DBUS_TYPE_STRING, &app, DBUS_TYPE_STRING, &why, DBUS_TYPE_INVALID))
        reply = dbus_connection_send_with_reply_and_block(bus, call, kTimeoutMs, &error);
    if (call) dbus_message_unref(call);
    dbus_uint32_t cookie = 0;
    const bool held =
        reply && dbus_message_get_args(reply, &error, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID);
    if (reply) dbus_message_unref(reply);
    dbus_error_free(&error);
    if (!held) {
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
        return false;
    }
    fConnection = bus;
    fCookie = cookie;
    return true;
}

void ScreenSaverInhibit::Release() {
    auto* bus = static_cast<DBusConnection*>(fConnection);
    if (!bus) return;
    fConnection = nullptr;
    DBusMessage* call = dbus_message_new_method_call(kService, kPath, kInterface, "UnInhibit");
    dbus_uint32_t cookie = fCookie;
    fCookie = 0;
    if (call && dbus_message_append_args(call, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID)) {
        DBusError error;
        dbus_error_init(&error);
        if (DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, kTimeoutMs, &error))
            dbus_message_unref(reply);
        dbus_error_free(&error);
    }
    if (call) dbus_message_unref(call);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
}

} // namespace hsys
