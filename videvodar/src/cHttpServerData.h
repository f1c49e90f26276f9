#pragma once

#include "cHttpServerQueue.h"

#include "zString.h"

#include <cstddef>
#include <string>

class zSocket;

// One complete request taken from a connection.
struct cHttpRequest {
    int method = 0; // cHttpHandler::kMethodGET or kMethodPOST
    zString path;
    zString extension;
    zString query;
    std::string body;
    // False for "Connection: close", and for HTTP/1.0 without "Connection: keep-alive".
    bool keepAlive = true;
};

// A client connection of cHttpServer: its socket (owned) and the text
// received so far, from which complete requests are taken one by one.
class cHttpServerData {
public:
    enum : int { kWaiting = 0, kComplete = 1, kUnusable = -1 };
    // The most text kept for one connection while a request is incomplete.
    static constexpr size_t kMaxRequestBytes = size_t(4) << 20;

    explicit cHttpServerData(zSocket* socket);
    ~cHttpServerData();
    cHttpServerData(const cHttpServerData&) = delete;
    cHttpServerData& operator=(const cHttpServerData&) = delete;

    zSocket* Socket() const { return fSocket; }
    size_t TextLength() const { return fText.size(); }
    // True once the head of the request under way has ended.
    bool HeadComplete() const { return fBodyStart >= 0; }

    // Appends received bytes.
    void Append(const char* data, int length);
    // kComplete with the request filled in and taken out of the text (bytes
    // behind it stay for the next request); kWaiting until more arrives;
    // kUnusable when the text can never become a request (a complete head
    // with another method, a zero byte in the head, or more than
    // kMaxRequestBytes). A request without a Content-Length has no body.
    int TakeRequest(cHttpRequest& request);
    // True once for a request whose head asks for "100-continue" while its
    // body has not all arrived.
    bool TakeContinue();

    // Times the server keeps for the connection, in its own milliseconds.
    long long LastActivity() const { return fLastActivity; }
    void SetLastActivity(long long ms) { fLastActivity = ms; }
    // When the unfinished head under way began; 0 while there is none.
    long long HeadStarted() const { return fHeadStarted; }
    void SetHeadStarted(long long ms) { fHeadStarted = ms; }
    // The replies waiting for the socket, in the order of the requests.
    cHttpServerQueue& Output() { return fOutput; }
    const cHttpServerQueue& Output() const { return fOutput; }
    // When the peer last took reply bytes (or the queue last began to fill).
    long long LastProgress() const { return fLastProgress; }
    void SetLastProgress(long long ms) { fLastProgress = ms; }
    // Nothing more is read or served: the connection closes once its
    // replies are out.
    bool Closing() const { return fClosing; }
    void SetClosing() { fClosing = true; }

    // Complete requests may wait in the text for the next turn.
    bool MoreWaiting() const { return fMoreWaiting; }
    void SetMoreWaiting(bool more) { fMoreWaiting = more; }

    // The head's Content-Length: a header of that name (any case), read
    // like "%d"; false when there is none or no number follows.
    static bool FindContentLength(const char* head, size_t length, int* value);
    // Whether the connection stays open after answering this head.
    static bool KeepsAlive(const char* head, size_t length);

private:
    void reset_scan();
    int take_request(cHttpRequest& request);

    zSocket* fSocket;
    std::string fText;
    size_t fScanned = 0;           // where the search for the end of the head goes on
    long long fBodyStart = -1;     // after the head's empty line, once found
    long long fContentLength = -1; // -1 until the head has ended
    bool fExpectsContinue = false;
    bool fContinuePending = false;
    bool fContinueDone = false;
    bool fUnusable = false;
    bool fMoreWaiting = false;
    long long fLastActivity = 0;
    long long fHeadStarted = 0;
    long long fLastProgress = 0;
    bool fClosing = false;
    cHttpRequest fHead;
    cHttpServerQueue fOutput;
};
