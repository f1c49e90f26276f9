#include "bRPC_VersionCheck.h"

#include "bBeamFunctions.h"
#include "bSilentHttpSession.h"
#include "bSilentRPC.h"
#include "bVersionUtils.h"
#include "zRecord.h"
#include "zTrace.h"
#include "zXMLRPC.h"

#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr int kTimeoutSeconds = 20;

unsigned status_flags(bool inFlight, bool completed, int result) {
    unsigned flags = 0;
    if (inFlight) flags |= kRPCStatusInFlight;
    if (completed) flags |= kRPCStatusCompleted;
    if (result != 0) flags |= kRPCStatusFailed;
    return flags;
}

// Only a web address is kept as the place to fetch the new version from; the
// update file travels unauthenticated, so nothing else it names is opened.
bool is_web_address(const char* url) {
    return std::strncmp(url, "https://", 8) == 0 || std::strncmp(url, "http://", 7) == 0;
}

} // namespace

bRPC_VersionCheck::~bRPC_VersionCheck() {
    if (fRequest) fRequest->Stop();
    delete fRequest;
}

void bRPC_VersionCheck::Start(const char* appID, const char*, int observer, const zRecord& request,
                              bBeamFunctions*) {
    if (fRequest) return;
    std::string base = fBase.Str();
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    const std::string url = base + "/updater/" + (appID ? appID : "") + "/update-mac.xml";
    fRequest = new bSilentHttpSession(false);
    fRequest->Start(url.c_str(), observer, request, kTimeoutSeconds);
}

void bRPC_VersionCheck::AddObserver(int observer) {
    if (fRequest) fRequest->AddObserver(observer);
}

int bRPC_VersionCheck::Status(unsigned* flags) const {
    if (flags) *flags = status_flags(fRequest != nullptr, fCompleted, fResult);
    return fResult;
}

void bRPC_VersionCheck::Completed(const zRecord& result, const char*, bBeamFunctions* functions) {
    fResult = result.AsInt32("error", 0);
    fCompleted = true;
    if (fRequest) fRequest->Stop();
    delete fRequest;
    fRequest = nullptr;

    zString version, url;
    if (bVersionUtils::XML_ParseVersionXML(result, version, url) != 0 || !functions) return;
    if (!is_web_address(url.Str())) {
        zTrace::Default()->TraceNote("update file names no web address to fetch from; ignored\n");
        return;
    }
    bPrefs::Update update;
    functions->Prefs_GetUpdate(update);
    update.SetSeenServerVersion(version.Left(63).Str());
    update.SetLastCheckTime1970(static_cast<long long>(std::time(nullptr)));
    update.SetDirectDownloadURL(url.Str());
    functions->Prefs_Save();
}

bRPC_LogUpload::~bRPC_LogUpload() {
    if (fRequest) fRequest->Stop();
    delete fRequest;
}

void bRPC_LogUpload::Start(const char* appID, const char* version, int observer, const zRecord& request) {
    if (fRequest) return;
    fRequest = new bSilentRPC();
    zRecord call;
    zXMLRPC rpc(call);
    rpc.SetMethod("SendLog");
    rpc.AppendStringParam(appID ? appID : "");
    rpc.AppendStringParam(version ? version : "");
    zString log;
    zTrace::GetCurrentLogAsBase64(log);
    rpc.AppendStringParam(log.Str());
    fRequest->Start(fURL.Str(), observer, request, call, false, kTimeoutSeconds);
}

void bRPC_LogUpload::AddObserver(int observer) {
    if (fRequest) fRequest->AddObserver(observer);
}

int bRPC_LogUpload::Status(unsigned* flags) const {
    if (flags) *flags = status_flags(fRequest != nullptr, fCompleted, fResult);
    return fResult;
}

void bRPC_LogUpload::Completed(const zRecord& result) {
    zString message;
    int code = 0;
    fResult = zXMLRPC(result).FaultInfo(&message, &code) ? code : 0;
    // A fault without a code is still a failure.
    if (fResult == 0 && zXMLRPC(result).IsFault()) fResult = -1;
    fCompleted = true;
    if (fRequest) fRequest->Stop();
    delete fRequest;
    fRequest = nullptr;
}
