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
constexpr int kListenBacklog = 3;
const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";

bool IsBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

// "%d" after the first "Content-Length:" (any case); false when there is none
// or no number follows. Values beyond the int range are clamped.
bool FindContentLength(const char* text, int length, int* value) {
    static const char kName[] = "Content-Length:";
    const int n = int(sizeof kName - 1);
    for (int i = 0; i + n <= length; ++i) {
        if (strncasecmp(text + i, kName, size_t(n)) != 0) continue;
        int p = i + n;
        while (p < length && std::isspace(static_cast<unsigned char>(text[p])))
            ++p;
        bool negative = false;
        if (p < length && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
        if (p >= length || !std::isdigit(static_cast<unsigned char>(text[p]))) return false;
        long long number = 0;
        while (p < length && std::isdigit(static_cast<unsigned char>(text[p]))) {
            if (number <= INT_MAX) number = number * 10 + (text[p] - '0');
            ++p;
        }
        if (number > INT_MAX) number = INT_MAX;
        *value = int(negative ? -number : number);
        return true;
    }
    return false;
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
    const bool found = FindContentLength(text, length, &value);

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
      fMaxClients(maxClients > 0 ? maxClients : 1) {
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

int cHttpServer::Main(int, char const**) {
    set_up_listening();
    bool pauseAccept = false;
    while (fRunning) {
        if (fListening) {
            // At the limit the listener is not watched: new connections wait
            // in the listen queue until a client leaves.
            const bool watch = !pauseAccept && int(fClients.Count()) < fMaxClients;
            fSelect[0]->wanted = watch ? _zSocket_select::kReadable : 0;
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
        int ready = 0;
        if (zSocket::Select(&fSelect, kSelectTimeoutMs, &ready) != 0 || ready <= 0) continue;
        if (!fRunning) break;
        const bool listenerReady =
            fListening && fSelect[0]->wanted && (fSelect[0]->result & _zSocket_select::kReadable);
        const unsigned first = fListening ? 1 : 0;
        for (unsigned i = first; i < fSelect.Count();) {
            _zSocket_select* entry = fSelect[i];
            bool closed = false;
            if (entry->result & _zSocket_select::kReadable) {
                entry->result = 0;
                handle_client_read(fClients[i - first], closed);
            }
            if (closed)
                remove_client(i); // the last entry moved here: look at this index again
            else
                ++i;
        }
        if (listenerReady) {
            const int before = int(fClients.Count());
            accept_client();
            // A failing accept (no descriptors left) leaves the listener
            // readable: skip it for one wait rather than spin on it.
            pauseAccept = int(fClients.Count()) == before;
        }
    }
    return 0;
}

void cHttpServer::accept_client() {
    zSocket* socket = nullptr;
    const int result = fListener->Accept(&socket, 0);
    if (result != 0 || !socket) return;
    fClients.Append(new cHttpServerData(socket));
    fSelect.Append(new _zSocket_select{socket, _zSocket_select::kReadable, 0});
    fClientCount = int(fClients.Count());
}

void cHttpServer::remove_client(unsigned index) {
    const unsigned first = fListening ? 1 : 0;
    delete fSelect.Remove(index);
    delete fClients.Remove(index - first);
    fClientCount = int(fClients.Count());
}

void cHttpServer::handle_client_read(cHttpServerData* client, bool& closed) {
    closed = false;
    int received = 0;
    const int result = client->Socket()->Receive(fBuffer, fBufferSize, &received);
    if (result != 0 && result != zSocket::kErrWouldBlock && result != zSocket::kErrInProgress) {
        closed = true;
        return;
    }
    if (result == 0 && received == 0) {
        closed = true; // the peer closed
        return;
    }
    if (received > 0) {
        fBuffer[received] = 0;
        client->Append(fBuffer, received);
    }
    if (!dispatch(client)) closed = true;
}

bool cHttpServer::dispatch(cHttpServerData* client) {
    cHttpRequest request;
    for (;;) {
        const int state = client->TakeRequest(request);
        if (client->TakeContinue()) cHttpHandler::SendString(client->Socket(), kContinue);
        if (state == cHttpServerData::kWaiting) return true;
        // Nothing more can be made of this connection's text: it is closed.
        if (state == cHttpServerData::kUnusable) return false;
        std::lock_guard<std::recursive_mutex> hold(fHandlerLock);
        for (auto* entry = fHandlers.Head(); entry; entry = entry->Next()) {
            cHttpHandler* handler = entry->Value();
            if (handler && handler->CanHandle(request.method, request.path, request.extension, request.query,
                                              request.body.c_str())) {
                handler->Handle(client->Socket(), request.method, request.path, request.extension,
                                request.query, request.body.c_str());
                break;
            }
        }
    }
}
