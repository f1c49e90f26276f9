#pragma once

#include "cHttpSession.h"

#include <memory>

class fdHttpRequest;
class fdHttpStream;
class fdRunLoop;
class fdTimer;

// The session on the platform's HTTP transport, driven by the run loop of
// the thread that begins the request.
//
// A request message is made afresh for every request from the current
// configuration; keep-alive keeps the connection instead, so a persistent
// connection serves the next request to the same server. One failed request
// turns keep-alive off; it comes back with a success that follows three
// failures in a row.
class cHttpSession_cf : public cHttpSession {
public:
    cHttpSession_cf();
    ~cHttpSession_cf() override;

    void Configure(unsigned method, const char* url, double timeout) override;
    bool IsConfigured() const override;
    void SetWSSEAuthorization(bool on, const char* user, const char* password) override;
    void SetKeepAlive(bool on) override { fKeepAliveAllowed = on; }

    int Request_Begin(zBuffer* response, const zRecord* headers, const void* body, int bodyLength) override;
    void Request_Status(float* sent, float* received) override;
    bool Request_IsComplete() override;
    bool Request_BlockUntilComplete() override;
    int Response_StatusCode(unsigned* status) override;
    int Response_ContentType(zString& out) override;
    int Response_ContentLength(unsigned* out) override;
    void Request_Stop() override;
    unsigned Request_ContentBytesRead() override;
    void Request_End() override;

    // The progress timer's pause: its next firing this far ahead (about 50 years).
    static constexpr double kTimerPaused = 1.5768e9;

private:
    void add_wsse_headers(fdHttpRequest& request) const;
    void on_stream_event(unsigned event);
    void on_bytes_available();
    void on_timeout();
    void update_upload_progress();
    void request_stop(int code);
    void end_request();
    void timer_pause();
    void timer_continue();

    unsigned fMethod = 0;
    zString fURL;
    double fTimeout = 1.0;
    bool fWSSE = false;
    zString fWSSEUser;
    zString fWSSEPassword;

    std::unique_ptr<fdHttpStream> fStream; // the request under way
    std::unique_ptr<fdTimer> fTimer;
    fdRunLoop* fRunLoop = nullptr; // the loop the request runs on
    bool fProxyEnabled = false;    // a proxy carries the request under way

    zBuffer* fResponse = nullptr; // the caller's
    unsigned fBytesRead = 0;
    float fReceived = 0;
    zString fContentType;
    unsigned fContentLength = 0;
    bool fLengthKnown = false;

    bool fComplete = false;
    int fError = 0;
    int fStatus = 0;
    bool fKeepAlive = true;
    bool fKeepAliveAllowed = true; // the caller's choice
    int fFailures = 0;

    int fBodyLength = 0;
    long long fWritten = 0;
    float fSent = 0;
};
