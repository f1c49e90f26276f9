#include "cBonjour.h"

#include <arpa/inet.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "cBonjourLib.h"
#include "cBonjourService.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zTrace.h"

namespace {

void DNSSD_API ignore_register_reply(DNSServiceRef, DNSServiceFlags, DNSServiceErrorType, const char*,
                                     const char*, const char*, void*) {}

bool same_text(const char* a, const char* b) {
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

} // namespace

cBonjour::cBonjour() : fLib(new cBonjourLib) {}

cBonjour::~cBonjour() {
    while (!fBrowses.IsEmpty())
        stop_service(fBrowses.RemoveFirst());
    while (!fRegistrations.IsEmpty())
        stop_service(fRegistrations.RemoveFirst());
    while (!fResolves.IsEmpty())
        stop_service(fResolves.RemoveFirst());
    delete fLib;
}

bool cBonjour::SystemHasBonjour() {
    static const bool present = cBonjourLib().Exists();
    return present;
}

const char* cBonjour::TCPServiceType(zString& out, const char* name) {
    return out.sprintf("_%s._tcp.", name ? name : "");
}

bool cBonjour::is_valid_type(const char* type) {
    return type && type[0] == '_' && (std::strstr(type, "._tcp.") || std::strstr(type, "._udp."));
}

cBonjourService* cBonjour::find_service(const zList<cBonjourService*>& list, const char* type, int port,
                                        cBonjourService* after) {
    zList<cBonjourService*>::Entry* e = list.Head();
    if (after) {
        while (e && e->Value() != after)
            e = e->Next();
        if (!e) return nullptr;
        e = e->Next();
    }
    size_t typeLength = type ? std::strlen(type) : 0;
    for (; e; e = e->Next()) {
        cBonjourService* s = e->Value();
        if (port != 0 && s->fPort != port) continue;
        if (type && std::strncmp(s->fType.Str(), type, typeLength) != 0) continue;
        return s;
    }
    return nullptr;
}

cBonjourService* cBonjour::find_by_ref(const zList<cBonjourService*>& list, DNSServiceRef ref) const {
    if (!ref) return nullptr;
    for (cBonjourService* s : list)
        if (s->fRef == ref) return s;
    return nullptr;
}

void cBonjour::stop_service(cBonjourService* service) {
    if (!service) return;
    // Off the run loop before the reference (and with it the socket) goes.
    service->UnregisterWithSelectLoop(fLib);
    fLib->DNSServiceRefDeallocate(service->fRef);
    service->fRef = nullptr;
    delete service;
}

// ---- browsing --------------------------------------------------------------

int cBonjour::StartObserving(int observerId, const char* type, unsigned flags) {
    if (!fLib->Exists() || observerId == 0 || !is_valid_type(type)) return -1;
    cBonjourService* browse = nullptr;
    for (cBonjourService* s : fBrowses)
        if (s->fType == type) {
            browse = s;
            break;
        }
    if (!browse) {
        browse = browse_start(type, flags);
        if (!browse) return -1;
        fBrowses.Append(browse);
    }
    browse->fObservers.Append(observerId);
    return 0;
}

void cBonjour::StopObserving(int observerId) {
    if (!fLib->Exists()) return;
    zList<cBonjourService*>::Entry* e = fBrowses.Head();
    while (e) {
        zList<cBonjourService*>::Entry* next = e->Next();
        cBonjourService* browse = e->Value();
        if (auto* id = browse->fObservers.FindEntry(observerId)) browse->fObservers.RemoveEntry(id);
        if (browse->fObservers.IsEmpty()) {
            fBrowses.RemoveEntry(e);
            stop_service(browse);
        }
        e = next;
    }
}

cBonjourService* cBonjour::browse_start(const char* type, unsigned flags) {
    auto* browse = new cBonjourService(type, 0);
    uint32_t interfaceIndex = (flags & kLocalOnly) ? kDNSServiceInterfaceIndexLocalOnly : 0;
    if (fLib->DNSServiceBrowse(&browse->fRef, 0, interfaceIndex, type, nullptr, browse_reply, this) !=
            kDNSServiceErr_NoError ||
        browse->RegisterWithSelectLoop(fLib) != 0) {
        stop_service(browse);
        return nullptr;
    }
    return browse;
}

void DNSSD_API cBonjour::browse_reply(DNSServiceRef sdRef, DNSServiceFlags flags, uint32_t interfaceIndex,
                                      DNSServiceErrorType errorCode, const char* serviceName,
                                      const char* regtype, const char* replyDomain, void* context) {
    auto* self = static_cast<cBonjour*>(context);
    if (!self || errorCode != kDNSServiceErr_NoError || !serviceName || !regtype || !replyDomain) return;
    unsigned event = (flags & kDNSServiceFlagsAdd) ? cBonjourService::kEventAdd : cBonjourService::kEventDel;
    cBonjourService* browse = self->find_by_ref(self->fBrowses, sdRef);
    if (!browse) return;

    if (event == cBonjourService::kEventDel) {
        // The library cannot resolve a service that has already left, so its
        // leaving is reported with the details its coming was reported with.
        auto& seen = browse->fResolved;
        for (auto it = seen.begin(); it != seen.end(); ++it) {
            if (it->interfaceIndex != interfaceIndex || !same_text(it->name, serviceName) ||
                !same_text(it->domain, replyDomain))
                continue;
            cBonjourService::Resolved gone = *it;
            if (--it->reported <= 0) seen.erase(it);
            self->post(browse, kServiceDisappeared, gone.host, gone.port, gone.name, gone.txt.data(),
                       unsigned(gone.txt.size()));
            return;
        }
    }
    self->browse_resolve_now(browse, interfaceIndex, serviceName, regtype, replyDomain, event);
}

void cBonjour::browse_resolve_now(cBonjourService* browse, uint32_t interfaceIndex, const char* name,
                                  const char* type, const char* domain, unsigned event) {
    auto* resolve = new cBonjourService(type, 0);
    resolve->fName = name;
    resolve->fDomain = domain;
    resolve->fEvent = event;
    resolve->fBrowseRef = browse->fRef;
    resolve->fInterfaceIndex = interfaceIndex;
    auto* entry = fResolves.Append(resolve);

    if (fLib->DNSServiceResolve(&resolve->fRef, 0, interfaceIndex, name, type, domain, resolve_reply, this) ==
        kDNSServiceErr_NoError) {
        // The reply comes on the resolve's own socket; the library may need
        // more than one round to produce it, all within the one wait.
        int fd = fLib->DNSServiceRefSockFD(resolve->fRef);
        auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::microseconds(static_cast<long long>(kResolveWait * 1e6));
        while (!resolve->fAnswered) {
            auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            int ready = 0;
            pollfd p{fd, POLLIN, 0};
            if (fd >= 0 && left.count() > 0) {
                ready = poll(&p, 1, static_cast<int>(left.count()));
                if (ready < 0 && errno == EINTR) continue;
            }
            if (ready == 0 && fd >= 0) {
                zTrace::Default()->TraceNote("cBonjour: Timeout waiting for browsing resolution.!\n");
                break;
            }
            if (ready < 0 || fd < 0 || (p.revents & (POLLERR | POLLNVAL)) ||
                ((p.revents & POLLHUP) && !(p.revents & POLLIN)) ||
                fLib->DNSServiceProcessResult(resolve->fRef) != kDNSServiceErr_NoError) {
                zTrace::Default()->TraceNote(
                    "cBonjour: Failure attempting to wait for browsing resolution.!\n");
                break;
            }
        }
    }
    fResolves.RemoveEntry(entry);
    stop_service(resolve);
}

void DNSSD_API cBonjour::resolve_reply(DNSServiceRef sdRef, DNSServiceFlags, uint32_t,
                                       DNSServiceErrorType errorCode, const char*, const char* hosttarget,
                                       uint16_t port, uint16_t txtLen, const unsigned char* txtRecord,
                                       void* context) {
    auto* self = static_cast<cBonjour*>(context);
    if (!self || !sdRef) return;
    cBonjourService* resolve = self->find_by_ref(self->fResolves, sdRef);
    // Only the first answer counts: the resolve is stopped right after it.
    if (!resolve || resolve->fAnswered) return;
    resolve->fAnswered = true;
    if (errorCode != kDNSServiceErr_NoError || !hosttarget) return;
    cBonjourService* browse = self->find_by_ref(self->fBrowses, resolve->fBrowseRef);
    if (!browse) return;

    int hostPort = ntohs(port);
    std::string txt;
    if (txtRecord && txtLen > 0) txt.assign(reinterpret_cast<const char*>(txtRecord), txtLen);
    bool appeared = resolve->fEvent == cBonjourService::kEventAdd;

    auto& seen = browse->fResolved;
    auto it = seen.begin();
    for (; it != seen.end(); ++it)
        if (it->interfaceIndex == resolve->fInterfaceIndex && it->name == resolve->fName &&
            it->domain == resolve->fDomain)
            break;
    if (appeared) {
        if (it == seen.end())
            seen.push_back(cBonjourService::Resolved{resolve->fInterfaceIndex, resolve->fName,
                                                     resolve->fDomain, hosttarget, hostPort, txt, 1});
        else {
            it->host = hosttarget;
            it->port = hostPort;
            it->txt = txt;
            ++it->reported;
        }
    } else if (it != seen.end() && --it->reported <= 0) {
        seen.erase(it);
    }
    self->post(browse, appeared ? kServiceAppeared : kServiceDisappeared, hosttarget, hostPort,
               resolve->fName, txt.data(), unsigned(txt.size()));
}

void cBonjour::post(cBonjourService* browse, unsigned what, const char* host, int port, const char* name,
                    const char* txt, unsigned txtLength) {
    for (int id : browse->fObservers) {
        if (id == 0) continue;
        zObserverHandler::PostNotification(
            id, ServiceRecord(what, browse->fType.Str(), host, port, name, txt, txtLength), 0);
    }
}

zRecord* cBonjour::ServiceRecord(unsigned what, const char* type, const char* host, int port,
                                 const char* name, const char* txt, unsigned txtLength) {
    auto* record = new zRecord;
    record->SetInt32(zRecord::kWhatID, static_cast<int>(what));
    record->SetCString("host", host);
    record->SetCString("service", type);
    record->SetInt32("port", port);
    record->SetCString("name", name);
    record->SetText("txt", txt, txtLength);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size_t(txtLength) * 2);
    for (unsigned i = 0; txt && i < txtLength; ++i) {
        const auto byte = static_cast<unsigned char>(txt[i]);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    record->SetCString("txt_hex", hex.c_str());
    return record;
}

std::string cBonjour::TxtData(const zRecord& record) {
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    const char* hex = record.AsCString("txt_hex", nullptr);
    const size_t length = hex ? std::strlen(hex) : 0;
    std::string data;
    if (hex && length % 2 == 0) {
        data.reserve(length / 2);
        for (size_t i = 0; i < length; i += 2) {
            const int high = digit(hex[i]), low = digit(hex[i + 1]);
            if (high < 0 || low < 0) {
                hex = nullptr;
                break;
            }
            data += char(high << 4 | low);
        }
        if (hex) return data;
    }
    const char* txt = record.AsCString("txt", "");
    return txt ? txt : "";
}

// ---- registering -----------------------------------------------------------

int cBonjour::Service_Register(const char* type, int port, const unsigned char* txt) {
    if (!fLib->Exists()) return -1;
    if (!type || port < 0 || port > 0xFFFF) return -1;
    // A length byte beyond the text's 127 bytes would read past the caller's data.
    if (txt && txt[0] > 127) return -1;
    uint16_t txtLength = (txt && txt[0] != 0) ? uint16_t(txt[0] + 1) : 0;

    auto* service = new cBonjourService(type, port);
    if (fLib->DNSServiceRegister(&service->fRef, 0, 0, "", type, "", nullptr, htons(uint16_t(port)),
                                 txtLength, txtLength ? txt : nullptr, ignore_register_reply,
                                 nullptr) != kDNSServiceErr_NoError ||
        service->RegisterWithSelectLoop(fLib) != 0) {
        stop_service(service);
        return -1;
    }
    fRegistrations.Append(service);
    return 0;
}

int cBonjour::Service_Unregister(const char* type, int port) {
    int removed = 0;
    cBonjourService* s;
    while ((s = find_service(fRegistrations, type, port, nullptr)) != nullptr) {
        fRegistrations.Remove(s);
        stop_service(s);
        ++removed;
    }
    return removed > 0 ? 0 : -1;
}
