#include "foundation/fdHttp.h"

#include "foundation/fdRunLoop.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// A client that stops reading makes the transfer wait instead of piling up memory.
constexpr size_t kPauseAbove = 1u << 20;
constexpr size_t kResumeBelow = 256u << 10;
constexpr long kMaxRedirects = 10;

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_token(const char* s) {
    if (!s || !*s) return false;
    for (; *s; ++s) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c <= 32 || c >= 127 || std::strchr("()<>@,;:\\\"/[]?={}", c)) return false;
    }
    return true;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Scheme and host of an absolute URL, as the transport parses it.
bool parse_url(const char* url, std::string* scheme, std::string* host) {
    global_init();
    CURLU* u = curl_url();
    if (!u) return false;
    bool ok = curl_url_set(u, CURLUPART_URL, url, 0) == CURLUE_OK;
    char* part = nullptr;
    if (ok && curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK && part) {
        if (scheme) *scheme = lower(part);
        curl_free(part);
        part = nullptr;
    } else {
        ok = false;
    }
    if (ok && curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK && part && *part) {
        if (host) *host = part;
    } else {
        ok = false;
    }
    if (part) curl_free(part);
    curl_url_cleanup(u);
    return ok;
}

const char* env(const char* a, const char* b = nullptr) {
    const char* v = std::getenv(a);
    if ((!v || !*v) && b) v = std::getenv(b);
    return v && *v ? v : nullptr;
}

// The same, remembered for the last URL the thread asked about: a client
// calling one server asks about the same URL several times a request.
bool split_url(const char* url, std::string* scheme, std::string* host) {
    if (!url) return false;
    struct Last {
        std::string url, scheme, host;
        bool valid = false, ok = false;
    };
    thread_local Last last;
    if (!last.valid || last.url != url) {
        last.valid = false;
        last.url = url;
        last.scheme.clear();
        last.host.clear();
        last.ok = parse_url(url, &last.scheme, &last.host);
        last.valid = true;
    }
    if (!last.ok) return false;
    if (scheme) *scheme = last.scheme;
    if (host) *host = last.host;
    return true;
}

std::string strip_brackets(std::string s) {
    if (s.size() >= 2 && s.front() == '[' && s.back() == ']') return s.substr(1, s.size() - 2);
    return s;
}

} // namespace

// ---- proxies ---------------------------------------------------------------

bool fdHttpHostBypassesProxy(const char* host, const char* noProxyList) {
    if (!host || !*host || !noProxyList) return false;
    std::string h = lower(strip_brackets(host));
    while (!h.empty() && h.back() == '.')
        h.pop_back();
    std::string list = noProxyList;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        std::string entry = lower(trim(list.substr(start, end - start)));
        start = end + 1;
        if (entry.empty()) continue;
        if (entry == "*") return true;
        if (entry.front() == '[') {
            size_t close = entry.find(']');
            entry = close == std::string::npos ? entry.substr(1) : entry.substr(1, close - 1);
        } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
            entry.erase(entry.find(':')); // "host:port": the port does not matter
        }
        while (!entry.empty() && entry.front() == '.')
            entry.erase(0, 1);
        while (!entry.empty() && entry.back() == '.')
            entry.pop_back();
        if (entry.empty()) continue;
        if (h == entry) return true;
        if (h.size() > entry.size() && h.compare(h.size() - entry.size(), entry.size(), entry) == 0 &&
            h[h.size() - entry.size() - 1] == '.')
            return true;
    }
    return false;
}

bool fdHttpProxyForURL(const char* url, fdHttpProxy* out) {
    if (out) *out = fdHttpProxy();
    std::string scheme, host;
    if (!split_url(url, &scheme, &host)) return false;
    // Only the lower-case name for plain http: the upper-case one can be set
    // by a web server's CGI environment from a request header.
    const char* proxy = scheme == "http"    ? env("http_proxy")
                        : scheme == "https" ? env("https_proxy", "HTTPS_PROXY")
                                            : nullptr;
    if (!proxy) return false;
    const char* noProxy = env("no_proxy", "NO_PROXY");
    if (fdHttpHostBypassesProxy(host.c_str(), noProxy)) return false;
    if (out) {
        out->proxy = proxy;
        out->noProxy = noProxy ? noProxy : "";
    }
    return true;
}

