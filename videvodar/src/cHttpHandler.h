#pragma once

#include <atomic>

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
    // Every send waits at most this long for the peer to take more bytes.
    static constexpr int kSendTimeoutMs = 5000;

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
    // Sends all bytes, waiting while the peer's window is full; 0 or the socket's failure.
    static int SendBytes(zSocket* socket, const void* data, int length);
    // The head of a "200 OK" keep-alive reply with the type and the length.
    static int SendHeaders(zSocket* socket, int length, const char* contentType);
    // The "Not Found" page, with the status line of SendHeaders.
    static int Send404(zSocket* socket);

private:
    std::atomic<int> fRefCount{1};
};
