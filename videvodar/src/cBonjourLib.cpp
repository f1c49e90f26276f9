#include "cBonjourLib.h"

#include <dlfcn.h>
#include <net/if.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Opened once and kept for the whole process: its worker threads may still
// be winding down when a reference is deallocated.
void* library() {
    static void* handle = dlopen("libdns_sd.so.1", RTLD_NOW | RTLD_LOCAL);
    return handle;
}

template <class F> void look_up(F& out, const char* name) {
    void* handle = library();
    out = handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
}

void DNSSD_API ignore_browse_reply(DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType, const char*,
                                   const char*, const char*, void*) {}

} // namespace

cBonjourLib::cBonjourLib() {
    initialize();
}

void cBonjourLib::initialize() {
    look_up(fRefDeallocate, "DNSServiceRefDeallocate");
    look_up(fProcessResult, "DNSServiceProcessResult");
    look_up(fRefSockFD, "DNSServiceRefSockFD");
    look_up(fBrowse, "DNSServiceBrowse");
    look_up(fResolve, "DNSServiceResolve");
    look_up(fRegister, "DNSServiceRegister");
    if (!Exists() || !daemon_answers()) clear();
}

void cBonjourLib::clear() {
    fRefDeallocate = nullptr;
    fProcessResult = nullptr;
    fRefSockFD = nullptr;
    fBrowse = nullptr;
    fResolve = nullptr;
    fRegister = nullptr;
}

// The library answers every call with an error when its daemon is gone, so a
// call that needs the daemon tells whether there is one. A browse on the
// loopback interface asks nothing of the network.
bool cBonjourLib::daemon_answers() const {
    unsigned loopback = if_nametoindex("lo");
    if (loopback == 0) loopback = 1;
    DNSServiceRef ref = nullptr;
    if (fBrowse(&ref, 0, loopback, "_halvane-probe._tcp", nullptr, ignore_browse_reply, nullptr) !=
        kDNSServiceErr_NoError)
        return false;
    if (ref) fRefDeallocate(ref);
    return true;
}

bool cBonjourLib::Exists() const {
    return fRefDeallocate && fProcessResult && fRefSockFD && fBrowse && fResolve && fRegister;
}

void cBonjourLib::DNSServiceRefDeallocate(DNSServiceRef sdRef) const {
    if (fRefDeallocate && sdRef) fRefDeallocate(sdRef);
}

DNSServiceErrorType cBonjourLib::DNSServiceProcessResult(DNSServiceRef sdRef) const {
    if (!fProcessResult) return kUnknownError;
    if (!sdRef) return kDNSServiceErr_BadReference;
    return fProcessResult(sdRef);
}

int cBonjourLib::DNSServiceRefSockFD(DNSServiceRef sdRef) const {
    if (!fRefSockFD) return kUnknownError;
    if (!sdRef) return -1;
    return fRefSockFD(sdRef);
}

DNSServiceErrorType cBonjourLib::DNSServiceBrowse(DNSServiceRef* sdRef, DNSServiceFlags flags,
                                                  uint32_t interfaceIndex, const char* regtype,
                                                  const char* domain, DNSServiceBrowseReply callBack,
                                                  void* context) const {
    if (sdRef) *sdRef = nullptr;
    if (!fBrowse) return kUnknownError;
    return fBrowse(sdRef, flags, interfaceIndex, regtype, domain, callBack, context);
}

DNSServiceErrorType cBonjourLib::DNSServiceResolve(DNSServiceRef* sdRef, DNSServiceFlags flags,
                                                   uint32_t interfaceIndex, const char* name,
                                                   const char* regtype, const char* domain,
                                                   DNSServiceResolveReply callBack, void* context) const {
    if (sdRef) *sdRef = nullptr;
    if (!fResolve) return kUnknownError;
    return fResolve(sdRef, flags, interfaceIndex, name, regtype, domain, callBack, context);
}

DNSServiceErrorType cBonjourLib::DNSServiceRegister(DNSServiceRef* sdRef, DNSServiceFlags flags,
                                                    uint32_t interfaceIndex, const char* name,
                                                    const char* regtype, const char* domain, const char* host,
                                                    uint16_t port, uint16_t txtLen, const void* txtRecord,
                                                    DNSServiceRegisterReply callBack, void* context) const {
    if (sdRef) *sdRef = nullptr;
    if (!fRegister) return kUnknownError;
    // The library on Linux refuses the empty name; only a null one means
    // "the computer's name" there.
    if (name && !*name) name = nullptr;
    DNSServiceErrorType result = fRegister(sdRef, flags, interfaceIndex, name, regtype, domain, host, port,
                                           txtLen, txtRecord, callBack, context);
    if (name || result != kDNSServiceErr_NameConflict) return result;
    // It also refuses the computer's name while another registration on this
    // machine holds it, where the name should move on to the next free one.
    char computer[64] = {};
    if (gethostname(computer, sizeof computer - 1) != 0 || !computer[0]) return result;
    if (char* dot = std::strchr(computer, '.')) *dot = 0;
    computer[48] = 0; // leaves room for the number within a label's 63 bytes
    for (int n = 2; n < 100 && result == kDNSServiceErr_NameConflict; ++n) {
        char alternative[64];
        std::snprintf(alternative, sizeof alternative, "%s #%d", computer, n);
        result = fRegister(sdRef, flags, interfaceIndex, alternative, regtype, domain, host, port, txtLen,
                           txtRecord, callBack, context);
    }
    return result;
}