// ---- the request message ---------------------------------------------------

std::unique_ptr<fdHttpRequest> fdHttpRequest::Create(const char* method, const char* url) {
    if (!is_token(method)) return nullptr;
    std::string scheme;
    if (!split_url(url, &scheme, nullptr) || (scheme != "http" && scheme != "https")) return nullptr;
    std::unique_ptr<fdHttpRequest> r(new fdHttpRequest());
    r->m_method = method;
    r->m_url = url;
    return r;
}

int fdHttpRequest::SetHeader(const char* name, const char* value) {
    if (!is_token(name)) return -1;
    if (!value) value = "";
    if (std::strpbrk(value, "\r\n")) return -1;
    for (auto& h : m_headers)
        if (strcasecmp(h.first.c_str(), name) == 0) {
            h.second = value;
            return 0;
        }
    m_headers.emplace_back(name, value);
    return 0;
}

const char* fdHttpRequest::Header(const char* name) const {
    if (!name) return nullptr;
    for (auto& h : m_headers)
        if (strcasecmp(h.first.c_str(), name) == 0) return h.second.c_str();
    return nullptr;
}

void fdHttpRequest::SetBody(const void* data, size_t length) {
    if (data && length)
        m_body.assign(static_cast<const char*>(data), length);
    else
        m_body.clear();
}

void fdHttpRequest::SetBasicCredentials(const char* user, const char* password) {
    m_basic = true;
    m_user = user ? user : "";
    m_password = password ? password : "";
}

// ---- the per-thread driver -------------------------------------------------

namespace {

class Driver;

} // namespace

struct fdHttpStream::Impl {
    uint64_t id = 0;
    std::shared_ptr<Driver> driver;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};

    // the request
    std::string method, url, body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool basic = false;
    std::string user, password;
    bool follow = true;
    bool persistent = true;
    fdHttpProxy proxy;

    // state
    int status = kNotOpen;
    bool inMulti = false;
    bool done = false;
    bool endDelivered = false;
    bool paused = false;
    bool marked = false;
    int result = 0;
    unsigned pending = 0;
    unsigned clientEvents = 0;
    std::shared_ptr<Client> client;

    std::string data; // received body bytes not yet read
    size_t readPos = 0;
    long long sent = 0;

    // response header of the current response
    int responseStatus = 0;
    bool headerComplete = false;
    std::vector<std::pair<std::string, std::string>> responseHeaders;

    size_t available() const { return data.size() - readPos; }
    unsigned take_next_event();
    void on_header_line(const char* line, size_t length);
    bool configure();
    void remove_from_multi();
};

