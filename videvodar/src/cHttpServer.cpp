#include "cHttpServer.h"

#include "cHttpHandler.h"
#include "cHttpServerData.h"

#include "zSocket.h"
#include "zString.h"
#include "zThread.h"
#include "zTrace.h"

#include <cctype>
#include <chrono>
#include <climits>
#include <cstring>
#include <strings.h>

namespace {

constexpr int kSelectTimeoutMs = 1000;
// Room for a burst of connections while the loop serves a request.
constexpr int kListenBacklog = 1024;
// Requests of one connection served before the others get their turn.
constexpr int kRequestsPerTurn = 8;
// Beyond this many reply bytes waiting for one connection (in memory or in
// files), its further requests wait until the peer has taken them.
constexpr unsigned long long kMaxQueuedBytes = 1 << 20;
// Connections accepted in one pass while there is room.
constexpr int kAcceptsPerPass = 64;
// Bytes of unread input thrown away before a connection closes, so that the
// close does not turn into a reset that could cut the last reply short.
constexpr int kDrainBytes = 65536;
const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void DrainInput(zSocket* socket, char* buffer, int size) {
    for (int total = 0; total < kDrainBytes;) {
        int received = 0;
        if (socket->ReceivePending(buffer, size, &received) != 0 || received <= 0) return;
        total += received;
    }
}

bool QueueFull(const cHttpServerData* client) {
    return client->Output().Queued() > kMaxQueuedBytes;
}

// Whether the loop serves the client's requests now.
bool MayServe(const cHttpServerData* client) {
    return !client->Closing() && !QueueFull(client);
}

bool IsBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

int cHttpServer::parse_buffer(const char* text, int length, int* method, zString* path, zString* extension,
                              zString* query, int* contentLength, bool* hasLength) {
    if (!text || length < 4) return -1;
    int code;
    if (strncasecmp(text, "GET", 3) == 0)
        code = cHttpHandler::kMethodGET;
    else if (strncasecmp(text, "POST", 4) == 0)
        code = cHttpHandler::kMethodPOST;
    else
        return -1;

    int p = 0;
    while (p < length && !IsBlankOrTab(text[p]))
        ++p;
    while (p < length && IsBlankOrTab(text[p]))
        ++p;
    const int pathStart = p;
    while (p < length && !IsBlankOrTab(text[p]) && text[p] != '?')
        ++p;
    const int pathEnd = p;

    // The search for the "." may run back into the method.
    int dot = pathEnd - 1;
    while (dot >= 0 && text[dot] != '.')
        --dot;

    int queryStart = pathEnd, queryEnd = pathEnd;
    if (pathEnd < length && text[pathEnd] == '?') {
        queryStart = queryEnd = pathEnd + 1;
        while (queryEnd < length && !IsBlankOrTab(text[queryEnd]))
            ++queryEnd;
    }

    int value = 0;
    const bool found = cHttpServerData::FindContentLength(text, size_t(length), &value);

    if (method) *method = code;
    if (path) *path = zString(text + pathStart, unsigned(pathEnd - pathStart));
    if (extension) *extension = dot >= 0 ? zString(text + dot + 1, unsigned(pathEnd - dot - 1)) : zString();
    if (query) *query = zString(text + queryStart, unsigned(queryEnd - queryStart));
    if (contentLength) *contentLength = found ? value : 0;
    if (hasLength) *hasLength = found;
    return 0;
}

cHttpServer::cHttpServer(int port, int bufferSize, int maxClients)
    : fListener(zSocket::Factory()), fBufferSize(bufferSize > 0 ? bufferSize : 1), fPort(port),
      fMaxClients(maxClients > 0 ? maxClients : 1), fSendTimeoutMs(cHttpHandler::kSendTimeoutMs) {
    fBuffer = new char[size_t(fBufferSize) + 1];
    // The flag is set before the thread starts: a Stop that comes before the
    // thread's first step must not be overwritten by it.
    fRunning = true;
    fThread = zThread::Factory("http server thread", this, 0, 4);
    if (!fThread) {
        fRunning = false;
        std::lock_guard<std::mutex> hold(fStateLock);
        fSetUpDone = true;
        fStateChanged.notify_all();
    }
}

cHttpServer::~cHttpServer() {
    Stop();
    if (fThread) {
        fThread->WaitForExit();
        delete fThread;
    }
    for (uint32_t i = 0; i < fSelect.Count(); ++i)
        delete fSelect[i];
    fSelect.RemoveAll();
    {
        std::lock_guard<std::recursive_mutex> hold(fHandlerLock);
        while (!fHandlers.IsEmpty())
            if (cHttpHandler* handler = fHandlers.RemoveFirst()) handler->Release();
    }
    for (uint32_t i = 0; i < fClients.Count(); ++i)
        delete fClients[i];
    fClients.RemoveAll();
    delete fListener;
    delete[] fBuffer;
}

void cHttpServer::InstallHandler(cHttpHandler* handler) {
    if (!handler) return;
    std::lock_guard<std::recursive_mutex> hold(fHandlerLock);
    handler->AddRef();
    fHandlers.Append(handler);
}

void cHttpServer::Stop() {
    if (!fRunning.exchange(false)) return;
    {
        std::lock_guard<std::mutex> hold(fStateLock);
        fStateChanged.notify_all();
    }
    wake();
}

// The loop waits on its sockets for up to a second; a connection to the
// listener ends that wait at once.
void cHttpServer::wake() {
    const unsigned short port = fBoundPort.load();
    if (!port) return;
    zSocket poke;
    if (poke.Create(0) == 0) poke.Connect("127.0.0.1", short(port), 0);
}

int cHttpServer::WaitForListening(int timeoutMs, unsigned short* port) {
    if (port) *port = 0;
    std::unique_lock<std::mutex> hold(fStateLock);
    fStateChanged.wait_for(hold, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0),
                           [this] { return fSetUpDone; });
    if (!fListening) return -1;
    if (port) *port = fBoundPort.load();
    return 0;
}

