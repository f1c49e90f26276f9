#pragma once

#include <dns_sd.h>

// The DNS-SD entry points we use, loaded from the system's DNS-SD library at
// run time so the program still runs on a machine without it. A machine whose
// library is there but whose discovery daemon cannot be reached counts as one
// without the library: every entry point is absent.
class cBonjourLib {
public:
    // The DNS-SD code of an unspecified error, answered by absent entry points.
    static constexpr DNSServiceErrorType kUnknownError = -65537;

    cBonjourLib();
    cBonjourLib(const cBonjourLib&) = delete;
    cBonjourLib& operator=(const cBonjourLib&) = delete;

    // Looks the entry points up again (and asks again whether the daemon answers).
    void initialize();
    // All six entry points are present.
    bool Exists() const;

    // The DNS-SD functions of the same names. Absent: deallocation does
    // nothing, the others answer kUnknownError.
    void DNSServiceRefDeallocate(DNSServiceRef sdRef) const;
    DNSServiceErrorType DNSServiceProcessResult(DNSServiceRef sdRef) const;
    int DNSServiceRefSockFD(DNSServiceRef sdRef) const;
    DNSServiceErrorType DNSServiceBrowse(DNSServiceRef* sdRef, DNSServiceFlags flags, uint32_t interfaceIndex,
                                         const char* regtype, const char* domain,
                                         DNSServiceBrowseReply callBack, void* context) const;
    DNSServiceErrorType DNSServiceResolve(DNSServiceRef* sdRef, DNSServiceFlags flags,
                                          uint32_t interfaceIndex, const char* name, const char* regtype,
                                          const char* domain, DNSServiceResolveReply callBack,
                                          void* context) const;
    // An empty name, like a null one, asks for the computer's name, followed
    // by " #2", " #3", ... while another registration on this machine holds it.
    DNSServiceErrorType DNSServiceRegister(DNSServiceRef* sdRef, DNSServiceFlags flags,
                                           uint32_t interfaceIndex, const char* name, const char* regtype,
                                           const char* domain, const char* host, uint16_t port,
                                           uint16_t txtLen, const void* txtRecord,
                                           DNSServiceRegisterReply callBack, void* context) const;

private:
    void clear();
    bool daemon_answers() const;

    decltype(&::DNSServiceRefDeallocate) fRefDeallocate = nullptr;
    decltype(&::DNSServiceProcessResult) fProcessResult = nullptr;
    decltype(&::DNSServiceRefSockFD) fRefSockFD = nullptr;
    decltype(&::DNSServiceBrowse) fBrowse = nullptr;
    decltype(&::DNSServiceResolve) fResolve = nullptr;
    decltype(&::DNSServiceRegister) fRegister = nullptr;
};
