#pragma once

#include <dns_sd.h>

#include <string>

#include "zList.h"
#include "zString.h"

class cBonjourLib;
class cBonjourService;
class zRecord;

// Finds services on the local network and announces our own, on the run loop
// of the thread that uses it (a cBonjour belongs to that thread). Observers
// interested in a service type receive one record per service that comes
// ('cBj+') or goes ('cBj-'), already resolved to host, port and TXT data.
class cBonjour {
public:
    // 'what' of the notification records.
    static constexpr unsigned kServiceAppeared = 0x63426A2B;    // 'cBj+'
    static constexpr unsigned kServiceDisappeared = 0x63426A2D; // 'cBj-'
    // StartObserving flags: bit 0 browses this machine only.
    static constexpr unsigned kLocalOnly = 1;
    // Seconds a browse event waits for its service to resolve.
    static constexpr double kResolveWait = 1.0;

    cBonjour();
    // Stops every browse and every registration.
    ~cBonjour();
    cBonjour(const cBonjour&) = delete;
    cBonjour& operator=(const cBonjour&) = delete;

    // All DNS-SD entry points are there (and their daemon answers); asked once
    // for the process.
    static bool SystemHasBonjour();
    // "_name._tcp." into out; answers out's text.
    static const char* TCPServiceType(zString& out, const char* name);

    // Adds the observer id to the browse of the type, starting the browse when
    // there is none. -1 without the entry points, for id 0, for a null or
    // invalid type ("_..." with "._tcp." or "._udp."), or when a new browse
    // cannot start; else 0.
    int StartObserving(int observerId, const char* type, unsigned flags);
    // Removes the id once from every browse; a browse left without ids stops.
    void StopObserving(int observerId);

    // Announces the port under the type with the computer's name. `txt` is one
    // length-prefixed string (first byte the length, at most 127) or null.
    // 0 or -1.
    int Service_Register(const char* type, int port, const unsigned char* txt);
    // Stops every registration of the type (a prefix of it) and port (0: any
    // port). 0 when at least one stopped, else -1.
    int Service_Unregister(const char* type, int port);

    // What runs now, for those who need to look.
    const zList<cBonjourService*>& Browses() const { return fBrowses; }
    const zList<cBonjourService*>& Registrations() const { return fRegistrations; }
    const zList<cBonjourService*>& Resolves() const { return fResolves; }

    static bool is_valid_type(const char* type);
    // The record observers receive for a service of a browse of that type (a new one for the
    // caller): 'what', "host", "service", "port", "name", the raw TXT data as "txt" and the same
    // data whole as "txt_hex" (two lower-case hex digits a byte). TXT strings may hold zero bytes,
    // where the text "txt" ends: read the data with TxtData.
    static zRecord* ServiceRecord(unsigned what, const char* type, const char* host, int port,
                                  const char* name, const char* txt, unsigned txtLength);
    // The whole TXT data of such a record: "txt_hex" decoded, or "txt" when the record has no
    // well-formed "txt_hex" (records made elsewhere).
    static std::string TxtData(const zRecord& record);
    // The first service after `after` (from the head when null) whose port is
    // `port` (0: any) and whose type begins with `type` (null: any type).
    static cBonjourService* find_service(const zList<cBonjourService*>& list, const char* type, int port,
                                         cBonjourService* after);

private:
    cBonjourService* browse_start(const char* type, unsigned flags);
    void browse_resolve_now(cBonjourService* browse, uint32_t interfaceIndex, const char* name,
                            const char* type, const char* domain, unsigned event);
    // Off the run loop, reference deallocated, deleted.
    void stop_service(cBonjourService* service);
    void post(cBonjourService* browse, unsigned what, const char* host, int port, const char* name,
              const char* txt, unsigned txtLength);
    cBonjourService* find_by_ref(const zList<cBonjourService*>& list, DNSServiceRef ref) const;

    static void DNSSD_API browse_reply(DNSServiceRef sdRef, DNSServiceFlags flags, uint32_t interfaceIndex,
                                       DNSServiceErrorType errorCode, const char* serviceName,
                                       const char* regtype, const char* replyDomain, void* context);
    static void DNSSD_API resolve_reply(DNSServiceRef sdRef, DNSServiceFlags flags, uint32_t interfaceIndex,
                                        DNSServiceErrorType errorCode, const char* fullname,
                                        const char* hosttarget, uint16_t port, uint16_t txtLen,
                                        const unsigned char* txtRecord, void* context);

    cBonjourLib* fLib;
    zList<cBonjourService*> fBrowses;
    zList<cBonjourService*> fResolves;
    zList<cBonjourService*> fRegistrations;
};