namespace {

class Driver {
public:
    explicit Driver(fdRunLoop* loop) : m_loop(loop), m_timer([this] { on_timeout(); }) {
        m_multi = curl_multi_init();
        if (m_multi) {
            curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &Driver::on_socket);
            curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
            curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &Driver::on_timer);
            curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
        }
        m_loop->Retain();
        m_timer.Schedule(m_loop, fdRunLoop::kForever);
    }
    ~Driver() {
        m_sockets.clear();
        for (CURL* easy : m_idle)
            curl_easy_cleanup(easy);
        if (m_multi) curl_multi_cleanup(m_multi);
        m_timer.Invalidate();
        // Held so the sources above went while their context still lived.
        m_loop->Release();
    }

    // The driver of the calling thread, made on first use.
    static std::shared_ptr<Driver> ForCurrentThread() {
        static thread_local std::shared_ptr<Driver> driver;
        if (!driver) driver = std::make_shared<Driver>(fdRunLoop::Current());
        return driver;
    }

    fdRunLoop* loop() const { return m_loop; }
    CURLM* multi() const { return m_multi; }

    uint64_t enlist(fdHttpStream::Impl* s) {
        uint64_t id = ++m_nextID;
        m_streams[id] = s;
        return id;
    }
    void forget(uint64_t id) { m_streams.erase(id); }
    fdHttpStream::Impl* find(uint64_t id) const {
        auto it = m_streams.find(id);
        return it == m_streams.end() ? nullptr : it->second;
    }
    void mark(fdHttpStream::Impl* s) {
        if (s->marked) return;
        s->marked = true;
        m_marked.push_back(s->id);
    }

    // Hands the pending events to the clients, outside every transport callback.
    void deliver();

    // Sets a transfer just added going at once, so its request leaves now
    // instead of one pass of the loop later. Its events still come from the
    // loop: with the next activity of its connection, or at the next pass
    // when it has ended already.
    void start() {
        if (!m_multi) return;
        int running = 0;
        curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
        // The transport does not always say that the timeout it asked for on
        // adding the transfer has been served: its timer is set from what is
        // due now, so that no pass of the loop is spent only on that.
        long ms = -1;
        if (curl_multi_timeout(m_multi, &ms) == CURLM_OK)
            m_timer.SetNextFire(ms < 0 ? fdRunLoop::kForever : double(ms) / 1000.0);
        if (collect_finished()) m_timer.SetNextFire(0);
    }

    // A transfer handle with every option at its default: one a finished
    // stream gave back, or a new one. Handing them on saves making and
    // freeing one a request; the connections live in the multi handle.
    CURL* take_easy() {
        if (m_idle.empty()) return curl_easy_init();
        CURL* easy = m_idle.back();
        m_idle.pop_back();
        return easy;
    }
    // Takes back a handle no longer in the multi handle.
    void give_easy(CURL* easy) {
        if (m_idle.size() >= kIdleHandles) {
            curl_easy_cleanup(easy);
            return;
        }
        curl_easy_reset(easy);
        m_idle.push_back(easy);
    }

private:
    // The transport stops watching a keep-alive connection between two
    // transfers on it and starts again with the next one. The loop's
    // watch of it is kept, parked, meanwhile: ending a watch and making a new
    // one each wake the loop, two passes of it for nothing a request. A parked
    // connection that stirs (closed by the server, or its number reused) is
    // let go at once.
    static int on_socket(CURL*, curl_socket_t fd, int what, void* userp, void*) {
        auto* d = static_cast<Driver*>(userp);
        auto it = d->m_sockets.find(fd);
        if (what == CURL_POLL_REMOVE) {
            if (it != d->m_sockets.end()) it->second.parked = true;
            return 0;
        }
        unsigned events = 0;
        if (what & CURL_POLL_IN) events |= fdFileSource::kReadable;
        if (what & CURL_POLL_OUT) events |= fdFileSource::kWritable;
        if (it != d->m_sockets.end()) {
            Watch& watch = it->second;
            watch.parked = false;
            if (watch.events != events) watch.source->SetEvents(events);
            watch.events = events;
            return 0;
        }
        Watch& watch = d->m_sockets[fd];
        watch.events = events;
        watch.source = std::make_unique<fdFileSource>(fd, events, [d, fd](unsigned occurred) {
            auto at = d->m_sockets.find(fd);
            if (at != d->m_sockets.end() && at->second.parked) {
                d->m_sockets.erase(at);
                return;
            }
            int mask = 0;
            if (occurred & (fdFileSource::kReadable | fdFileSource::kHangUp)) mask |= CURL_CSELECT_IN;
            if (occurred & fdFileSource::kWritable) mask |= CURL_CSELECT_OUT;
            if (occurred & fdFileSource::kError) mask |= CURL_CSELECT_ERR;
            d->act(fd, mask);
        });
        // The transport is not inside any of its calls while the clients
        // hear of events, so a loop run there may act on the socket again.
        watch.source->AllowNestedCallbacks();
        watch.source->Schedule(d->m_loop);
        return 0;
    }

    static int on_timer(CURLM*, long ms, void* userp) {
        auto* d = static_cast<Driver*>(userp);
        d->m_timer.SetNextFire(ms < 0 ? fdRunLoop::kForever : double(ms) / 1000.0);
        return 0;
    }

    void on_timeout() {
        m_timer.SetNextFire(fdRunLoop::kForever);
        act(CURL_SOCKET_TIMEOUT, 0);
    }

    void act(curl_socket_t fd, int mask) {
        if (!m_multi) return;
        int running = 0;
        curl_multi_socket_action(m_multi, fd, mask, &running);
        collect_finished();
        deliver();
    }

    // Marks the transfers that ended; true when there were any.
    bool collect_finished() {
        bool any = false;
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            fdHttpStream::Impl* s = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &s);
            if (!s) continue;
            s->done = true;
            s->result = int(msg->data.result);
            mark(s);
            any = true;
        }
        return any;
    }

    fdRunLoop* m_loop;
    CURLM* m_multi = nullptr;
    fdTimer m_timer;
    struct Watch {
        std::unique_ptr<fdFileSource> source;
        unsigned events = 0;
        bool parked = false; // the transport no longer watches it
    };
    std::map<curl_socket_t, Watch> m_sockets;
    std::unordered_map<uint64_t, fdHttpStream::Impl*> m_streams;
    std::deque<uint64_t> m_marked;
    uint64_t m_nextID = 0;
    static constexpr size_t kIdleHandles = 4;
    std::vector<CURL*> m_idle;
};

