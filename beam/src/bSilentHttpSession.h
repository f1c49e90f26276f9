#pragma once

#include "zThreadMain.h"

#include <atomic>
#include <mutex>
#include <vector>

class cHttpSession;
class zBuffer;
class zRecord;
class zThread;

// Posts the outcome of a background request: the result record is appended
// to the request record as its last child, and a copy goes to every observer
// in order. Takes both records.
void bSilent_PostOutcome(zRecord* request, zRecord* result, const std::vector<int>& observers);

// One HTTP request (GET, POST, PUT or DELETE) on a thread of its own
// ("silent http session"). The outcome is the caller's request record with
// the result record as its last child, posted to every observer:
//  - a 2xx reply of an XML type (with a Content-Length) that parses: the document;
//  - any other 2xx reply: "response", the body as text;
//  - a failure after sending: "error" (the client's status check: -29000 minus
//    the HTTP status, -14 time-out, -21302 stream error...) and "error_msg",
//    the part of the body received;
//  - not sent: "error", the client's code; stopped: "error" -1;
//  - no HTTP client: an empty result, posted before the start returns.
class bSilentHttpSession : public zThreadMain {
public:
    // A self-deleting session deletes itself once its outcome is posted; its
    // creator must not touch it after starting it.
    explicit bSilentHttpSession(bool selfDelete);
    ~bSilentHttpSession() override;

    // Each variable of the record is sent as a header; call before a start.
    void SetHeaders(const zRecord& headers);
    // The time-out is in seconds without progress.
    void Start(const char* url, int observer, const zRecord& request, int timeout);
    void StartPost(const char* url, const void* body, int size, int observer, const zRecord& request,
                   int timeout);
    void StartPut(const char* url, const void* body, int size, int observer, const zRecord& request,
                  int timeout);
    void StartDelete(const char* url, int observer, const zRecord& request, int timeout);
    // Any thread; the outcome also goes to this observer.
    void AddObserver(int observer);
    // Ends a running request (its outcome is still posted, "error" -1); waits
    // for the thread unless the session deletes itself.
    void Stop();

    int Main(int argc, const char** argv) override;

    bSilentHttpSession(const bSilentHttpSession&) = delete;
    bSilentHttpSession& operator=(const bSilentHttpSession&) = delete;

protected:
    // The client the session uses; made by the constructor (null: none).
    virtual cHttpSession* make_client();

private:
    void start(unsigned method, const char* url, const void* body, int size, int observer,
               const zRecord& request, int timeout);
    void post(zRecord* result);
    void ensure_client();

    zThread* fThread = nullptr;
    std::atomic<bool> fRunning{false};
    const bool fSelfDelete;
    bool fClientMade = false;
    cHttpSession* fClient = nullptr;
    zBuffer* fResponse = nullptr;
    std::mutex fObserversLock;
    std::vector<int> fObservers;
    zRecord* fRequest = nullptr;
    zRecord* fHeaders = nullptr;
    zBuffer* fBody = nullptr;
};
