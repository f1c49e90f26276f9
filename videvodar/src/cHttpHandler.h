#pragma once

#include <atomic>

class cHttpServerQueue;
class zSocket;
class zString;

// A request handler of cHttpServer. The server asks its handlers in
// installation order whether they take a complete request (CanHandle) and
// hands it to the first that does (Handle), on the server's thread.
// Reference counted: starts at 1, Release deletes it at 0.
class cHttpHandler {
public:
    // Methods as four-character codes: 'GET ' and 'POST'.
    static constexpr int kMethodGET = 0x47455420;
    static constexpr int kMethodPOST = 0x504F5354;
    // A send gives up when the peer takes no byte for this long.
    static constexpr int kSendTimeoutMs = 5000;
    // Replies up to this size go out as one write, head and body together.
    static constexpr int kOneWriteBytes = 256 * 1024;

    // Set by the server on its thread while one request of `socket` is
    // answered: the reply's head says whether the connection stays. With a
    // queue, sends to that socket are queued there and the server writes
    // them as the peer takes them, so no peer holds the thread. Without one,
    // sends wait at most `sendTimeoutMs` for the peer and give up at once
    // after one failed (the server then drops the connection).
    class ReplyScope {
    public:
        ReplyScope(zSocket* socket, bool keepAlive, int sendTimeoutMs, cHttpServerQueue* queue = nullptr);
        ~ReplyScope();
        ReplyScope(const ReplyScope&) = delete;
        ReplyScope& operator=(const ReplyScope&) = delete;
        bool Failed() const { return fFailed; }

    private:
        friend class cHttpHandler;
        zSocket* fSocket;
        bool fKeepAlive;
        int fSendTimeoutMs;
        bool fFailed = false;
        cHttpServerQueue* fQueue;
        ReplyScope* fOuter;
    };

    cHttpHandler() = default;
    cHttpHandler(const cHttpHandler&) = delete;
    cHttpHandler& operator=(const cHttpHandler&) = delete;

    int AddRef();
    int Release();

    virtual int Handle(zSocket* socket, int method, const zString& path, const zString& extension,
                       const zString& query, const char* body);
    virtual bool CanHandle(int method, const zString& path, const zString& extension, const zString& query,
                           const char* body);
    virtual ~cHttpHandler();

    // "Server: quor_httpd/0.1.0\r\n"
    static const char* ServerString();
    static int SendString(zSocket* socket, const char* text);
    // Sends all bytes (queued while the server answers a request of the
    // socket, else waiting while the peer's window is full); 0 or the
    // socket's failure.
    static int SendBytes(zSocket* socket, const void* data, int length);
    // Sends `length` bytes of the open file `fd` from `offset`, read as the
    // peer takes them; takes the descriptor and closes it.
    static int SendFile(zSocket* socket, int fd, long long offset, long long length);
    // The head of a "200 OK" reply with the type and the length.
    static int SendHeaders(zSocket* socket, int length, const char* contentType);
    // SendHeaders and the body, as one write when it is no larger than kOneWriteBytes.
    static int SendReply(zSocket* socket, const void* body, int length, const char* contentType);
    // "Connection: Keep-Alive\r\n", or "Connection: close\r\n" when the
    // request being answered on the socket ends its connection.
    static const char* ConnectionLine(zSocket* socket);
    // The "Not Found" page, with the status line of SendHeaders.
    static int Send404(zSocket* socket);

private:
    std::atomic<int> fRefCount{1};
};
