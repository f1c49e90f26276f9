#include "WS_iOSPlayer.h"

#include "CSDK.h"
#include "FFUtils.h"
#include "zSocket.h"

#include <pthread.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace WS_iOS {

Authorization& Authorization::current() {
    static Authorization authorization;
    return authorization;
}

bool PerformHandShaking(const std::string& host, int port) {
    const Authorization words = Authorization::current();
    std::unique_ptr<zSocket> socket(zSocket::Factory());
    if (!socket || socket->Create(0) != 0) return false;
    int status = socket->Connect(host.c_str(), short(port), 0);
    if (status == zSocket::kErrInProgress || status == zSocket::kErrWouldBlock) {
        bool ready = false;
        if (socket->SelectWrite(3000, &ready) != 0 || !ready) return false;
        status = 0;
    }
    if (status != 0 && status != zSocket::kErrIsConnected) return false;
    int sent = 0;
    if (socket->Send(words.token.data(), int(words.token.size()), &sent, 3000) != 0 ||
        sent != int(words.token.size()))
        return false;
    socket->SetRecvTimeout(3000);
    char reply[2];
    int received = 0;
    while (received < int(sizeof(reply))) {
        bool ready = false;
        if (socket->SelectRead(3000, &ready) != 0 || !ready) break;
        int got = 0;
        if (socket->Receive(reply + received, int(sizeof(reply)) - received, &got) != 0 || got <= 0) break;
        received += got;
    }
    return std::string(reply, size_t(received)) == words.reply;
}

// The start thread's state: the latency, the interruptible sleeps and the flags of a start.
class Player::Priv {
public:
    explicit Priv(Player* player) : fPlayer(player) {}
    void Main();

    Player* fPlayer;
    std::unique_ptr<std::thread> fStartThread;
    int fLatency = kLowestLatency;
    mutable std::mutex fLock;
    bool fStarting = false;
    std::atomic<bool> fQuitting{false};
    std::string sleepChannel() const { return "Halvane_Cam_Authorize::" + fPlayer->url(); }
};

Player::Player(const char* id)
    : FFPlayer(id), fDisplayName("Halvane Cam"), fPriv(std::make_unique<Priv>(this)) {}

Player::~Player() {
    fPriv->fQuitting = true;
    FFUtils::SignalSleep::wake(fPriv->sleepChannel().c_str());
    FFPlayer::stop();
    std::unique_ptr<std::thread> start;
    {
        std::lock_guard<std::mutex> hold(fPriv->fLock);
        start.swap(fPriv->fStartThread);
    }
    if (start && start->joinable()) start->join();
    FFPlayer::stop();
}

bool Player::starting() const {
    std::lock_guard<std::mutex> hold(fPriv->fLock);
    return fPriv->fStarting;
}

void Player::SetLatency(int latency, bool restart) {
    {
        std::lock_guard<std::mutex> hold(fPriv->fLock);
        if (latency == fPriv->fLatency) return;
        fPriv->fLatency = latency;
    }
    if (restart) {
        stop();
        play();
    }
}

int Player::GetLatency() const {
    std::lock_guard<std::mutex> hold(fPriv->fLock);
    return fPriv->fLatency;
}

bool Player::play() {
    std::unique_ptr<std::thread> previous;
    {
        std::lock_guard<std::mutex> hold(fPriv->fLock);
        if (fPriv->fStarting || fPriv->fQuitting) return false;
        if (!isPlaying()) fPriv->fStarting = true;
        previous.swap(fPriv->fStartThread);
    }
    if (previous && previous->joinable()) previous->join();
    std::lock_guard<std::mutex> hold(fPriv->fLock);
    Priv* priv = fPriv.get();
    fPriv->fStartThread = std::make_unique<std::thread>([priv] {
        pthread_setname_np(pthread_self(), "iOS Source Play");
        priv->Main();
    });
    return true;
}

void Player::Priv::Main() {
    int latency;
    {
        std::lock_guard<std::mutex> hold(fLock);
        latency = fLatency;
    }
    fPlayer->clearFormatOptions();
    switch (latency) {
    case kLowestLatency:
        fPlayer->setFormatOptions("max_delay", "50000");
        fPlayer->setFormatOptions("analyzeduration", "400000");
        fPlayer->setFormatOptions("probesize", "400000");
        fPlayer->setFormatOptions("rtsp_transport", "udp");
        fPlayer->setPlaybackOption("realtime", "0.5");
        break;
    case kNormalLatency:
        fPlayer->setFormatOptions("rtsp_transport", "udp");
        fPlayer->setPlaybackOption("realtime", "1.0");
        break;
    default:
        fPlayer->setFormatOptions("rtsp_transport", "tcp");
        break;
    }
    fPlayer->setIOTimeout(3000000);
    fPlayer->FFPlayer::play();
    std::lock_guard<std::mutex> hold(fLock);
    fStarting = false;
}

bool Player::monitorPlay() {
    std::string host;
    const std::string source = url();
    if (source.empty() || !CSDK::getURLString(source, nullptr, &host, nullptr, nullptr, nullptr, nullptr) ||
        host.empty())
        return false;
    if (fPriv->fQuitting || !CSDK::isHostReachable(host, short(fAppPort), 3)) return false;
    const std::string channel = fPriv->sleepChannel();
    while (!isStopped()) {
        for (int attempt = 1; attempt <= 11; ++attempt) {
            ++fHandShakes;
            const bool accepted = PerformHandShaking(host, fAppPort);
            if (fPriv->fQuitting) return false;
            if (accepted || attempt == 11) break;
            if (isStopped()) return false;
            if (!FFUtils::SignalSleep::millisleep(channel.c_str(), 10)) return false;
        }
        if (isStopped()) return false;
        if (FFPlayer::monitorPlay()) return true;
        if (fPriv->fQuitting || isStopped()) return false;
        if (!FFUtils::SignalSleep::sleep(channel.c_str(), 1)) return false;
    }
    return false;
}

} // namespace WS_iOS