size_t on_write(char* bytes, size_t size, size_t count, void* userp) {
    auto* s = static_cast<fdHttpStream::Impl*>(userp);
    size_t length = size * count;
    if (s->available() > kPauseAbove) {
        s->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (s->readPos > 0 && s->readPos >= s->data.size() / 2) {
        s->data.erase(0, s->readPos);
        s->readPos = 0;
    }
    s->data.append(bytes, length);
    s->pending |= fdHttpStream::kHasBytesAvailable;
    s->driver->mark(s);
    return length;
}

size_t on_header(char* bytes, size_t size, size_t count, void* userp) {
    auto* s = static_cast<fdHttpStream::Impl*>(userp);
    s->on_header_line(bytes, size * count);
    return size * count;
}

int on_progress(void* userp, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto* s = static_cast<fdHttpStream::Impl*>(userp);
    if (uploaded > s->sent) {
        s->sent = uploaded;
        s->pending |= fdHttpStream::kCanAcceptBytes;
        s->driver->mark(s);
    }
    return 0;
}

void Driver::deliver() {
    while (!m_marked.empty()) {
        uint64_t id = m_marked.front();
        m_marked.pop_front();
        fdHttpStream::Impl* s = find(id);
        if (!s) continue;
        s->marked = false;
        for (;;) {
            s = find(id);
            if (!s) break;
            unsigned event = s->take_next_event();
            if (!event) break;
            size_t before = s->available();
            std::shared_ptr<fdHttpStream::Client> client = s->client; // the callback may replace or delete it
            if (client && *client && (s->clientEvents & event)) (*client)(event);
            s = find(id);
            if (!s) break;
            // A client that read nothing hears of the bytes again when more arrive.
            if (event == fdHttpStream::kHasBytesAvailable && s->available() >= before) break;
        }
    }
}

} // namespace

// ---- the stream ------------------------------------------------------------

unsigned fdHttpStream::Impl::take_next_event() {
    if (status != kOpen && status != kAtEnd && status != kError) return 0;
    if (pending & kOpenCompleted) {
        pending &= ~unsigned(kOpenCompleted);
        return kOpenCompleted;
    }
    if (pending & kCanAcceptBytes) {
        pending &= ~unsigned(kCanAcceptBytes);
        return kCanAcceptBytes;
    }
    if (available() > 0) {
        pending &= ~unsigned(kHasBytesAvailable);
        return kHasBytesAvailable;
    }
    pending &= ~unsigned(kHasBytesAvailable);
    if (done && !endDelivered) {
        endDelivered = true;
        if (result == CURLE_OK) {
            status = kAtEnd;
            return kEndEncountered;
        }
        status = kError;
        return kErrorOccurred;
    }
    return 0;
}

