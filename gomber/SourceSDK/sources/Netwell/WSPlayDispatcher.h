#pragma once

// The play queue of the network cameras: players wait in a queue and are played one after another
// on one worker thread, each marked connecting while its attempt runs; the outcome goes to the
// host through the source-changed callback and a failure to an alert.

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "DataQueue.h"

class NetwellDevice;
class WSPlayer;
namespace CSDK {
class ThreadManager;
}

class WSPlayDispatcher {
public:
    WSPlayDispatcher(NetwellDevice* device, CSDK::ThreadManager* threads);
    ~WSPlayDispatcher();
    WSPlayDispatcher(const WSPlayDispatcher&) = delete;
    WSPlayDispatcher& operator=(const WSPlayDispatcher&) = delete;

    // False while stopping or when the player's source is queued or playing already.
    bool addSourceToPlaybackQueue(WSPlayer* player);
    // The player leaves its source (removed or replaced): its waiting plays are dropped. True when
    // the caller may delete it now; false while its attempt runs, the worker then stops and
    // deletes it when the attempt ends.
    bool retire(WSPlayer* player);
    void dispatch();
    // Ends the worker and waits for it; never from the worker itself.
    void stop();
    // One play attempt and its report; the Netwell code of the outcome.
    static int _playSource(NetwellDevice* device, WSPlayer* player);
    // The Netwell code of an engine error.
    static int codeOfEngineError(int engineError);
    // The alert title of a camera that needs authentication: its first "%s" becomes the source id.
    static std::string titleWithSource(const std::string& title, const std::string& id);

private:
    std::mutex fQueueLock;
    std::map<std::string, bool> fQueued;
    // Entries of the queue still to be played, by player; an entry of a retired player is skipped.
    std::map<WSPlayer*, int> fPending;
    WSPlayer* fCurrent = nullptr;
    bool fDeleteCurrent = false;
    NetwellDevice* fDevice;
    CSDK::ThreadManager* fThreads;
    DataQueue fQueue;
    bool fStopping = false;
    bool fStopped = false;
    std::mutex fExitLock;
    std::condition_variable fExit;
};
