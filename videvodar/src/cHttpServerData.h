#pragma once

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

    // Appends received bytes as text: a zero byte ends what is appended.
    void Append(const char* data, int length);
    // kComplete with the request filled in and taken out of the text (bytes
    // behind it stay for the next request); kWaiting until more arrives;
    // kUnusable when the text can never become a request (a complete head
    // with another method, or more than kMaxRequestBytes).
    int TakeRequest(cHttpRequest& request);
    // True once for a request whose head asks for "100-continue" while its
    // body has not all arrived.
    bool TakeContinue();

private:
    void reset_scan();
    int take_request(cHttpRequest& request);

    zSocket* fSocket;
    std::string fText;
    size_t fScanned = 0;           // where the search for the end of the head goes on
    long long fBodyStart = -1;     // after the head's empty line, once found
    long long fContentLength = -1; // -1: the head has none
    bool fExpectsContinue = false;
    bool fContinuePending = false;
    bool fContinueDone = false;
    bool fUnusable = false;
    cHttpRequest fHead;
};
