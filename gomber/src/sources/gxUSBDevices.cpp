#include "gxUSBDevices.h"

#include "gxSourcesManager.h"
#include "moUtils.h"
#include "zColor.h"
#include "zRecord.h"
#include "zString.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

constexpr unsigned kDevice = z4CC("devi");
constexpr unsigned kBus = z4CC("usbb");
constexpr unsigned kSpeed = z4CC("sped");
constexpr unsigned kColour = z4CC("colr");
constexpr unsigned kSelected = z4CC("sele");

bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

std::string trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    size_t first = 0;
    while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    return text.substr(first);
}

bool is_root_hub(const std::string& id) {
    return id.size() > 3 && id.compare(0, 3, "usb") == 0 &&
           std::all_of(id.begin() + 3, id.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// "N-P" and "N-P.Q...": the ports below bus N.
bool is_device(const std::string& id) {
    const size_t dash = id.find('-');
    return dash != std::string::npos && dash > 0 && id.find(':') == std::string::npos &&
           std::all_of(id.begin(), id.begin() + long(dash), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The entry whose child the id is: "usbN" for "N-P", "N-P" for "N-P.Q".
std::string parent_of(const std::string& id) {
    const size_t dot = id.rfind('.');
    if (dot != std::string::npos) return id.substr(0, dot);
    return "usb" + id.substr(0, id.find('-'));
}

// Natural order: bus numbers and port numbers compare as numbers.
bool natural_less(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            const unsigned long x = std::strtoul(a.c_str() + i, nullptr, 10);
            const unsigned long y = std::strtoul(b.c_str() + j, nullptr, 10);
            if (x != y) return x < y;
            while (i < a.size() && std::isdigit(static_cast<unsigned char>(a[i])))
                ++i;
            while (j < b.size() && std::isdigit(static_cast<unsigned char>(b[j])))
                ++j;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

const char* speed_key(int speed) {
    return speed == 1 ? "usbdevices_speed_full" : speed == 2 ? "usbdevices_speed_high" : "usbdevices_speed_low";
}

} // namespace

// ---- gxUSBEntry

gxUSBEntry gxUSBEntry::Root(const char* folder) {
    gxUSBEntry root;
    root.fFolder = folder ? folder : kDefaultRoot;
    root.fPath = root.fFolder;
    return root;
}

bool gxUSBEntry::GetChildren(std::vector<gxUSBEntry>& out) const {
    out.clear();
    DIR* dir = opendir(fFolder.c_str());
    if (!dir) return false;
    std::vector<std::string> ids;
    while (dirent* e = readdir(dir)) {
        const std::string id = e->d_name;
        if (fID.empty() ? is_root_hub(id) : (is_device(id) && parent_of(id) == fID)) ids.push_back(id);
    }
    closedir(dir);
    std::sort(ids.begin(), ids.end(), natural_less);
    for (const std::string& id : ids) {
        gxUSBEntry child;
        child.fFolder = fFolder;
        child.fID = id;
        child.fPath = fFolder + "/" + id;
        out.push_back(child);
    }
    return true;
}

bool gxUSBEntry::GetClassName(std::string& out) const {
    if (fID.empty()) {
        out = kRootClass;
        return true;
    }
    if (is_root_hub(fID)) {
        out = kRootHubClass;
        return true;
    }
    const long deviceClass = Number("bDeviceClass", 16);
    if (deviceClass < 0) return false;
    out = deviceClass == 0x09 ? kHubClass : kDeviceClass;
    return true;
}

std::string gxUSBEntry::Name() const {
    std::string product;
    if (read_file(fPath + "/product", product) && !trimmed(product).empty()) return trimmed(product);
    return Number("bDeviceClass", 16) == 0xEF ? "MiscellaneousDevice" : "USB Device";
}

long gxUSBEntry::Number(const char* file, int base) const {
    std::string text;
    if (fID.empty() || !read_file(fPath + "/" + file, text)) return -1;
    text = trimmed(text);
    if (text.empty()) return -1;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, base);
    return end == text.c_str() ? -1 : value;
}

bool gxUSBEntry::Descriptors(std::string& out) const {
    return !fID.empty() && read_file(fPath + "/descriptors", out);
}

// ---- properties

int GetUSBSpeed(const gxUSBEntry& entry) {
    std::string text;
    std::ifstream in(entry.Path() + "/speed");
    if (!(in >> text)) return 0;
    const double mbps = std::strtod(text.c_str(), nullptr);
    if (mbps >= 5000) return 3;
    if (mbps >= 480) return 2;
    if (mbps >= 12) return 1;
    return 0;
}

int GetUSBVendorID(const gxUSBEntry& entry) {
    const long id = entry.Number("idVendor", 16);
    return id < 0 ? 0 : int(id);
}

int GetAvailablePorts(const gxUSBEntry& entry) {
    const long ports = entry.Number("maxchild", 10);
    return ports < 0 ? 0 : int(ports);
}

bool IsUSBVideoDevice(const gxUSBEntry& entry) {
    std::string d;
    if (!entry.Descriptors(d) || d.size() < 18) return false;
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(d[at]); };
    if (byte(4) != 0xEF || byte(5) != 0x02 || byte(17) == 0) return false;
    const size_t config = byte(0);
    if (config + 4 > d.size()) return false;
    const size_t total = size_t(byte(config + 2)) | (size_t(byte(config + 3)) << 8);
    const size_t end = std::min(d.size(), config + total);
    size_t at = config + byte(config);
    if (byte(config) == 0) return false;
    while (at + 1 < end) {
        const size_t length = byte(at);
        if (length == 0) return false;
        if (byte(at + 1) == 0x24) return true;
        at += length;
    }
    return false;
}

// ---- the scan

int ScanUSBDevices(zRecord& list, const char* markedName, const gxUSBEntry& entry, int depth,
                   unsigned char& busNumber, bool showAll, gxSourcesManager* sources) {
    std::vector<gxUSBEntry> children;
    std::string className;
    if (!entry.GetChildren(children) || !entry.GetClassName(className)) return 0;
    int count = 0;
    int ports = 0;
    const bool rootHub = className == gxUSBEntry::kRootHubClass;
    if (rootHub) {
        ports = GetAvailablePorts(entry);
        ++busNumber;
    } else if (className == gxUSBEntry::kDeviceClass) {
        bool video = showAll ? false : IsUSBVideoDevice(entry);
        std::string name = entry.Name();
        if (name == "MiscellaneousDevice")
            if (const char* vendor = moUtils::USBVendorIDToString(unsigned(GetUSBVendorID(entry))))
                name = std::string(vendor) + " Camera";
        auto* line = new zRecord;
        zString stored;
        if (sources && sources->GetSourcePartialDeviceName(name.c_str(), stored) == 0)
            line->SetCString(kDevice, (std::string(stored.Str()) + " (" + name + ")").c_str());
        else
            line->SetCString(kDevice, name.c_str());
        const bool marked = markedName && name == markedName;
        if (marked) {
            line->SetColor(kColour, zColor(255, 0, 0, 255));
            line->SetInt32(kSelected, 1);
        }
        std::string upper = name;
        for (char& c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        if (upper.find("CAMERA") != std::string::npos || upper.find("WEBCAM") != std::string::npos ||
            upper.find("ISIGHT") != std::string::npos)
            video = true;
        line->SetUInt8(kBus, busNumber);
        line->SetCString(kSpeed, speed_key(GetUSBSpeed(entry)));
        if (video || showAll || marked) {
            list.AddChild(line);
            ++count;
        } else {
            delete line;
        }
    }
    int below = 0;
    for (const gxUSBEntry& child : children)
        below += ScanUSBDevices(list, markedName, child, depth + 1, busNumber, showAll, sources);
    count += below;
    if (rootHub && ports != 0 && below == 0) {
        auto* line = new zRecord;
        line->SetCString(kDevice, showAll ? "usbdevices_unplugged" : "usbdevices_camera_unplugged");
        line->SetUInt8(kBus, busNumber);
        line->SetCString(kSpeed, speed_key(GetUSBSpeed(entry)));
        list.AddChild(line);
        ++count;
    }
    return count;
}
