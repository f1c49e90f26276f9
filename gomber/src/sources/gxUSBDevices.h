#pragma once

#include <string>
#include <vector>

class gxSourcesManager;
class zRecord;
class zString;

// One entry of the USB device tree as the system's device folder shows it
// ("/sys/bus/usb/devices" by default): the root, a bus's root hub ("usbN"),
// or a device ("N-P", "N-P.Q" below a hub). Interfaces are not entries.
class gxUSBEntry {
public:
    static constexpr const char* kDefaultRoot = "/sys/bus/usb/devices";
    static constexpr const char* kRootHubClass = "IOUSBRootHubDevice";
    static constexpr const char* kHubClass = "IOUSBHubDevice";
    static constexpr const char* kDeviceClass = "IOUSBDevice";
    static constexpr const char* kRootClass = "IORegistryEntry";

    // The root of the tree in that folder (the root has no class of its own).
    static gxUSBEntry Root(const char* folder = kDefaultRoot);

    // False when the folder or the entry cannot be read.
    bool GetChildren(std::vector<gxUSBEntry>& out) const;
    bool GetClassName(std::string& out) const;
    // The product name, else "MiscellaneousDevice" for a device of the
    // miscellaneous class, else "USB Device".
    std::string Name() const;
    // A number the entry's folder holds, or -1 when it has none.
    long Number(const char* file, int base) const;
    // The raw descriptors (device descriptor, then the configurations).
    bool Descriptors(std::string& out) const;
    const std::string& Path() const { return fPath; }
    const std::string& ID() const { return fID; }

private:
    std::string fFolder;
    std::string fID; // empty for the root
    std::string fPath;
};

// Properties of an entry: "Device Speed" (0 low, 1 full, 2 high, 3 super
// and faster), "idVendor" and "Ports"; 0 when missing.
int GetUSBSpeed(const gxUSBEntry& entry);
int GetUSBVendorID(const gxUSBEntry& entry);
int GetAvailablePorts(const gxUSBEntry& entry);
// A device of the miscellaneous common class whose first configuration has
// a class-specific interface descriptor (a video class device).
bool IsUSBVideoDevice(const gxUSBEntry& entry);

// Adds one line per device worth showing below the entry (bus numbers from
// 1 in the order the root hubs are met): the number of lines added.
int ScanUSBDevices(zRecord& list, const char* markedName, const gxUSBEntry& entry, int depth,
                   unsigned char& busNumber, bool showAll, gxSourcesManager* sources);
