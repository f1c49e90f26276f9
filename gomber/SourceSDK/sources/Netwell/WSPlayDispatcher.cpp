#include "WSPlayDispatcher.h"

#include "CSDK.h"
#include "NetwellDevice.h"
#include "ThreadManager.h"
#include "WSAlertPanel.h"
#include "WSPlayer.h"

#include <chrono>
#include <cstdlib>

namespace {
void WSPlayDispatcherThreadFunc(void* dispatcher) {
    static_cast<WSPlayDispatcher*>(dispatcher)->dispatch();
}
} // namespace

WSPlayDispatcher::WSPlayDispatcher(NetwellDevice* device, CSDK::ThreadManager* threads)
    : fDevice(device), fThreads(threads) {
    fThreads->dispatchThread(WSPlayDispatcherThreadFunc, this);
}

WSPlayDispatcher::~WSPlayDispatcher() {
    stop();
}

bool WSPlayDispatcher::addSourceToPlaybackQueue(WSPlayer* player) {
    {
        std::lock_guard<std::mutex> hold(fExitLock);
        if (fStopping || !player) return false;
    }
    std::lock_guard<std::mutex> hold(fQueueLock);
    bool& queued = fQueued[player->id()];
    if (queued) return false;
    queued = true;
    if (!fQueue.enqueue(&player, sizeof(player))) {
        queued = false;
        return false;
    }
    ++fPending[player];
    return true;
}

bool WSPlayDispatcher::retire(WSPlayer* player) {
    if (!player) return true;
    std::lock_guard<std::mutex> hold(fQueueLock);
    auto pending = fPending.find(player);
    const bool waiting = pending != fPending.end();
    if (waiting) fPending.erase(pending);
    if (player == fCurrent) {
        fDeleteCurrent = true;
        return false;
    }
    // Its waiting play held the source's queued mark: the source's next player may be queued.
    if (waiting) fQueued[player->id()] = false;
    return true;
}

void WSPlayDispatcher::dispatch() {
    auto stopping = [&] {
        std::lock_guard<std::mutex> hold(fExitLock);
        return fStopping;
    };
    while (!stopping()) {
        const size_t entries = fQueue.wait();
        if (entries == 0) break;
        for (size_t i = 0; i < entries; ++i) {
            if (stopping()) break;
            size_t size = 0;
            void* entry = fQueue.dequeue(&size);
            if (!entry) continue;
            WSPlayer* player = size == sizeof(WSPlayer*) ? *static_cast<WSPlayer**>(entry) : nullptr;
            std::free(entry);
            if (!player) continue;
            std::string id;
            {
                // A retired player's entry is only an address now: it is not touched. The attempt
                // is marked connecting before the lock is left, so a removal from here on waits.
                std::lock_guard<std::mutex> hold(fQueueLock);
                auto pending = fPending.find(player);
                if (pending == fPending.end()) continue;
                if (--pending->second == 0) fPending.erase(pending);
                fCurrent = player;
                fDeleteCurrent = false;
                id = player->id();
                fDevice->setConnecting(id, true);
            }
            _playSource(fDevice, player);
            bool retired = false;
            {
                std::lock_guard<std::mutex> hold(fQueueLock);
                fQueued[id] = false;
                fCurrent = nullptr;
                retired = fDeleteCurrent;
                fDeleteCurrent = false;
            }
            if (retired) {
                if (player->isOpen() || player->isPlaying()) player->stop();
                delete player;
            }
        }
    }
    std::lock_guard<std::mutex> hold(fExitLock);
    fStopped = true;
    fExit.notify_all();
}

void WSPlayDispatcher::stop() {
    std::unique_lock<std::mutex> hold(fExitLock);
    fStopping = true;
    fQueue.flush(true);
    while (!fStopped) fExit.wait_for(hold, std::chrono::seconds(1));
}

int WSPlayDispatcher::codeOfEngineError(int engineError) {
    switch (engineError) {
    case 5: case 6: case 7: case 9: case 10: case 11: case 12: case 13: case 15: return 12;
    case 8: return 16;
    case 14: return 15;
    case 16: return 14;
    case 17: return 13;
    case 21: return 11;
    default: return 10;
    }
}

std::string WSPlayDispatcher::titleWithSource(const std::string& title, const std::string& id) {
    const size_t at = title.find("%s");
    if (at == std::string::npos) return title;
    return title.substr(0, at) + id + title.substr(at + 2);
}

int WSPlayDispatcher::_playSource(NetwellDevice* device, WSPlayer* player) {
    const std::string id = player->id();
    // Once the remover is woken the player may be gone: what the report needs is read first.
    const int formatOption = player->getFormatOption();
    int code = 1;
    device->setConnecting(id, true);
    if (player->isPlaying() && !player->stop()) {
        device->setConnecting(id, false);
        code = 18;
    } else if (!player->doesProtocolURIMatch()) {
        device->setConnecting(id, false);
        if (device->isRemovingSource(id)) {
            device->signalRemoveSource(id);
            player->notifySourceChange(kHVP_SourceStopped);
        }
        code = 21;
    } else {
        player->notifySourceChange(kHVP_SourceSettingsChanged);
        code = player->play() ? 1 : codeOfEngineError(player->lastError());
        device->setConnecting(id, false);
        if (device->isRemovingSource(id))
            device->signalRemoveSource(id);
        else
            player->notifySourceChange(player->isPlaying() ? kHVP_SourceDelivers : kHVP_SourceStopped);
        if (code == 1) return 1;
    }
    if (device->isAutoConfigured(id)) {
        const char* title = CSDK::TranslateString("netwell_need_auth_title");
        const char* message = CSDK::TranslateString("netwell_need_auth_msg");
        WSAlertPanel::showAlertPanel(titleWithSource(title ? title : "", id), message ? message : "");
    } else {
        const char* key = device->getErrorString(code, formatOption);
        const char* message = CSDK::TranslateString(key);
        WSAlertPanel::showAlertPanel("Connection Failed", message ? message : key);
    }
    return code;
}
