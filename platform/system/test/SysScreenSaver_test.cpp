// The screen-saver inhibition against a private session bus with a stand-in
// screen-saver service: held once, given back with its cookie, dropped with
// the connection, and harmless without a bus or without the service.
#include "system/SysScreenSaver.h"

#include "HalvaneProcess.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace hsys;

namespace {

// A dbus-daemon of the test's own; its address is put in the environment.
class PrivateBus {
public:
    PrivateBus() {
        if (const char* earlier = std::getenv("DBUS_SESSION_BUS_ADDRESS")) fEarlier = earlier;
        int out[2];
        if (pipe(out) != 0) return;
        fPid = fork();
        if (fPid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
            _exit(127);
        }
        close(out[1]);
        char buffer[512] = {};
        size_t got = 0;
        while (got < sizeof buffer - 1) {
            const ssize_t n = read(out[0], buffer + got, 1);
            if (n <= 0 || buffer[got] == '\n') break;
            ++got;
        }
        buffer[got] = 0;
        close(out[0]);
        fAddress = buffer;
        if (!fAddress.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", fAddress.c_str(), 1);
    }
    ~PrivateBus() {
        if (fEarlier.empty())
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            setenv("DBUS_SESSION_BUS_ADDRESS", fEarlier.c_str(), 1);
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
    }
    bool Up() const { return !fAddress.empty(); }
    const std::string& Address() const { return fAddress; }

private:
    pid_t fPid = -1;
    std::string fAddress;
    std::string fEarlier;
};

// The desktop's screen-saver service as far as inhibitions go.
class FakeScreenSaver {
public:
    explicit FakeScreenSaver(const std::string& address) {
        DBusError error;
        dbus_error_init(&error);
        fBus = dbus_connection_open_private(address.c_str(), &error);
        if (fBus && dbus_bus_register(fBus, &error) &&
            dbus_bus_request_name(fBus, "org.freedesktop.ScreenSaver", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
                DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
            // Hear when a client's connection goes away.
            dbus_bus_add_match(
                fBus, "type='signal',interface='org.freedesktop.DBus',member='NameOwnerChanged'", &error);
            fThread = std::thread([this] { run(); });
        }
        dbus_error_free(&error);
    }
    ~FakeScreenSaver() {
        fStop = true;
        if (fThread.joinable()) fThread.join();
        if (fBus) {
            dbus_connection_close(fBus);
            dbus_connection_unref(fBus);
        }
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> hold(fLock);
        return fCalls;
    }
    bool WaitForCalls(size_t n) {
        return halvane_test::WaitUntil([&] { return Calls().size() >= n; }, 60);
    }
    // The bus names of the callers holding an inhibition.
    std::vector<std::string> Holders() {
        std::lock_guard<std::mutex> hold(fLock);
        return fHolders;
    }

private:
    void run() {
        while (!fStop) {
            dbus_connection_read_write(fBus, 20);
            while (DBusMessage* message = dbus_connection_pop_message(fBus)) {
                handle(message);
                dbus_message_unref(message);
            }
        }
    }
    void handle(DBusMessage* message) {
        std::lock_guard<std::mutex> hold(fLock);
        if (dbus_message_is_method_call(message, "org.freedesktop.ScreenSaver", "Inhibit")) {
            const char* app = nullptr;
            const char* why = nullptr;
            dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &app, DBUS_TYPE_STRING, &why,
                                  DBUS_TYPE_INVALID);
            fCalls.push_back(std::string("Inhibit ") + (app ? app : "") + " / " + (why ? why : ""));
            fHolders.push_back(dbus_message_get_sender(message));
            DBusMessage* reply = dbus_message_new_method_return(message);
            dbus_uint32_t cookie = 4711;
            dbus_message_append_args(reply, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID);
            dbus_connection_send(fBus, reply, nullptr);
            dbus_message_unref(reply);
        } else if (dbus_message_is_method_call(message, "org.freedesktop.ScreenSaver", "UnInhibit")) {
            dbus_uint32_t cookie = 0;
            dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID);
            fCalls.push_back("UnInhibit " + std::to_string(cookie));
            DBusMessage* reply = dbus_message_new_method_return(message);
            dbus_connection_send(fBus, reply, nullptr);
            dbus_message_unref(reply);
        } else if (dbus_message_is_signal(message, "org.freedesktop.DBus", "NameOwnerChanged")) {
            const char *name = nullptr, *before = nullptr, *after = nullptr;
            dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before,
                                  DBUS_TYPE_STRING, &after, DBUS_TYPE_INVALID);
            if (name && after && !*after)
                for (auto it = fHolders.begin(); it != fHolders.end(); ++it)
                    if (*it == name) {
                        fHolders.erase(it);
                        break;
                    }
        }
    }

    DBusConnection* fBus = nullptr;
    std::thread fThread;
    std::atomic<bool> fStop{false};
    std::mutex fLock;
    std::vector<std::string> fCalls;
    std::vector<std::string> fHolders;
};

} // namespace

TEST(SysScreenSaver, AnInhibitionIsHeldOnceAndGivenBackWithItsCookie) {
    PrivateBus bus;
    ASSERT_TRUE(bus.Up()) << "dbus-daemon did not start";
    FakeScreenSaver service(bus.Address());
    ScreenSaverInhibit inhibit;
    EXPECT_FALSE(inhibit.Held());
    ASSERT_TRUE(inhibit.Hold("Halvane", "Output in progress"));
    EXPECT_TRUE(inhibit.Held());
    EXPECT_EQ(inhibit.Cookie(), 4711u);
    EXPECT_TRUE(inhibit.Hold("Halvane", "again")) << "already held";
    inhibit.Release();
    EXPECT_FALSE(inhibit.Held());
    inhibit.Release(); // nothing held: nothing sent
    ASSERT_TRUE(service.WaitForCalls(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(service.Calls(),
              (std::vector<std::string>{"Inhibit Halvane / Output in progress", "UnInhibit 4711"}));
}

TEST(SysScreenSaver, TheInhibitionEndsWithItsOwner) {
    PrivateBus bus;
    ASSERT_TRUE(bus.Up()) << "dbus-daemon did not start";
    FakeScreenSaver service(bus.Address());
    {
        ScreenSaverInhibit inhibit;
        ASSERT_TRUE(inhibit.Hold("Halvane", "Output in progress"));
        ASSERT_TRUE(halvane_test::WaitUntil([&] { return service.Holders().size() == 1; }, 60));
    }
    // The connection that held it is gone, so the service forgets the holder.
    EXPECT_TRUE(halvane_test::WaitUntil([&] { return service.Holders().empty(); }, 60));
}

TEST(SysScreenSaver, WithoutABusOrAServiceNothingIsHeld) {
    {
        PrivateBus bus;
        ASSERT_TRUE(bus.Up()) << "dbus-daemon did not start";
        ScreenSaverInhibit inhibit;
        EXPECT_FALSE(inhibit.Hold("Halvane", "no service on this bus"));
        EXPECT_FALSE(inhibit.Held());
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string savedRuntime = runtime ? runtime : "", savedAddress = address ? address : "";
    setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ScreenSaverInhibit inhibit;
    EXPECT_FALSE(inhibit.Hold("Halvane", "no bus at all"));
    if (runtime)
        setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    if (address) setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress.c_str(), 1);
}
