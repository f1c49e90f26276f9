#include "bSilentHttpSession.h"

#include "cHttpSession.h"
#include "zBuffer.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zString.h"
#include "zThread.h"
#include "zXML.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// The client advances its request each time it is asked; between two
// questions the thread sleeps this long, so a stop is seen quickly.
constexpr std::chrono::milliseconds kPoll(5);

} // namespace

void bSilent_PostOutcome(zRecord* request, zRecord* result, const std::vector<int>& observers) {
    request->AddChild(result);
    for (int observer : observers) {
        zRecord* copy = new zRecord(*request);
        zObserverHandler::PostNotification(observer, copy, 0);
    }
    delete request;
}

bSilentHttpSession::bSilentHttpSession(bool selfDelete) : fSelfDelete(selfDelete), fResponse(new zBuffer()) {}

bSilentHttpSession::~bSilentHttpSession() {
    Stop();
    {
        std::lock_guard<std::mutex> hold(fObserversLock);
        fObservers.clear();
    }
    delete fClient;
    delete fRequest;
    delete fHeaders;
    delete fResponse;
    delete fBody;
}

cHttpSession* bSilentHttpSession::make_client() {
    return cHttpSession::Factory();
}

void bSilentHttpSession::ensure_client() {
    if (fClientMade) return;
    fClientMade = true;
    fClient = make_client();
}

void bSilentHttpSession::SetHeaders(const zRecord& headers) {
    ensure_client();
    if (!fClient) return;
    delete fHeaders;
    fHeaders = new zRecord(headers);
}

void bSilentHttpSession::Start(const char* url, int observer, const zRecord& request, int timeout) {
    start(cHttpSession::kGet, url, nullptr, 0, observer, request, timeout);
}

void bSilentHttpSession::StartPost(const char* url, const void* body, int size, int observer,
                                   const zRecord& request, int timeout) {
    start(cHttpSession::kPost, url, body, size, observer, request, timeout);
}

void bSilentHttpSession::StartPut(const char* url, const void* body, int size, int observer,
                                  const zRecord& request, int timeout) {
    start(cHttpSession::kPut, url, body, size, observer, request, timeout);
}

void bSilentHttpSession::StartDelete(const char* url, int observer, const zRecord& request, int timeout) {
    start(cHttpSession::kDelete, url, nullptr, 0, observer, request, timeout);
}

void bSilentHttpSession::start(unsigned method, const char* url, const void* body, int size, int observer,
                               const zRecord& request, int timeout) {
    ensure_client();
    delete fRequest;
    fRequest = new zRecord(request);
    fRunning = false;
    fThread = nullptr;
    AddObserver(observer);
    delete fBody;
    fBody = nullptr;
    if ((method == cHttpSession::kPost || method == cHttpSession::kPut) && body && size > 0) {
        fBody = new zBuffer();
        fBody->SetAndCopyData(body, unsigned(size), 0);
    }
    if (!fClient) {
        post(new zRecord());
        if (fSelfDelete) delete this;
        return;
    }
    fClient->Configure(method, url ? url : "", double(timeout));
    fRunning = true;
    if (fSelfDelete) {
        // From here on the thread owns this object, which may be gone as soon
        // as the thread is made: nothing of it is touched after the call.
        zThread::Factory("silent http session", this, char(zThread::kDeleteMain | zThread::kSelfDelete), 6);
        return;
    }
    fThread = zThread::Factory("silent http session", this, 0, 6);
    if (fThread && !fThread->Started()) {
        // No thread: the outcome still arrives, as a stopped request.
        delete fThread;
        fThread = nullptr;
        fRunning = false;
        zRecord* result = new zRecord();
        result->SetInt32("error", -1);
        post(result);
    }
}

void bSilentHttpSession::AddObserver(int observer) {
    std::lock_guard<std::mutex> hold(fObserversLock);
    fObservers.push_back(observer);
}

void bSilentHttpSession::Stop() {
    if (fSelfDelete) {
        // The thread ends (and deletes the session) by itself.
        fRunning = false;
        return;
    }
    if (fThread && fRunning) {
        fRunning = false;
        if (!fSelfDelete) {
            fThread->WaitForExit();
            delete fThread;
        }
    } else if (fThread && !fSelfDelete) {
        fThread->WaitForExit();
        delete fThread;
    }
    fThread = nullptr;
}

void bSilentHttpSession::post(zRecord* result) {
    std::vector<int> observers;
    {
        std::lock_guard<std::mutex> hold(fObserversLock);
        observers = fObservers;
    }
    zRecord* request = fRequest ? fRequest : new zRecord();
    fRequest = nullptr;
    bSilent_PostOutcome(request, result, observers);
}

int bSilentHttpSession::Main(int, const char**) {
    zRecord* result = new zRecord();
    const void* body = fBody ? fBody->GetData() : nullptr;
    const int bodySize = fBody ? int(fBody->GetSize()) : 0;
    int code = fClient->Request_Begin(fResponse, fHeaders, body, bodySize);
    if (code != 0) {
        fClient->Request_End();
        result->SetInt32("error", code);
        post(result);
        fRunning = false;
        return -1;
    }
    bool stopped = false;
    while (!fClient->Request_IsComplete()) {
        if (!fRunning) {
            stopped = true;
            break;
        }
        std::this_thread::sleep_for(kPoll);
    }
    if (stopped || !fRunning) {
        fClient->Request_Stop();
        fClient->Request_End();
        result->SetInt32("error", -1);
        post(result);
        return -1;
    }
    code = fClient->Response_StatusCode(nullptr);
    // The body: no more than was read (a Content-Length may promise more than
    // arrived) and never beyond the buffer.
    unsigned length = fClient->Request_ContentBytesRead();
    unsigned declared = 0;
    const bool hasLength = fClient->Response_ContentLength(&declared) == 0;
    if (hasLength && declared < length) length = declared;
    if (length > fResponse->GetSize()) length = fResponse->GetSize();
    const char* bytes = reinterpret_cast<const char*>(fResponse->GetData());
    if (!bytes) length = 0;
    int answer = 0;
    if (code == 0) {
        zString type;
        bool parsed = false;
        if (hasLength && fClient->Response_ContentType(type) == 0 &&
            (std::strstr(type.Str(), "text/xml") || std::strstr(type.Str(), "application/xml")) &&
            length > 0) {
            zRecord document;
            if (zXML::ParseBuffer(zXML::kAttributes | zXML::kText, &document, bytes, int(length)) == 0) {
                result->Copy(document, true, false);
                parsed = true;
            }
        }
        if (!parsed) result->SetText("response", bytes ? bytes : "", length);
    } else {
        result->SetText("error_msg", bytes ? bytes : "", length);
        result->SetInt32("error", code);
        answer = -1;
    }
    fClient->Request_End();
    fRunning = false;
    post(result);
    return answer;
}
