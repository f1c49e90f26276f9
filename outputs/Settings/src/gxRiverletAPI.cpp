#include "gxRiverletAPI.h"

#include "bJSON.h"
#include "bSilentHttpSession.h"
#include "cHttpSession.h"
#include "eDialog.h"
#include "ePatois.h"
#include "zRecord.h"
#include "zString.h"
#include "zTrace.h"
#include "zURLString.h"
#include "zVariable.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

const char* const gxRiverletAPI::kUserAgent = "HalvaneRIVERLET/6.0.4";
const char* const gxRiverletAPI::kErrCannotConnect = "rv_api_err_cannot_connect";
const char* const gxRiverletAPI::kErrTryAgainLater = "rv_api_err_please_try_again_later";

namespace {

std::mutex gHostLock;
std::string gHost;

constexpr const char* kPathLogin = "/json.php/Broadcaster.getChannelsByLogin/";
constexpr const char* kPathEvents = "/json.php/Broadcaster.getAvailableEventsOfUser/";
constexpr const char* kPathServer = "/json.php/Broadcaster.getServer/";
constexpr const char* kPathRefresh = "/json.php/Broadcaster.refreshSession/";
constexpr const char* kPathLogout = "/json.php/Broadcaster.logout/";

// The service's URL of a path; empty (a request that fails at once) without a host.
std::string service_url(bool secure, const char* path) {
    zString host;
    gxRiverletAPI::APIHost(host);
    if (host.Length() == 0) {
        zTrace::Default()->TraceNote("gxRiverletAPI> no API host set\n");
        return std::string();
    }
    return std::string(secure ? "https://" : "http://") + host.Str() + path;
}

void set(zRecord& params, const char* name, const char* value) {
    params.SetCString(name, value ? value : "");
}

// The localised text of the key with the error code put in place of its
// first "%d" (or after it when there is none); the text is never used as a
// format of its own.
std::string with_code(const char* key, int code) {
    const char* localised = ePatois::Lookup(key);
    std::string text = localised ? localised : key;
    const std::string number = std::to_string(code);
    const size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, number);
    else
        text += " " + number;
    return text;
}

bool is_object_text(const char* text) {
    while (text && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    return text && *text == '{';
}

} // namespace

void gxRiverletAPI::SetAPIHost(const char* host) {
    std::lock_guard<std::mutex> hold(gHostLock);
    gHost = host ? host : "";
    while (!gHost.empty() && gHost.back() == '/')
        gHost.pop_back();
}

const char* gxRiverletAPI::APIHost(zString& out) {
    std::lock_guard<std::mutex> hold(gHostLock);
    out = gHost.c_str();
    return out.Str();
}

const char* gxRiverletAPI::BuildJSONObject(zString& out, const zRecord& params) {
    std::string json = "{";
    bool first = true;
    char buffer[64];
    for (int i = 0; i < params.VariableCount(); ++i) {
        const unsigned id = params.VariableID(unsigned(i));
        if (id == zRecord::kXMLTagID || id == zRecord::kWhatID) continue;
        const char* name = params.VariableName(unsigned(i));
        const char* value = params.AsCString(id, nullptr, &buffer);
        if (!name || !*name || !value || !*value) continue;
        zString escaped;
        if (!first) json += ",";
        first = false;
        json += "\"";
        json += bJSON::Encode(escaped, name);
        json += "\":\"";
        json += bJSON::Encode(escaped, value);
        json += "\"";
    }
    json += "}";
    out = json.c_str();
    return out.Str();
}

const char* gxRiverletAPI::BuildRequestURL(zString& out, const char* url, const zRecord& params) {
    zString json, encoded;
    BuildJSONObject(json, params);
    zURLString::Encode(encoded, json.Str());
    std::string full = url ? url : "";
    if (!full.empty() && full.back() != '/') full += "/";
    full += encoded.Str();
    out = full.c_str();
    return out.Str();
}

const char* gxRiverletAPI::ServerKey(zString& out, const char* serverUrl) {
    const char* slash = serverUrl ? std::strrchr(serverUrl, '/') : nullptr;
    out = slash ? slash + 1 : "";
    return out.Str();
}

void gxRiverletAPI::startRequest(int observerId, const zRecord& whatRecord, const char* url,
                                 const zRecord& params) {
    zString full;
    // No URL stays no URL: the client refuses it and says so in the answer.
    if (url && *url) BuildRequestURL(full, url, params);
    zRecord headers;
    headers.SetCString("User-Agent", kUserAgent);
    auto* session = new bSilentHttpSession(true);
    session->SetHeaders(headers);
    session->Start(full.Str(), observerId, whatRecord, kTimeoutSeconds);
}

