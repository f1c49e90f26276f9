#include "WSPlayer.h"

#include "CSDK.h"
#include "FFLog.h"
#include "HVPSourceSDK.h"

#include <cstring>

WSPlayer::WSPlayer(const char* id) : FFPlayer(id) {}

int WSPlayer::defaultStreamOption(int protocol) {
    switch (protocol) {
    case kRTMP:
        return kRTMP_Plain;
    case kRTSP:
        return kRTSP_TCP;
    case kMMS:
        return kStreamAuto;
    default:
        return kStreamNone;
    }
}

bool WSPlayer::initializeSource(int protocol, const char* uri, const char* formatName) {
    if (protocol != fProtocol) {
        fProtocol = protocol;
        fStreamOption = defaultStreamOption(protocol);
        clearFormatOptions();
        clearCodecOptions();
    }
    std::lock_guard<std::mutex> hold(fSettingsLock);
    if (uri) fURI = uri;
    fFormatName = formatName ? formatName : "";
    return true;
}

std::string WSPlayer::getPath() const {
    std::lock_guard<std::mutex> hold(fSettingsLock);
    return fURI;
}

std::string WSPlayer::username() const {
    std::lock_guard<std::mutex> hold(fSettingsLock);
    return fUser;
}

std::string WSPlayer::password() const {
    std::lock_guard<std::mutex> hold(fSettingsLock);
    return fPassword;
}

void WSPlayer::setCredentials(const std::string& user, const std::string& password) {
    std::lock_guard<std::mutex> hold(fSettingsLock);
    fUser = user;
    fPassword = password;
}

bool WSPlayer::initializeSource(const char*, const char*) {
    return false;
}

bool WSPlayer::optionBelongs(int protocol, int option) {
    switch (protocol) {
    case kRTSP:
        return option >= kStreamAuto && option <= kRTSP_HTTP;
    case kMMS:
        return option == kStreamAuto || option == kMMS_H || option == kMMS_T;
    case kRTMP:
        return option == kStreamAuto || (option >= kRTMP_Plain && option <= kRTMP_S);
    default:
        return false;
    }
}

bool WSPlayer::setStreamOption(int option) {
    if (!optionBelongs(fProtocol, option)) return false;
    fStreamOption = option;
    clearFormatOptions();
    clearCodecOptions();
    static const char* const kTransports[] = {nullptr, "udp", "udp_multicast", "tcp", "http"};
    if (fProtocol == kRTSP && option >= kRTSP_UDP && option <= kRTSP_HTTP)
        setFormatOptions("rtsp_transport", kTransports[option]);
    return true;
}

int WSPlayer::getStreamOption() const {
    return fTrying ? fTrialOption.load() : fStreamOption.load();
}

const char* WSPlayer::getFormatOptionString(int option) {
    static const char* const kFormats[] = {nullptr, "h264", "mjpeg", "dvvideo", "mpeg4", "mpeg2video", "flv"};
    return option > 0 && option < kFormatCount ? kFormats[option] : nullptr;
}

void WSPlayer::setFormatOption(int option) {
    fFormatOption = option;
    // The name goes with the option, so the next play forces the same format.
    const char* name = getFormatOptionString(option);
    {
        std::lock_guard<std::mutex> hold(fSettingsLock);
        fFormatName = name ? name : "";
    }
    FFPlayer::initializeSource(url().c_str(), getFormatOptionString(option));
}

int WSPlayer::getStreamOptionStart(int protocol) {
    switch (protocol) {
    case kRTMP:
        return kRTMP_Plain;
    case kRTSP:
        return kRTSP_UDP;
    case kMMS:
        return kMMS_H;
    default:
        return kStreamNone;
    }
}

int WSPlayer::getStreamOptionLast(int protocol) {
    switch (protocol) {
    case kRTMP:
        return kRTMP_S;
    case kRTSP:
        return kRTSP_HTTP;
    case kMMS:
        return kMMS_T;
    default:
        return kStreamNone;
    }
}

int WSPlayer::getStreamOptionEnd(int protocol) {
    switch (protocol) {
    case kRTMP:
        return kRTMP_S + 1;
    case kRTSP:
        return kRTSP_HTTP + 1;
    case kMMS:
        return kMMS_T + 1;
    default:
        return kStreamNone;
    }
}