void cHttpServer::set_up_listening() {
    int result = fPort < 0 || fPort > 65535 ? zSocket::kErrMissingArgument : fListener->Create(0);
    if (result == 0) result = fListener->SetReuseAddress();
    if (result == 0) result = fListener->Bind(short(fPort));
    if (result == 0) result = fListener->Listen(kListenBacklog);
    unsigned short bound = 0;
    if (result == 0) result = fListener->GetLocalPort(&bound);
    if (result == 0) {
        fSelect.Append(new _zSocket_select{fListener, _zSocket_select::kReadable, 0});
        fBoundPort = bound;
    } else {
        // Served anyway, without ever accepting: the owner learns of it
        // through WaitForListening and the trace.
        zTrace::Default()->TraceNote("http server: cannot listen on port %d (%d)\n", fPort, result);
    }
    std::lock_guard<std::mutex> hold(fStateLock);
    fListening = result == 0;
    fSetUpDone = true;
    fStateChanged.notify_all();
}

void cHttpServer::SetTimeouts(int idleMs, int headerMs, int sendMs) {
    if (idleMs > 0) fIdleTimeoutMs = idleMs;
    if (headerMs > 0) fHeaderTimeoutMs = headerMs;
    if (sendMs > 0) fSendTimeoutMs = sendMs;
}

void cHttpServer::SetPendingLimit(size_t bytes) {
    fPendingLimit = bytes;
}

