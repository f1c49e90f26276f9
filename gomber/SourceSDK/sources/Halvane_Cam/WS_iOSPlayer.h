#pragma once

// A phone running the camera app, as a source: an engine player that proves itself to the app on
// its RTSP port before the engine opens the stream, and retries until the app streams, the source
// is stopped or the player is destroyed.

#include "FFPlayer.h"

#include <memory>
#include <string>

namespace WS_iOS {

// The fixed words of the app's authorisation: the 17-byte token the plug-in sends and the 2-byte
// reply with which the app accepts. The app this plug-in is paired with defines them; they can be
// set so that a differently built app (or a test peer) can be paired.
struct Authorization {
    std::string token = "HalvaneCamConnect";
    std::string reply = "OK";
    static Authorization& current();
};

// One handshake with the app on host:port: true when the app sent its acceptance.
bool PerformHandShaking(const std::string& host, int port);

class Player : public FFPlayer {
public:
    enum eLatency { kLowestLatency = 0, kNormalLatency = 1, kTCP = 2 };

    explicit Player(const char* id);
    ~Player() override;

    bool play() override;
    bool monitorPlay() override;

    void SetLatency(int latency, bool restart);
    int GetLatency() const;
    const std::string& displayName() const { return fDisplayName; }
    void setDisplayName(const std::string& name) { fDisplayName = name; }
    bool discovered() const { return fDiscovered; }
    void setDiscovered(bool discovered) { fDiscovered = discovered; }
    // The app's port of the reachability test and the handshake (554 unless a test moves it).
    void setAppPort(int port) { fAppPort = port; }
    int appPort() const { return fAppPort; }
    // Whether a start is in progress (its thread still running).
    bool starting() const;
    // Handshakes tried since construction.
    int handShakes() const { return fHandShakes; }

    class Priv;

private:
    std::string fDisplayName;
    bool fDiscovered = false;
    int fAppPort = 554;
    std::atomic<int> fHandShakes{0};
    std::unique_ptr<Priv> fPriv;
};

} // namespace WS_iOS