void fdHttpStream::Impl::on_header_line(const char* line, size_t length) {
    std::string text(line, length);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (text.compare(0, 5, "HTTP/") == 0) {
        // A new response (after a redirect or an interim 1xx one) replaces the last.
        responseHeaders.clear();
        headerComplete = false;
        responseStatus = 0;
        size_t sp = text.find(' ');
        if (sp != std::string::npos) {
            int code = 0, digits = 0;
            for (size_t i = sp + 1; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 9;
                 ++i, ++digits)
                code = code * 10 + (text[i] - '0');
            responseStatus = code;
        }
        return;
    }
    if (text.empty()) {
        if (responseStatus >= 200) headerComplete = true;
        return;
    }
    if ((text[0] == ' ' || text[0] == '\t') && !responseHeaders.empty()) {
        responseHeaders.back().second += " " + trim(text);
        return;
    }
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return;
    responseHeaders.emplace_back(trim(text.substr(0, colon)), trim(text.substr(colon + 1)));
}

bool fdHttpStream::Impl::configure() {
    easy = driver->take_easy();
    if (!easy) return false;
    auto ok = [](CURLcode c) { return c == CURLE_OK; };
    bool good = ok(curl_easy_setopt(easy, CURLOPT_URL, url.c_str())) &&
                ok(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https")) &&
                ok(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https")) &&
                ok(curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1))) &&
                ok(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L)) &&
                ok(curl_easy_setopt(easy, CURLOPT_PRIVATE, this)) &&
                ok(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText)) &&
                ok(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_write)) &&
                ok(curl_easy_setopt(easy, CURLOPT_WRITEDATA, this)) &&
                ok(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header)) &&
                ok(curl_easy_setopt(easy, CURLOPT_HEADERDATA, this)) &&
                ok(curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &on_progress)) &&
                ok(curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this)) &&
                ok(curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L)) &&
                ok(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L)) &&
                ok(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects)) &&
                ok(curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)) &&
                // Set even when empty: an empty proxy also keeps the transport
                // from reading the environment by its own rules.
                ok(curl_easy_setopt(easy, CURLOPT_PROXY, proxy.proxy.c_str())) &&
                ok(curl_easy_setopt(easy, CURLOPT_NOPROXY, proxy.noProxy.c_str()));
    if (!good) return false;
    // A certificate bundle named the way OpenSSL programs name one replaces
    // the system's trusted authorities (a private deployment, or a test).
    if (const char* bundle = env("SSL_CERT_FILE"))
        if (!ok(curl_easy_setopt(easy, CURLOPT_CAINFO, bundle))) return false;
    if (!persistent) {
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    }
    if (basic) {
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.c_str());
    }

    bool hasBody = !body.empty() || method == "POST";
    if (method == "GET" && !hasBody) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (hasBody) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
        }
        if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    bool contentType = false;
    for (auto& h : headers) {
        // The body decides its length; a stale or hostile header must not disagree.
        if (strcasecmp(h.first.c_str(), "Content-Length") == 0) continue;
        if (strcasecmp(h.first.c_str(), "Content-Type") == 0) contentType = true;
        std::string line = h.second.empty() ? h.first + ";" : h.first + ": " + h.second;
        curl_slist* next = curl_slist_append(headerList, line.c_str());
        if (!next) return false;
        headerList = next;
    }
    // No body type the caller did not give, and no interim 100 response to wait for.
    const char* extra[] = {contentType || !hasBody ? nullptr : "Content-Type:", "Expect:"};
    for (const char* line : extra) {
        if (!line) continue;
        curl_slist* next = curl_slist_append(headerList, line);
        if (!next) return false;
        headerList = next;
    }
    return curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList) == CURLE_OK;
}

void fdHttpStream::Impl::remove_from_multi() {
    if (inMulti && driver && driver->multi()) curl_multi_remove_handle(driver->multi(), easy);
    inMulti = false;
}

