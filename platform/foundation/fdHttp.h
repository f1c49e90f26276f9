#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class fdRunLoop;

// The HTTP client transport: one request message, read as a stream of
// response-body bytes whose events arrive on the run loop of the thread that
// opened it. Transfers of one thread share that thread's connection cache, so
// a persistent connection serves the thread's next request to the same server.

// The proxy for a request, from the process environment.
struct fdHttpProxy {
    std::string proxy;   // "host:port" or a proxy URL; empty: direct connection
    std::string noProxy; // hosts that bypass the proxy (kept for redirects to them)
};

// The proxy that applies to an http or https URL: http_proxy for http,
// https_proxy (or HTTPS_PROXY) for https, unless the host is listed in
// no_proxy (or NO_PROXY). True when a proxy applies; out may be null.
bool fdHttpProxyForURL(const char* url, fdHttpProxy* out);
// Whether the host is listed in a no_proxy value: comma-separated names,
// each matching itself and its subdomains (a leading dot is optional, a port
// is ignored), or "*" for every host.
bool fdHttpHostBypassesProxy(const char* host, const char* noProxyList);

class fdHttpRequest {
public:
    // Null unless the method is a token and the URL an absolute http or https
    // URL with a host that the transport can parse.
    static std::unique_ptr<fdHttpRequest> Create(const char* method, const char* url);

    // Replaces a header of the same name (names compare in any case). -1 for a
    // name that is not an HTTP token or a value holding a line break or a
    // zero byte: such text could add headers of its own to the request.
    int SetHeader(const char* name, const char* value);
    // Null when absent.
    const char* Header(const char* name) const;
    void SetBody(const void* data, size_t length);
    // Basic credentials, sent with the request (not to other hosts a redirect leads to).
    void SetBasicCredentials(const char* user, const char* password);

    const std::string& Method() const { return m_method; }
    const std::string& URL() const { return m_url; }
    const std::vector<std::pair<std::string, std::string>>& Headers() const { return m_headers; }
    const std::string& Body() const { return m_body; }
    bool HasBasicCredentials() const { return m_basic; }
    const std::string& User() const { return m_user; }
    const std::string& Password() const { return m_password; }

private:
    fdHttpRequest() = default;
    std::string m_method;
    std::string m_url;
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::string m_body;
    bool m_basic = false;
    std::string m_user;
    std::string m_password;
};

class fdHttpStream {
public:
    enum Event : unsigned {
        kOpenCompleted = 1,
        kHasBytesAvailable = 2,
        kCanAcceptBytes = 4, // more of the request body was sent
        kErrorOccurred = 8,
        kEndEncountered = 16,
    };
    enum Status : int { kNotOpen = 0, kOpen = 2, kAtEnd = 5, kClosed = 6, kError = 7 };
    using Client = std::function<void(unsigned event)>;

    // Copies what it needs of the request.
    explicit fdHttpStream(const fdHttpRequest& request);
    ~fdHttpStream();

    // Options, before Open.
    void SetFollowRedirects(bool on);
    // Off: the request takes a fresh connection and closes it afterwards.
    void SetPersistent(bool on);
    void SetProxy(const fdHttpProxy& proxy);

    // The client gets the events it asked for, one at a time, on the loop's
    // thread and never within a call on the stream. It may read, close or
    // delete the stream from its callback. An empty client removes it.
    void SetClient(unsigned events, Client client);

    // Starts the transfer on the loop (null: the calling thread's), which must
    // be the calling thread's. 0; -1 when not possible or already opened.
    int Open(fdRunLoop* loop = nullptr);
    // Stops the transfer; no event follows.
    void Close();

    // Never waits: up to max buffered body bytes; 0 when none are buffered
    // (at the end of the body: after kEndEncountered); -1 after an error or
    // when the stream is not open.
    long Read(void* buffer, long max);
    bool HasBytesAvailable() const;
    int GetStatus() const;
    // The transport's failure (0: none) and its text.
    int ErrorCode() const;
    const char* ErrorText() const;

    // The final response's header, once it arrived (after any redirect).
    bool HasResponseHeader() const;
    int ResponseStatusCode() const;
    // The value of the last header line of that name (any case).
    bool ResponseHeader(const char* name, std::string* value) const;
    // Bytes of the request body sent so far.
    long long BodyBytesSent() const;

    fdHttpStream(const fdHttpStream&) = delete;
    fdHttpStream& operator=(const fdHttpStream&) = delete;

    struct Impl;

private:
    std::unique_ptr<Impl> m;
};
