#pragma once

#include <dns_sd.h>

#include <memory>
#include <string>
#include <vector>

#include "zList.h"
#include "zString.h"

class cBonjourLib;
class fdFileSource;
class fdRunLoop;

// One DNS-SD operation of cBonjour: a browse, a registration, or a resolve in
// progress. Its reference is serviced on the run loop of the thread that
// attached it, where the library's replies are delivered.
class cBonjourService {
public:
    // Event kinds of a resolve.
    static constexpr unsigned kEventAdd = 0x2B616464; // '+add'
    static constexpr unsigned kEventDel = 0x2D64656C; // '-del'

    // A service resolved for a browse and reported to its observers, kept so
    // that its leaving can be reported with the same details.
    struct Resolved {
        uint32_t interfaceIndex;
        zString name;
        zString domain;
        zString host;
        int port;
        std::string txt;
        int reported; // how many times its coming was reported
    };

    cBonjourService(const char* type, int port);
    // Leaves the run loop; the reference is the owner's to deallocate.
    ~cBonjourService();
    cBonjourService(const cBonjourService&) = delete;
    cBonjourService& operator=(const cBonjourService&) = delete;

    // The descriptor being watched on the run loop, or -1 when not attached.
    int SocketFD() const;
    // Watches the reference's socket on the calling thread's run loop; on data
    // the library processes its replies. Any earlier attachment goes first.
    // 0, or -1 (not attached) without a reference or when it cannot watch.
    int RegisterWithSelectLoop(const cBonjourLib* lib);
    // Leaves the run loop; nothing when not attached.
    void UnregisterWithSelectLoop(const cBonjourLib* lib);
    bool IsAttached() const { return fSource != nullptr; }

    DNSServiceRef fRef = nullptr;
    zString fDomain;
    zString fName;
    zString fType;
    int fPort;
    // Resolves: the event kind, the browse it serves and where it was seen.
    unsigned fEvent = 0;
    DNSServiceRef fBrowseRef = nullptr;
    uint32_t fInterfaceIndex = 0;
    // Resolves: set once the library answered (fAnswered also on a failure).
    bool fAnswered = false;
    bool fResolvedOK = false;
    zString fHost;
    int fResolvedPort = 0;
    std::string fTxt;
    // Browses: observer ids in order of registration, duplicates allowed.
    zList<int> fObservers;
    std::vector<Resolved> fResolved;

private:
    void process(unsigned occurred);

    const cBonjourLib* fLib = nullptr;
    fdRunLoop* fLoop = nullptr;
    std::unique_ptr<fdFileSource> fSource;
    int fFD = -1;
};