fdHttpStream::fdHttpStream(const fdHttpRequest& request) : m(std::make_unique<Impl>()) {
    m->method = request.Method();
    m->url = request.URL();
    m->body = request.Body();
    m->headers = request.Headers();
    m->basic = request.HasBasicCredentials();
    m->user = request.User();
    m->password = request.Password();
}

fdHttpStream::~fdHttpStream() {
    Close();
    if (m->easy) {
        // Given back only on the driver's own thread: the driver is not shared.
        if (m->driver && m->driver->loop()->IsCurrent())
            m->driver->give_easy(m->easy);
        else
            curl_easy_cleanup(m->easy);
    }
    if (m->headerList) curl_slist_free_all(m->headerList);
}

void fdHttpStream::SetFollowRedirects(bool on) {
    m->follow = on;
}

void fdHttpStream::SetPersistent(bool on) {
    m->persistent = on;
}

void fdHttpStream::SetProxy(const fdHttpProxy& proxy) {
    m->proxy = proxy;
}

void fdHttpStream::SetClient(unsigned events, Client client) {
    if (client) {
        m->clientEvents = events;
        m->client = std::make_shared<Client>(std::move(client));
    } else {
        m->clientEvents = 0;
        m->client.reset();
    }
}

int fdHttpStream::Open(fdRunLoop* loop) {
    if (m->status != kNotOpen) return -1;
    fdRunLoop* current = fdRunLoop::Current();
    if (loop && loop != current) return -1;
    global_init();
    m->driver = Driver::ForCurrentThread();
    if (!m->driver->multi() || !m->configure()) return -1;
    m->id = m->driver->enlist(m.get());
    if (curl_multi_add_handle(m->driver->multi(), m->easy) != CURLM_OK) {
        m->driver->forget(m->id);
        return -1;
    }
    m->inMulti = true;
    m->status = kOpen;
    // Announced from the loop, like every other event.
    m->pending |= kOpenCompleted;
    m->driver->mark(m.get());
    m->driver->start();
    return 0;
}

void fdHttpStream::Close() {
    if (m->status == kNotOpen || m->status == kClosed) return;
    m->remove_from_multi();
    if (m->driver) m->driver->forget(m->id);
    m->status = kClosed;
    m->client.reset();
    m->clientEvents = 0;
    m->pending = 0;
}

long fdHttpStream::Read(void* buffer, long max) {
    if (m->status == kError || m->status == kNotOpen || m->status == kClosed || max < 0 || (!buffer && max))
        return -1;
    size_t n = m->available();
    if (n > size_t(max)) n = size_t(max);
    if (n) {
        std::memcpy(buffer, m->data.data() + m->readPos, n);
        m->readPos += n;
        if (m->readPos == m->data.size()) {
            m->data.clear();
            m->readPos = 0;
        }
    }
    if (m->paused && m->available() < kResumeBelow) {
        m->paused = false;
        // May hand over the held bytes at once; they are buffered and announced.
        curl_easy_pause(m->easy, CURLPAUSE_CONT);
    }
    return long(n);
}

bool fdHttpStream::HasBytesAvailable() const {
    return m->available() > 0;
}

int fdHttpStream::GetStatus() const {
    return m->status;
}

int fdHttpStream::ErrorCode() const {
    return m->done ? m->result : 0;
}

const char* fdHttpStream::ErrorText() const {
    if (!m->done || m->result == CURLE_OK) return "";
    return m->errorText[0] ? m->errorText : curl_easy_strerror(CURLcode(m->result));
}

bool fdHttpStream::HasResponseHeader() const {
    return m->headerComplete;
}

int fdHttpStream::ResponseStatusCode() const {
    return m->headerComplete ? m->responseStatus : 0;
}

bool fdHttpStream::ResponseHeader(const char* name, std::string* value) const {
    if (!name || !m->headerComplete) return false;
    for (auto it = m->responseHeaders.rbegin(); it != m->responseHeaders.rend(); ++it)
        if (strcasecmp(it->first.c_str(), name) == 0) {
            if (value) *value = it->second;
            return true;
        }
    return false;
}

long long fdHttpStream::BodyBytesSent() const {
    return m->sent;
}
