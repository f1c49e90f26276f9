#pragma once

// The FireWire AV/C devices attached now, by their 64-bit GUID, and whether one records HDV.
// Devices are listed and asked through an AV/C bus: libraw1394 and libavc1394 on a machine with
// a FireWire controller; without one no device is listed.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace AV {

// What the manager needs of the FireWire bus.
class AVCBus {
public:
    struct Node {
        uint64_t guid = 0;
        int node = 0;     // the node id on the bus
        bool avc = false; // its configuration ROM names an AV/C unit
    };
    virtual ~AVCBus() = default;
    // 0 when a controller was opened, else a status to log.
    virtual int open() = 0;
    virtual std::vector<Node> nodes() = 0;
    // One AV/C transaction: the response quadlets, empty when the node did not answer.
    virtual std::vector<uint32_t> transaction(int node, const std::vector<uint32_t>& request) = 0;
};

// The machine's FireWire bus through libraw1394 and libavc1394.
std::unique_ptr<AVCBus> NewRaw1394Bus();

class AVCDeviceManager {
public:
    explicit AVCDeviceManager(std::unique_ptr<AVCBus> bus = NewRaw1394Bus());
    ~AVCDeviceManager();

    void refreshDeviceList();
    bool hasDeviceWithUID(uint64_t guid);
    // The unit's output plug signal format, asked once when the device is listed: DV (FMT 0x00)
    // or an MPEG-2 transport stream (FMT 0x20), the stream an HDV camcorder sends.
    struct AVCDevice {
        uint64_t guid = 0;
        int node = 0;
        bool dvFormat = false;
        bool mpegTSFormat = false;
    };
    const AVCDevice* deviceWithUID(uint64_t guid);
    // An HDV camcorder sends a transport stream, not DV.
    bool isDeviceHDV(uint64_t guid);
    bool hasController() const { return fHasController; }

    // The status command that asks for output plug 0's signal format, and what an answer says.
    static std::vector<uint32_t> SignalFormatRequest();
    static bool ReadSignalFormat(const std::vector<uint32_t>& response, bool& dv, bool& mpegTS);

private:
    std::unique_ptr<AVCBus> fBus;
    bool fHasController = false;
    std::map<uint64_t, AVCDevice> fDevices;
};

} // namespace AV
