// Any bytes as a service that DNS-SD resolved: the first byte picks the
// service type, the next two the port, then the host and the service name
// (each ended by a zero byte) and the TXT data. The record cBonjour posts for
// it becomes a camera as the network-camera browser makes one: never for our
// own program, else with an RTSP URL of the host, the port and a path.
#include "BonjourBrowser.h"
#include "cBonjour.h"

#include "zBoot.h"
#include "zRecord.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char* const kTypes[] = {"_axis-video._tcp.", "_rtsp._tcp.", "_halvcapture._tcp.", "_http._tcp."};

// The next text ended by a zero byte, or false when there is none.
bool Take(const uint8_t*& at, const uint8_t* end, std::string& out) {
    const void* zero = std::memchr(at, 0, size_t(end - at));
    if (!zero) return false;
    out.assign(reinterpret_cast<const char*>(at), size_t(static_cast<const uint8_t*>(zero) - at));
    at = static_cast<const uint8_t*>(zero) + 1;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zBoot::Startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 1 << 16) return 0;
    const char* type = kTypes[data[0] % 4];
    const int port = data[1] << 8 | data[2];
    const uint8_t* at = data + 3;
    const uint8_t* end = data + size;
    std::string host, name;
    if (!Take(at, end, host) || !Take(at, end, name)) return 0;
    const std::string txt(reinterpret_cast<const char*>(at), size_t(end - at));

    std::unique_ptr<zRecord> record(cBonjour::ServiceRecord(cBonjour::kServiceAppeared, type, host.c_str(),
                                                            port, name.c_str(), txt.data(),
                                                            unsigned(txt.size())));
    Bonjour::Device* device = Bonjour::WSBonjour::deviceFromRecord(*record);
    if (host.compare(0, 7, "ORVELLE") == 0) {
        if (device) abort();
        return 0;
    }
    if (!device) abort();
    if (device->host != host || device->name != name || device->service != type) abort();
    if (device->port != std::to_string(port)) abort();
    // TXT strings may hold zero bytes: the data arrives whole.
    if (device->txt != txt) abort();
    const std::string start = "rtsp://" + host + ":" + device->port;
    if (device->url.compare(0, start.size(), start) != 0) abort();
    const std::string path = device->url.substr(start.size());
    if (!path.empty() && path[0] != '/') abort();
    Bonjour::freeDevice(device);
    return 0;
}
