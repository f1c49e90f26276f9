#pragma once

// The FireWire AV/C devices attached now, by their 64-bit GUID, and whether one records HDV.
// Listed from the kernel's FireWire bus (sysfs); a machine without the bus lists none.

#include <cstdint>
#include <map>
#include <string>

namespace AV {

class AVCDeviceManager {
public:
    // The folder the bus's devices are listed in (a test gives one of its own).
    explicit AVCDeviceManager(std::string busFolder = "/sys/bus/firewire/devices");
    ~AVCDeviceManager();

    void refreshDeviceList();
    bool hasDeviceWithUID(uint64_t guid);
    // What is known of the device of that GUID: whether it is an AV/C unit and an HDV one.
    struct AVCDevice {
        uint64_t guid = 0;
        bool isAVC = false;
        bool isHDV = false;
    };
    const AVCDevice* deviceWithUID(uint64_t guid);
    bool isDeviceHDV(uint64_t guid);
    bool hasController() const { return fHasController; }

private:
    std::string fBusFolder;
    bool fHasController = false;
    std::map<uint64_t, AVCDevice> fDevices;
};

} // namespace AV
