// Reads any bytes as a WS-Discovery datagram, as the discovery thread does
// with whatever arrives on its socket: the devices of a ProbeMatches message
// and the probe it answers. Nothing may crash, and every device found must
// carry text that came from the datagram.
#include "ONVIFClient.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    const std::string message(reinterpret_cast<const char*>(data), size);
    std::string relatesTo;
    const auto devices = ONVIF::Discovery::parseProbeMatches(message, &relatesTo);
    if (relatesTo.size() > size) abort();
    for (const auto& device : devices) {
        if (device.name.size() > size) abort();
        for (size_t i = 0; i < device.count(); i++)
            if (device.address(i).size() > size) abort();
    }
    return 0;
}
