#pragma once

#include "zHeap.h"
#include "zList.h"
#include "zThreadMain.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

class cHttpHandler;
class cHttpServerData;
class zSocket;
class zString;
class zThread;
struct _zSocket_select;

// A small HTTP/1.1 server on a thread of its own ("http server thread"):
// keeps its client connections open, collects each request until it is
// complete and hands it to the first installed handler that accepts it.
// Replies wait in a queue per connection and leave as the peer takes them, so
// a peer that stops reading holds nobody else.
class cHttpServer : public zThreadMain {
public:
    // Connections served at once; a newcomer beyond them takes the place of
    // the connection that has been quiet longest.
    static constexpr int kDefaultMaxClients = 256;
    // A connection that sends nothing for this long is closed.
    static constexpr int kDefaultIdleTimeoutMs = 60000;
    // A request head must arrive whole within this time from its first byte.
    static constexpr int kDefaultHeaderTimeoutMs = 30000;
    // The most unfinished request text all connections hold together.
    static constexpr size_t kDefaultPendingLimit = size_t(64) << 20;

    // Starts listening on `port` (0 picks a free one) on all local addresses
    // and serving at once.
    cHttpServer(int port, int bufferSize, int maxClients = kDefaultMaxClients);
    ~cHttpServer() override;
    cHttpServer(const cHttpServer&) = delete;
    cHttpServer& operator=(const cHttpServer&) = delete;

    int Main(int argc, char const** argv) override;

    // Adds a reference; handlers are asked in installation order.
    void InstallHandler(cHttpHandler* handler);
    // The thread leaves its loop soon after.
    void Stop();

    // Waits up to `timeoutMs` for the listening socket: 0 with the port it
    // listens on, -1 when it could not listen (or the wait ran out).
    int WaitForListening(int timeoutMs, unsigned short* port);
    // Connections open now.
    int ClientCount() const { return fClientCount.load(); }
    // Memory held by all connections after the last pass of the loop: their
    // unfinished request text and their replies waiting in memory.
    size_t PendingBytes() const { return fPendingBytes.load(); }

    // Time-outs in milliseconds (values of 0 or less keep the current one):
    // idle connections, unfinished heads, and a peer that takes no byte of
    // its waiting replies (the connection is then dropped). Checked about
    // once a second.
    void SetTimeouts(int idleMs, int headerMs, int sendMs);
    // Beyond this many bytes held (unfinished requests and replies waiting
    // in memory), the connections holding the most are closed.
    void SetPendingLimit(size_t bytes);

    // The head of a request: the method ('GET ' or 'POST'), the path, the
    // extension (after its last "."), the query (after "?") and the
    // Content-Length (0 without one; -1 with none when `hasLength` is asked).
    // -1 for fewer than 4 bytes or another method.
    static int parse_buffer(const char* text, int length, int* method, zString* path, zString* extension,
                            zString* query, int* contentLength, bool* hasLength = nullptr);

private:
    void set_up_listening();
    // Accepts what waits in the listen queue; false when accepting failed.
    bool accept_clients(long long now);
    void remove_client(unsigned index);
    void drop_longest_idle();
    void handle_client_read(cHttpServerData* client, bool& closed, long long now);
    // Serves the complete requests of the client's text, a few per turn;
    // false when the connection is to be closed (the text can never become
    // a request, a reply could not be sent, or the request ends it).
    bool dispatch(cHttpServerData* client, long long now);
    // Writes what the client's socket takes of its waiting replies; false
    // when the connection is to be closed (peer gone, reply cut short).
    bool write_replies(cHttpServerData* client, long long now);
    // Closes connections past their time-outs and beyond the memory limit.
    void enforce_limits(long long now);
    void wake();

    zSocket* fListener;
    zHeap<_zSocket_select*> fSelect;   // entry 0: the listener; then one per client
    zHeap<cHttpServerData*> fClients;  // client i watched by select entry i + 1
    std::recursive_mutex fHandlerLock; // a handler may install another while it runs
    zList<cHttpHandler*> fHandlers;
    char* fBuffer;
    int fBufferSize;
    int fPort;
    int fMaxClients;
    std::atomic<bool> fRunning{true};
    std::atomic<int> fClientCount{0};
    std::atomic<size_t> fPendingBytes{0};
    std::atomic<int> fIdleTimeoutMs{kDefaultIdleTimeoutMs};
    std::atomic<int> fHeaderTimeoutMs{kDefaultHeaderTimeoutMs};
    std::atomic<int> fSendTimeoutMs;
    std::atomic<size_t> fPendingLimit{kDefaultPendingLimit};
    zThread* fThread = nullptr;

    std::mutex fStateLock;
    std::condition_variable fStateChanged;
    bool fSetUpDone = false;
    bool fListening = false;
    std::atomic<unsigned short> fBoundPort{0};
};
