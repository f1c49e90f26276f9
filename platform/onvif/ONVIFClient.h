#pragma once

// The ONVIF client underneath the camera wrapper: WS-Discovery probes over UDP, and the media and
// device-management services as SOAP requests over HTTP with WS-Security user name tokens.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ONVIF {

// Request results: 0 success, 1 the camera refused the credentials, 2 any other fault or a
// reply that could not be read, 3 the camera did not answer.
enum { kSoapOK = 0, kSoapNotAuthorized = 1, kSoapFault = 2, kSoapNoAnswer = 3 };

class Discovery {
public:
    // One device that answered a probe: its name and service addresses.
    class WSDevice {
    public:
        std::string name;
        std::vector<std::string> addresses;
        size_t count() const { return addresses.size(); }
        std::string address(size_t index) const { return index < addresses.size() ? addresses[index] : ""; }
    };
    class DiscoveryObserver {
    public:
        virtual ~DiscoveryObserver() = default;
        virtual void discoveredService(WSDevice* device) = 0;
    };

    Discovery();
    ~Discovery();
    void registerObserver(DiscoveryObserver* observer);
    // Probes from a thread of the discovery's own every probe-frequency seconds until ended.
    void beginDiscovery();
    void endDiscovery();
    bool isRunning() const { return fRunning; }
    void setProbeFrequency(unsigned seconds) { fFrequency = seconds ? seconds : 1; }
    // Where probes go: the WS-Discovery multicast group unless set otherwise.
    void setProbeTarget(const std::string& address, int port);

    // The devices of a ProbeMatches message (none for anything else); the id of the probe it
    // answers in *relatesTo when asked for.
    static std::vector<WSDevice> parseProbeMatches(const std::string& message,
                                                   std::string* relatesTo = nullptr);
    // Whether the datagram's bytes, unparsed, hold a RelatesTo element whose
    // text is one of `probeIDs`: only such an answer goes on to the parser.
    static bool relatesToProbe(const std::string& message, const std::vector<std::string>& probeIDs);

private:
    void run();

    std::atomic<DiscoveryObserver*> fObserver{nullptr};
    std::atomic<bool> fRunning{false};
    std::atomic<unsigned> fFrequency{5};
    std::mutex fTargetLock;
    std::string fTargetAddress = "239.255.255.250";
    int fTargetPort = 3702;
    std::unique_ptr<std::thread> fThread;
};

// A SOAP request with its user name token: a result of the enum above, and on success the reply.
int soapRequest(const std::string& url, const std::string& body, const std::string& user,
                const std::string& password, std::string& reply);

class MediaProfile {
public:
    MediaProfile(const std::string& token, const std::string& name) : fToken(token), fName(name) {}
    const std::string& getRefToken() const { return fToken; }
    const std::string& getProfileName() const { return fName; }

private:
    std::string fToken, fName;
};

class MediaService {
public:
    explicit MediaService(const std::string& serviceURL) : fURL(serviceURL) {}
    // Keeps the credentials and reads the camera's profiles with them.
    int setAuthorizaton(const std::string& user, const std::string& password);
    int getProfileCount() const;
    const MediaProfile* getProfile(int index) const;
    int getStreamURI(std::string& uri, const std::string& profileToken);

private:
    std::string fURL, fUser, fPassword;
    mutable std::mutex fLock;
    std::vector<MediaProfile> fProfiles;
};

struct DateRecord {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class DeviceManagement {
public:
    explicit DeviceManagement(const std::string& serviceURL) : fURL(serviceURL) {}
    int getSystemDataAndTime(DateRecord& utc, DateRecord& local);

private:
    std::string fURL;
};

} // namespace ONVIF