int cHttpServer::Main(int, char const**) {
    set_up_listening();
    bool pauseAccept = false;
    while (fRunning) {
        if (fListening) {
            fSelect[0]->wanted = pauseAccept ? 0 : _zSocket_select::kReadable;
            fSelect[0]->result = 0;
        }
        pauseAccept = false;
        if (fSelect.Count() == 0) {
            // Nothing to watch (the listener could not be made): wait for Stop.
            std::unique_lock<std::mutex> hold(fStateLock);
            fStateChanged.wait_for(hold, std::chrono::milliseconds(kSelectTimeoutMs),
                                   [this] { return !fRunning; });
            continue;
        }
        // Requests left waiting in a connection's text are served without
        // waiting for more input. A connection whose replies wait is watched
        // for room to write them; one that may not be served now is not read.
        bool more = false;
        const unsigned first = fListening ? 1 : 0;
        for (uint32_t i = 0; i < fClients.Count(); ++i) {
            const cHttpServerData* client = fClients[i];
            more = more || (client->MoreWaiting() && MayServe(client));
            fSelect[i + first]->wanted = (MayServe(client) ? int(_zSocket_select::kReadable) : 0) |
                                         (client->Output().Empty() ? 0 : int(_zSocket_select::kWritable));
        }
        int ready = 0;
        if (zSocket::Select(&fSelect, more ? 0 : kSelectTimeoutMs, &ready) != 0) ready = 0;
        if (!fRunning) break;
        const long long now = NowMs();
        const bool listenerReady = ready > 0 && fListening && fSelect[0]->wanted &&
                                   (fSelect[0]->result & _zSocket_select::kReadable);
        for (unsigned i = first; i < fSelect.Count();) {
            _zSocket_select* entry = fSelect[i];
            cHttpServerData* client = fClients[i - first];
            const int found = ready > 0 ? entry->result : 0;
            entry->result = 0;
            bool closed = false;
            if (found & _zSocket_select::kWritable) closed = !write_replies(client, now);
            const bool readable = !closed && (found & _zSocket_select::kReadable);
            if (readable) handle_client_read(client, closed, now);
            if (!closed && MayServe(client) && (readable || client->MoreWaiting())) {
                const bool idle = client->Output().Empty();
                closed = !dispatch(client, now);
                // The send time-out runs from the moment a reply waits.
                if (!closed && idle && !client->Output().Empty()) client->SetLastProgress(now);
            }
            // What the socket takes at once leaves now, without another pass.
            if (!closed && !client->Output().Empty()) closed = !write_replies(client, now);
            if (!closed && client->Closing() && client->Output().Empty()) {
                DrainInput(client->Socket(), fBuffer, fBufferSize);
                closed = true;
            }
            if (closed)
                remove_client(i); // the last entry moved here: look at this index again
            else
                ++i;
        }
        // A failing accept (no descriptors left) leaves the listener
        // readable: skip it for one wait rather than spin on it.
        if (listenerReady) pauseAccept = !accept_clients(now);
        enforce_limits(now);
    }
    return 0;
}

bool cHttpServer::accept_clients(long long now) {
    for (int n = 0; n < kAcceptsPerPass; ++n) {
        const bool full = int(fClients.Count()) >= fMaxClients;
        // A full server makes room for one newcomer per pass, so that the
        // connections it keeps get read in between.
        if (full && n > 0) break;
        zSocket* socket = nullptr;
        const int result = fListener->Accept(&socket, 0);
        if (result == zSocket::kErrWouldBlock) return true;
        if (result != 0 || !socket) return n > 0;
        if (full) drop_longest_idle();
        // Replies go out whole at once; waiting to fill a segment only delays them.
        socket->SetTCPNoDelay();
        auto* client = new cHttpServerData(socket);
        client->SetLastActivity(now);
        fClients.Append(client);
        fSelect.Append(new _zSocket_select{socket, _zSocket_select::kReadable, 0});
        fClientCount = int(fClients.Count());
    }
    return true;
}

void cHttpServer::drop_longest_idle() {
    if (fClients.Count() == 0) return;
    unsigned oldest = 0;
    for (unsigned i = 1; i < fClients.Count(); ++i)
        if (fClients[i]->LastActivity() < fClients[oldest]->LastActivity()) oldest = i;
    remove_client(oldest + (fListening ? 1 : 0));
}

void cHttpServer::remove_client(unsigned index) {
    const unsigned first = fListening ? 1 : 0;
    delete fSelect.Remove(index);
    delete fClients.Remove(index - first);
    fClientCount = int(fClients.Count());
}

namespace {

// Memory a connection holds: its unfinished request text and its replies
// that wait in memory.
size_t HeldBytes(const cHttpServerData* client) {
    return client->TextLength() + client->Output().InMemory();
}

} // namespace

