#pragma once

#include <memory>
#include <string>

#include "appleevents/aeEvents.h"

// Events carried over the session D-Bus: a program that takes scripts
// owns a well-known name and answers one method,
//   net.orvelle.AppleEvents.Send(ay event) -> (i status, ay reply)
// at the object path /net/orvelle/AppleEvents; the event and the reply are
// the flat bytes of 'aevt' descriptors. The server hands each event to
// AEProcessAppleEvent on the main loop.
class aeDBusServer {
public:
    // Owns the name on the session bus; null (and the reason in error) when
    // there is no session bus or the name is taken or not a valid bus name.
    static std::unique_ptr<aeDBusServer> Start(const std::string& busName, std::string* error);
    ~aeDBusServer();
    aeDBusServer(const aeDBusServer&) = delete;
    aeDBusServer& operator=(const aeDBusServer&) = delete;

    const std::string& BusName() const { return fBusName; }

private:
    class Object;
    explicit aeDBusServer(std::string busName);
    std::string fBusName;
    Object* fObject = nullptr;
};

// Sends the event to the program owning busName and waits for its answer
// (at most timeoutMs): the handler's status, the reply in `reply`. A
// transport failure gives -1 with the reason in error; a reply that is no
// event gives errAECorruptData.
int aeDBusSend(const std::string& busName, const AppleEvent& event, AppleEvent* reply, int timeoutMs,
               std::string* error);

// Whether a session bus is named (without asking the bus library, which
// would start one).
bool aeDBusHasSessionBus();
// Whether the text may be a well-known bus name.
bool aeDBusIsValidBusName(const std::string& name);

extern const char aeDBusObjectPath[];
extern const char aeDBusInterface[];