const char* WSPlayer::getProtocolString(int protocol, int option) {
    switch (protocol) {
    case kRTMP: {
        static const char* const kSchemes[] = {"rtmp", "rtmpe", "rtmpt", "rtmpte", "rtmps"};
        if (option == kStreamAuto) return "rtmp";
        if (option >= kRTMP_Plain && option <= kRTMP_S) return kSchemes[option - kRTMP_Plain];
        return nullptr;
    }
    case kRTSP:
        return "rtsp";
    case kMMS:
        if (option == kStreamAuto) return "mms";
        if (option == kMMS_H) return "mmsh";
        if (option == kMMS_T) return "mmst";
        return nullptr;
    case kHTTP:
        return "http";
    default:
        return nullptr;
    }
}

int WSPlayer::getProtocolFromString(const char* scheme) {
    if (!scheme) return kProtocolUnknown;
    if (!std::strcmp(scheme, "rtsp")) return kRTSP;
    if (!std::strcmp(scheme, "mms")) return kMMS;
    if (!std::strcmp(scheme, "http")) return kHTTP;
    if (!std::strncmp(scheme, "rtmp", 4)) return kRTMP;
    return kProtocolUnknown;
}

bool WSPlayer::doesProtocolURIMatch() const {
    const std::string uri = getPath();
    auto begins = [&](const std::string& prefix) { return uri.compare(0, prefix.size(), prefix) == 0; };
    switch (fProtocol) {
    case kMMS:
        return begins("mms://");
    case kHTTP:
        return begins("http://");
    case kRTSP:
        return begins("rtsp://");
    case kRTMP: {
        if (begins("rtmp://")) return true;
        const char* scheme = getProtocolString(kRTMP, getStreamOption());
        return scheme && begins(std::string(scheme) + "://");
    }
    default:
        return false;
    }
}

bool WSPlayer::generateURI(bool resolveHost) {
    std::string uri, formatName, user, password;
    {
        std::lock_guard<std::mutex> hold(fSettingsLock);
        uri = fURI;
        formatName = fFormatName;
        user = fUser;
        password = fPassword;
    }
    std::string scheme, host, path;
    int port = -1;
    if (!CSDK::getURLString(uri, &scheme, &host, &path, &port, nullptr, nullptr)) {
        fflog_w("Invalid URL String %s\n", uri.c_str());
        return false;
    }
    std::string credentials;
    if (!user.empty()) {
        credentials = user;
        if (!password.empty()) credentials += ":" + password;
        credentials += "@";
    }
    if (resolveHost) {
        std::string* addresses = nullptr;
        unsigned count = 0;
        if (CSDK::resolveHostName(host, &addresses, count))
            for (unsigned i = 0; i < count; ++i)
                if (CSDK::isAddressReachable(addresses[i], static_cast<short>(port), 1)) {
                    host = addresses[i];
                    break;
                }
        CSDK::freeResolvedIP_Addresses(addresses);
    }
    std::string url = scheme + "://" + credentials + host;
    if (port >= 1) url += ":" + std::to_string(port);
    url += "/" + path;
    if (fProtocol == kRTMP && getLive()) url += " live=1";
    const char* wanted = getProtocolString(fProtocol, getStreamOption());
    if (wanted) url = wanted + url.substr(url.find(':'));
    FFPlayer::initializeSource(url.c_str(), formatName.empty() ? nullptr : formatName.c_str());
    return true;
}

bool WSPlayer::_play() {
    generateURI(false);
    bool played = FFPlayer::play();
    if (!played) {
        generateURI(true);
        played = FFPlayer::play();
    }
    if (played) notifySourceChange(kHVP_SourceSettingsChanged);
    return played;
}

bool WSPlayer::play() {
    fInPlay = true;
    fStopRequested = false;
    bool played = false;
    if (fStreamOption != kStreamAuto) {
        played = _play();
    } else {
        fTrying = true;
        fTrialOption = kStreamAuto;
        int option = getStreamOptionLast(fProtocol);
        while (true) {
            if (option < getStreamOptionStart(fProtocol) && fProtocol != kHTTP) break;
            setStreamOption(option);
            fTrialOption = option;
            played = _play();
            if (played || fStopRequested) break;
            --option;
        }
        fStreamOption = kStreamAuto;
        fTrying = false;
    }
    fInPlay = false;
    return played;
}

bool WSPlayer::stop() {
    if (fInPlay) {
        fStopRequested = true;
        return true;
    }
    return FFPlayer::stop();
}