void cHttpServer::enforce_limits(long long now) {
    const unsigned first = fListening ? 1 : 0;
    const long long idle = fIdleTimeoutMs.load(), header = fHeaderTimeoutMs.load();
    const long long send = fSendTimeoutMs.load();
    size_t pending = 0;
    for (unsigned i = 0; i < fClients.Count();) {
        cHttpServerData* client = fClients[i];
        // While replies wait, the peer is judged by whether it takes them.
        const bool stalled = !client->Output().Empty() && now - client->LastProgress() >= send;
        const bool idleTooLong = client->Output().Empty() && now - client->LastActivity() >= idle;
        const bool headTooLong = client->HeadStarted() > 0 && now - client->HeadStarted() >= header;
        if (stalled || idleTooLong || headTooLong) {
            remove_client(i + first);
            continue;
        }
        pending += HeldBytes(client);
        ++i;
    }
    // Over the limit: the connections holding the most go first.
    const size_t limit = fPendingLimit.load();
    while (pending > limit && fClients.Count() > 0) {
        unsigned largest = 0;
        for (unsigned i = 1; i < fClients.Count(); ++i)
            if (HeldBytes(fClients[i]) > HeldBytes(fClients[largest])) largest = i;
        pending -= HeldBytes(fClients[largest]);
        remove_client(largest + first);
    }
    fPendingBytes = pending;
}

bool cHttpServer::write_replies(cHttpServerData* client, long long now) {
    unsigned long long written = 0;
    const int state = client->Output().Write(client->Socket()->Descriptor(), &written);
    if (written > 0) {
        client->SetLastProgress(now);
        client->SetLastActivity(now);
    }
    return state != cHttpServerQueue::kFailed;
}

void cHttpServer::handle_client_read(cHttpServerData* client, bool& closed, long long now) {
    closed = false;
    int received = 0;
    // One read of what has come: reading on until the socket has no more costs a second
    // system call for every request, whose answer is nearly always that nothing more came.
    const int result = client->Socket()->ReceivePending(fBuffer, fBufferSize, &received);
    if (result != 0 && result != zSocket::kErrWouldBlock && result != zSocket::kErrInProgress) {
        closed = true;
        return;
    }
    if (result == 0 && received == 0) {
        // The peer has stopped sending; the replies it asked for still go out.
        if (client->Output().Empty())
            closed = true;
        else
            client->SetClosing();
        return;
    }
    if (received > 0) {
        client->Append(fBuffer, received);
        client->SetLastActivity(now);
    }
}

bool cHttpServer::dispatch(cHttpServerData* client, long long now) {
    const int sendTimeoutMs = fSendTimeoutMs.load();
    cHttpRequest request;
    for (int served = 0;; ++served) {
        if (served == kRequestsPerTurn || QueueFull(client)) {
            client->SetMoreWaiting(true);
            return true;
        }
        const int state = client->TakeRequest(request);
        if (client->TakeContinue()) {
            cHttpHandler::ReplyScope reply(client->Socket(), true, sendTimeoutMs, &client->Output());
            cHttpHandler::SendString(client->Socket(), kContinue);
            if (reply.Failed()) return false;
        }
        if (state == cHttpServerData::kWaiting) {
            client->SetMoreWaiting(false);
            // The head time-out runs from the first byte of a head until its end.
            if (client->TextLength() == 0 || client->HeadComplete())
                client->SetHeadStarted(0);
            else if (client->HeadStarted() == 0)
                client->SetHeadStarted(now);
            return true;
        }
        // Nothing more can be made of this connection's text: it is closed
        // once the replies to the requests before it are out.
        if (state == cHttpServerData::kUnusable) {
            client->SetClosing();
            return true;
        }
        client->SetHeadStarted(0);
        cHttpHandler::ReplyScope reply(client->Socket(), request.keepAlive, sendTimeoutMs, &client->Output());
        {
            std::lock_guard<std::recursive_mutex> hold(fHandlerLock);
            for (auto* entry = fHandlers.Head(); entry; entry = entry->Next()) {
                cHttpHandler* handler = entry->Value();
                if (handler && handler->CanHandle(request.method, request.path, request.extension,
                                                  request.query, request.body.c_str())) {
                    handler->Handle(client->Socket(), request.method, request.path, request.extension,
                                    request.query, request.body.c_str());
                    break;
                }
            }
        }
        // A peer that does not take its replies gets no more of them.
        if (reply.Failed()) return false;
        // The connection closes once this reply is out; nothing behind it is served.
        if (!request.keepAlive) {
            client->SetClosing();
            return true;
        }
    }
}