void gxRiverletAPI::startRequest(int observerId, unsigned what, const char* url, const zRecord& params) {
    zRecord whatRecord;
    whatRecord.SetInt32(zRecord::kWhatID, int(what));
    startRequest(observerId, whatRecord, url, params);
}

void gxRiverletAPI::GetChannelsByLogin(int observerId, unsigned what, const char* brandId,
                                       const char* userName, const char* password) {
    zRecord params;
    set(params, "brandId", brandId);
    set(params, "userName", userName);
    set(params, "password", password);
    startRequest(observerId, what, service_url(true, kPathLogin).c_str(), params);
}

void gxRiverletAPI::GetAvailableEventsOfUser(int observerId, unsigned what, const char* userId) {
    zRecord params;
    set(params, "userId", userId);
    startRequest(observerId, what, service_url(false, kPathEvents).c_str(), params);
}

void gxRiverletAPI::GetServer(int observerId, unsigned what, const char* brandId, const char* channelCode,
                              const char* sessionId) {
    zRecord params;
    set(params, "brandId", brandId);
    set(params, "channelCode", channelCode);
    set(params, "sessionId", sessionId);
    startRequest(observerId, what, service_url(false, kPathServer).c_str(), params);
}

void gxRiverletAPI::RefreshSession(int observerId, unsigned what, const char* brandId,
                                   const char* sessionId) {
    zRecord params;
    set(params, "brandId", brandId);
    set(params, "sessionId", sessionId);
    startRequest(observerId, what, service_url(false, kPathRefresh).c_str(), params);
}

void gxRiverletAPI::Logout(int observerId, unsigned what, const char* brandId, const char* sessionId) {
    zRecord params;
    set(params, "brandId", brandId);
    set(params, "sessionId", sessionId);
    startRequest(observerId, what, service_url(false, kPathLogout).c_str(), params);
}

bool gxRiverletAPI::ParseResponse(const zRecord& message, zRecord& answer, eDialogOptions& options) {
    const int children = message.ChildCount();
    const zRecord* result = children > 0 ? message.Child(unsigned(children - 1)) : nullptr;
    if (!result) {
        options.message = kErrCannotConnect;
        options.informative = kErrTryAgainLater;
        return false;
    }
    if (result->ExistsName("response")) {
        const char* text = result->AsCString("response", "");
        answer.MakeEmpty();
        if (!is_object_text(text) || !bJSON::RecordFromUTF8(answer, text)) {
            options.message = "";
            options.informative = text;
            return false;
        }
        if (answer.AsBool("success", false)) return true;
        const zRecord* nested = answer.ChildCount() > 0 ? answer.Child(0) : nullptr;
        if (!nested) {
            options.message = kErrCannotConnect;
            options.informative = kErrTryAgainLater;
            return false;
        }
        const char* code = nested->AsCString("code", "");
        if (std::strstr(code, "E_AUTHENTICATION")) {
            options.message = "rv_api_err_authentication_failed";
            options.informative = "rv_api_err_authentication_failed2";
        } else {
            options.message = "rv_api_err_request_failed";
        }
        return false;
    }
    if (!result->ExistsName("error")) {
        options.message = kErrCannotConnect;
        options.informative = kErrTryAgainLater;
        return false;
    }
    const int error = result->AsInt32("error", 0);
    options.message = kErrCannotConnect;
    if (error >= -29999 && error <= -29000) {
        options.informative = "rv_api_err_http_generic";
        return false;
    }
    switch (error) {
    case cHttpSession::kErrNotHttp:
        options.informative = "rv_api_err_dns";
        break;
    case cHttpSession::kErrStream:
        options.informative = "rv_api_err_generic_stream";
        break;
    case -21:
        options.informative = "rv_api_err_connection_refused";
        break;
    case -20:
        options.informative = "rv_api_err_not_connected";
        break;
    case -19:
        options.informative = "rv_api_err_host_lookup_failed";
        break;
    case cHttpSession::kErrTimeout:
        options.informative = "rv_api_err_connection_timeout";
        break;
    default:
        options.informative = "rv_api_err_generic_stream";
        zTrace::Default()->TraceNote("%s\n", with_code("rv_api_err_generic", error).c_str());
        break;
    }
    return false;
}
