#include "ONVIFWrapper.h"

#include "CSDK.h"
#include "ONVIFClient.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>
#include <atomic>
#include <mutex>

namespace ONVIF {

namespace {

// Hands each local service address of a reported device to the observer as a camera.
class ONVIFProxy : public Discovery::DiscoveryObserver {
public:
    ONVIFProxy() { fDiscovery.registerObserver(this); }
    ~ONVIFProxy() override {
        fDiscovery.endDiscovery();
        fObserver = nullptr;
    }
    void discoveredService(Discovery::WSDevice* device) override {
        for (size_t i = 0; i < device->count(); ++i) {
            const std::string address = device->address(i);
            std::string host;
            if (!getURLString(address, nullptr, &host, nullptr, nullptr, nullptr, nullptr)) continue;
            if (!isIPAddressInLocalSubnet(host)) continue;
            auto* camera = new Device(device->name, address);
            Observer* observer = fObserver;
            if (!observer || !observer->discoveredDevice(camera)) delete camera;
        }
    }
    Discovery fDiscovery;
    std::atomic<Observer*> fObserver{nullptr};
};

std::mutex gProxyLock;
ONVIFProxy* g_OnvifInterface = nullptr;

} // namespace

Device::Device(const std::string& name, const std::string& serviceURL)
    : fDeviceManagement(std::make_unique<DeviceManagement>(serviceURL)),
      fMedia(std::make_unique<MediaService>(serviceURL)), fName(name), fServiceURL(serviceURL) {}

Device::~Device() = default;

int Device::getProfileCount() const {
    return fMedia->getProfileCount();
}

std::string Device::getProfileName(int index) const {
    if (index < 0 || index >= fMedia->getProfileCount()) return std::string();
    const MediaProfile* profile = fMedia->getProfile(index);
    return profile ? profile->getProfileName() : std::string();
}

int Device::getMediaURL(std::string& out) {
    const MediaProfile* profile = fMedia->getProfile(fProfile);
    if (!profile) return 1;
    std::string uri;
    const int answer = fMedia->getStreamURI(uri, profile->getRefToken());
    if (answer != 0) {
        fRequiresAuthentication = true;
        return answer;
    }
    out = uri;
    const size_t colon = uri.find(':');
    if (colon != std::string::npos) fMediaProtocol = uri.substr(0, colon);
    fRequiresAuthentication = false;
    return 0;
}

int Device::username(const std::string& user) {
    fUser = user;
    return fMedia->setAuthorizaton(fUser, fPassword);
}

int Device::password(const std::string& password) {
    fPassword = password;
    return fMedia->setAuthorizaton(fUser, fPassword);
}

bool Device::checkDeviceClockSync() {
    DateRecord utc, local;
    return fDeviceManagement->getSystemDataAndTime(utc, local) == 0;
}

void initializeONVIF(const std::string&) {
    std::lock_guard<std::mutex> hold(gProxyLock);
    if (!g_OnvifInterface) g_OnvifInterface = new ONVIFProxy;
}

void shutdownONVIF() {
    std::lock_guard<std::mutex> hold(gProxyLock);
    delete g_OnvifInterface;
    g_OnvifInterface = nullptr;
}

bool startDiscovery() {
    std::lock_guard<std::mutex> hold(gProxyLock);
    if (!g_OnvifInterface) return false;
    g_OnvifInterface->fDiscovery.beginDiscovery();
    return true;
}

void stopDiscovery() {
    std::lock_guard<std::mutex> hold(gProxyLock);
    if (g_OnvifInterface) g_OnvifInterface->fDiscovery.endDiscovery();
}

bool isRunning() {
    std::lock_guard<std::mutex> hold(gProxyLock);
    return g_OnvifInterface && g_OnvifInterface->fDiscovery.isRunning();
}

void registerDiscoveryNotification(Observer* observer) {
    std::lock_guard<std::mutex> hold(gProxyLock);
    if (g_OnvifInterface) g_OnvifInterface->fObserver = observer;
}

void setProbeFrequency(unsigned seconds) {
    std::lock_guard<std::mutex> hold(gProxyLock);
    if (g_OnvifInterface) g_OnvifInterface->fDiscovery.setProbeFrequency(seconds);
}

void setProbeTarget(const std::string& address, int port) {
    std::lock_guard<std::mutex> hold(gProxyLock);
    if (g_OnvifInterface) g_OnvifInterface->fDiscovery.setProbeTarget(address, port);
}

bool getURLString(const std::string& url, std::string* scheme, std::string* host, std::string* path, int* port,
                  std::string* user, std::string* password) {
    std::string fullPath;
    if (!CSDK::getURLString(url, scheme, host, &fullPath, port, user, password)) return false;
    if (path) *path = fullPath.substr(0, fullPath.find('?'));
    return true;
}

bool convertIPAddress(const std::string& text, IPv4& out) {
    unsigned char bytes[4] = {};
    int part = 0, digits = 0, value = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : 0;
        if (c == '.' || c == 0) {
            if (digits == 0 || part > 3) return false;
            bytes[part++] = static_cast<unsigned char>(value);
            digits = value = 0;
            if (c == 0) break;
            continue;
        }
        if (c < '0' || c > '9' || digits == 3) return false;
        value = value * 10 + (c - '0');
        ++digits;
        if (value > 255) return false;
    }
    std::memcpy(&out.value, bytes, 4);
    return true;
}

