#pragma once

// The camera plug-in's view of ONVIF: discovery reports cameras to one observer, one camera object
// per service address, with its media profiles and the stream address of the chosen profile.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ONVIF {

class DeviceManagement;
class MediaService;

struct IPv4 {
    uint32_t value = 0; // the four bytes in network order
};
struct IPv4Info {
    std::string text;
    IPv4 address;
    IPv4 netmask;
};

class Device {
public:
    static constexpr const char* TypeName = "ONVIF";
    Device(const std::string& name, const std::string& serviceURL);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const std::string& name() const { return fName; }
    const std::string& serviceURL() const { return fServiceURL; }
    const std::string& _soapAddress() const { return fServiceURL; }
    int getProfileCount() const;
    void setProfile(int index) { fProfile = index; }
    int getProfile() const { return fProfile; }
    std::string getProfileName(int index) const;
    // 0 and the stream address of the current profile; 1 credentials refused; other failures.
    int getMediaURL(std::string& out);
    const std::string& getMediaProtocol() const { return fMediaProtocol; }
    bool requiresAuthentication() const { return fRequiresAuthentication; }
    int username(const std::string& user);
    int password(const std::string& password);
    const std::string& username() const { return fUser; }
    const std::string& password() const { return fPassword; }
    bool checkDeviceClockSync();

private:
    std::unique_ptr<DeviceManagement> fDeviceManagement;
    std::unique_ptr<MediaService> fMedia;
    int fProfile = 0;
    // Read by the device's other threads while a request sets it.
    std::atomic<bool> fRequiresAuthentication{true};
    std::string fName, fServiceURL, fMediaProtocol, fUser, fPassword;
};

class Observer {
public:
    virtual bool discoveredDevice(Device* device) = 0;
    virtual ~Observer() = default;
};

void initializeONVIF(const std::string& unused);
void shutdownONVIF();
bool startDiscovery();
void stopDiscovery();
bool isRunning();
void registerDiscoveryNotification(Observer* observer);
void setProbeFrequency(unsigned seconds);
// Where probes are sent (the WS-Discovery group unless set).
void setProbeTarget(const std::string& address, int port);

bool getURLString(const std::string& url, std::string* scheme, std::string* host, std::string* path, int* port,
                  std::string* user, std::string* password);
bool convertIPAddress(const std::string& text, IPv4& out);
IPv4 convertIPAddress(const std::string& text);
void convertIPAddress(IPv4 address, std::string& out);
std::string convertAddress(IPv4 address);
bool compareIPAddess(const std::string& a, const std::string& b);
bool compareIPAddress(IPv4 a, IPv4 b);
bool areIPAdressInSameSubnet(IPv4 a, IPv4 b, IPv4 mask);
std::vector<IPv4Info> getLocalIPAddresses();
bool isIPAddressInLocalSubnet(IPv4 address, const std::vector<IPv4Info>& interfaces);
bool isIPAddressInLocalSubnet(IPv4 address);
bool isIPAddressInLocalSubnet(const std::string& text);
int gSoapToONVIFError(int code);

} // namespace ONVIF
