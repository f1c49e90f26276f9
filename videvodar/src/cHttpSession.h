#pragma once

#include "zString.h"

class cLogger;
class zBuffer;
class zRecord;

// The HTTP client: one request at a time (GET, POST, PUT or DELETE) to a
// configured URL, the response body delivered into the caller's buffer. The
// request runs on the run loop of the thread that begins it and progresses
// only while that loop runs (Request_IsComplete, Request_BlockUntilComplete,
// or the thread's own loop). A session is used by one thread.
class cHttpSession {
public:
    // Method codes for Configure: 'get.', 'post', 'put.', 'delt'.
    static constexpr unsigned kGet = 0x6765742E;
    static constexpr unsigned kPost = 0x706F7374;
    static constexpr unsigned kPut = 0x7075742E;
    static constexpr unsigned kDelete = 0x64656C74;

    enum : int {
        kErrTimeout = -14,           // no progress within the time-out
        kErrStream = -21302,         // the transfer could not start or failed
        kErrRead = -21303,           // the body could not be read or stored
        kErrNoStream = -21304,       // the transfer could not be made
        kErrBody = -21305,           // the request body could not be taken
        kErrStopped = -21306,        // stopped by the caller
        kErrNoMessage = -21307,      // no request message to start
        kErrProxyTimeout = -21308,   // no progress within the time-out, through a proxy
        kErrMultipart = -21321,      // an XML-RPC reply in several parts
        kErrNotHttp = -21401,        // the URL is not an http or https URL
        kErrHttpStatus = -29000,     // minus the HTTP status outside 200 to 299
        kErrHttpStatusHigh = -29999, // an HTTP status of 1000 or more
    };

    // A new session; the caller deletes it.
    static cHttpSession* Factory();
    // Sets the header record's variable "Content-Type".
    static void SetContentTypeHeader(zRecord& headers, const char* type);

    virtual ~cHttpSession();

    // Keeps a reference to the traffic log (null: none), releasing the previous one.
    virtual void SetLogger(cLogger* logger);
    // The method code, the URL and the time-out in seconds; used from the next request on.
    virtual void Configure(unsigned method, const char* url, double timeout) = 0;
    virtual bool IsConfigured() const = 0;
    virtual void SetBasicHTTPAuthentication(const char* user, const char* password);
    // Whether a finished request may leave its connection open for the next
    // one (the default). Off, each request closes its connection when it ends.
    virtual void SetKeepAlive(bool on);
    // A null user or password leaves the stored one.
    virtual void SetWSSEAuthorization(bool on, const char* user, const char* password) = 0;

    // Starts a request: every named variable of the header record becomes a
    // header, the body (when not null and not empty) is sent. 0 or an error code.
    virtual int Request_Begin(zBuffer* response, const zRecord* headers, const void* body,
                              int bodyLength) = 0;
    // The sent and received fractions; either pointer may be null.
    virtual void Request_Status(float* sent, float* received) = 0;
    // Lets the request progress once without waiting; true once it is complete.
    virtual bool Request_IsComplete() = 0;
    // Runs the loop until the request is complete.
    virtual bool Request_BlockUntilComplete() = 0;
    // The recorded error; -1 while not complete; 0 for a status of 200 to
    // 299; else -29000 minus the status (-29999 from 1000 on). Writes the
    // HTTP status (0 when none) when the pointer is not null.
    virtual int Response_StatusCode(unsigned* status) = 0;
    // 0, or -1 when the response named none.
    virtual int Response_ContentType(zString& out) = 0;
    // 0, or -1 when the response named none (or 0).
    virtual int Response_ContentLength(unsigned* out) = 0;
    // Ends the request with -21306.
    virtual void Request_Stop() = 0;
    // Body bytes read into the response buffer (which may be larger).
    virtual unsigned Request_ContentBytesRead() = 0;
    // Releases everything of the request; call it before the next Request_Begin.
    virtual void Request_End() = 0;

    cHttpSession(const cHttpSession&) = delete;
    cHttpSession& operator=(const cHttpSession&) = delete;

protected:
    cHttpSession() = default;

    cLogger* fLogger = nullptr;
    bool fBasicAuth = false;
    zString fUser;
    zString fPassword;
};