IPv4 convertIPAddress(const std::string& text) {
    IPv4 address;
    convertIPAddress(text, address);
    return address;
}

void convertIPAddress(IPv4 address, std::string& out) {
    out = convertAddress(address);
}

std::string convertAddress(IPv4 address) {
    unsigned char bytes[4];
    std::memcpy(bytes, &address.value, 4);
    char text[20];
    std::snprintf(text, sizeof(text), "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

bool compareIPAddess(const std::string& a, const std::string& b) {
    IPv4 first, second;
    return convertIPAddress(a, first) && convertIPAddress(b, second) && compareIPAddress(first, second);
}

bool compareIPAddress(IPv4 a, IPv4 b) {
    return a.value == b.value;
}

bool areIPAdressInSameSubnet(IPv4 a, IPv4 b, IPv4 mask) {
    return ((a.value ^ b.value) & mask.value) == 0;
}

std::vector<IPv4Info> getLocalIPAddresses() {
    std::vector<IPv4Info> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* at = list; at; at = at->ifa_next) {
        if (!at->ifa_addr || at->ifa_addr->sa_family != AF_INET || !at->ifa_netmask) continue;
        if (at->ifa_name && std::strncmp(at->ifa_name, "lo0", 3) == 0) continue;
        IPv4Info info;
        info.address.value = reinterpret_cast<sockaddr_in*>(at->ifa_addr)->sin_addr.s_addr;
        info.netmask.value = reinterpret_cast<sockaddr_in*>(at->ifa_netmask)->sin_addr.s_addr;
        info.text = convertAddress(info.address);
        out.push_back(info);
    }
    freeifaddrs(list);
    return out;
}

bool isIPAddressInLocalSubnet(IPv4 address, const std::vector<IPv4Info>& interfaces) {
    for (const IPv4Info& info : interfaces)
        if (areIPAdressInSameSubnet(address, info.address, info.netmask)) return true;
    return false;
}

bool isIPAddressInLocalSubnet(IPv4 address) {
    return isIPAddressInLocalSubnet(address, getLocalIPAddresses());
}

bool isIPAddressInLocalSubnet(const std::string& text) {
    IPv4 address;
    return convertIPAddress(text, address) && isIPAddressInLocalSubnet(address);
}

int gSoapToONVIFError(int code) {
    switch (code) {
    case 0: return 0;
    case 11: return 6;
    case 27: return 2;
    case 28: return 3;
    case 29: return 4;
    case 30: return 5;
    default: return 1;
    }
}

} // namespace ONVIF
