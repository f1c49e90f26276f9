#pragma once

#include "zHeap.h"
#include "zList.h"
#include "zThreadMain.h"

#include <atomic>
#include <condition_variable>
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
class cHttpServer : public zThreadMain {
public:
    // Connections served at once; further ones wait in the listen queue.
    static constexpr int kDefaultMaxClients = 256;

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

    // The head of a request: the method ('GET ' or 'POST'), the path, the
    // extension (after its last "."), the query (after "?") and the
    // Content-Length (0 without one; -1 with none when `hasLength` is asked).
    // -1 for fewer than 4 bytes or another method.
    static int parse_buffer(const char* text, int length, int* method, zString* path, zString* extension,
                            zString* query, int* contentLength, bool* hasLength = nullptr);

private:
    void set_up_listening();
    void accept_client();
    void remove_client(unsigned index);
    void handle_client_read(cHttpServerData* client, bool& closed);
    // Serves every complete request of the client's text; false when the
    // text can never become a request.
    bool dispatch(cHttpServerData* client);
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
    zThread* fThread = nullptr;

    std::mutex fStateLock;
    std::condition_variable fStateChanged;
    bool fSetUpDone = false;
    bool fListening = false;
    std::atomic<unsigned short> fBoundPort{0};
};
