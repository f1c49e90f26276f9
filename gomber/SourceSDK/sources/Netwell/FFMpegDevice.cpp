#include "FFMpegDevice.h"

#include "FFPlayer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

void FFMpegDevice::FFHalvaneLog::receiveLog(const char* text, int level) {
    const int host = hostLevel(level);
    if (!fCallback || host < 0) return;
    fCallback(fContext, host, "%s", text ? text : "");
}

FFMpegDevice::FFHalvaneLog::~FFHalvaneLog() {
    FFLog::unregisterObserver(this);
    fCallback = nullptr;
}

int FFMpegDevice::FFHalvaneLog::hostLevel(int engineLevel) {
    switch (engineLevel) {
    case 0: return -1;
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    case 6:
    case 7: return 5;
    default: return 2;
    }
}

FFMpegDevice::~FFMpegDevice() {
    removeAllSource();
    unregisterLogCallback();
}

int FFMpegDevice::addSource(FFPlayer* player, const std::string& id) {
    auto it = fSources.find(id);
    if (it != fSources.end()) {
        FFPlayer* old = it->second;
        if (old->isPlaying()) old->stop();
        fOrder.erase(std::remove(fOrder.begin(), fOrder.end(), old), fOrder.end());
        fSources.erase(it);
        if (old != player) delete old;
    }
    fSources[id] = player;
    fOrder.push_back(player);
    return 1;
}

int FFMpegDevice::appendSource(FFPlayer* player, std::string& id) {
    id = getNewSourceID();
    return addSource(player, id);
}

std::string FFMpegDevice::getNewSourceID() {
    return sourceID(static_cast<int>(fCounter++));
}

std::string FFMpegDevice::sourceID(int index) {
    char text[64];
    std::snprintf(text, sizeof(text), "FFMpeg Source(%d)", index);
    return text;
}

FFPlayer* FFMpegDevice::getSource(const std::string& id) const {
    auto it = fSources.find(id);
    return it == fSources.end() ? nullptr : it->second;
}

FFPlayer* FFMpegDevice::getSource(int index) const {
    return index >= 0 && index < static_cast<int>(fOrder.size()) ? fOrder[static_cast<size_t>(index)] : nullptr;
}

int FFMpegDevice::getSourceIndex(const std::string& id) const {
    FFPlayer* player = getSource(id);
    if (!player) return -1;
    return static_cast<int>(std::find(fOrder.begin(), fOrder.end(), player) - fOrder.begin());
}

int FFMpegDevice::removeSource(const std::string& id) {
    auto it = fSources.find(id);
    if (it == fSources.end()) return 4;
    FFPlayer* player = it->second;
    if (player->isOpen() || player->isPlaying()) player->stop();
    fSources.erase(it);
    fOrder.erase(std::remove(fOrder.begin(), fOrder.end(), player), fOrder.end());
    delete player;
    return 1;
}

FFPlayer* FFMpegDevice::takeSource(const std::string& id) {
    auto it = fSources.find(id);
    if (it == fSources.end()) return nullptr;
    FFPlayer* player = it->second;
    fSources.erase(it);
    fOrder.erase(std::remove(fOrder.begin(), fOrder.end(), player), fOrder.end());
    return player;
}

int FFMpegDevice::removeAllSource() {
    for (auto& [id, player] : fSources) {
        if (player->isOpen() || player->isPlaying()) player->stop();
        delete player;
    }
    fSources.clear();
    fOrder.clear();
    return 1;
}

void FFMpegDevice::setDeviceConnected(bool connected) {
    fConnected = connected;
    if (connected) return;
    for (FFPlayer* player : fOrder)
        if (player->isOpen() && player->isPlaying()) player->stop();
}

void FFMpegDevice::registerDeviceStateChange(HVP_DeviceStateChangedCallback callback, void* context) {
    std::lock_guard<std::mutex> hold(fCallbackLock);
    fStateCallback = callback;
    fStateContext = context;
}

bool FFMpegDevice::notifyDeviceStateChange(int state) {
    std::lock_guard<std::mutex> hold(fCallbackLock);
    if (!fStateCallback || !fStateContext) return false;
    fStateCallback(fStateContext, state);
    return true;
}

void FFMpegDevice::registerLogCallback(HVP_LogCallback callback, void* context) {
    if (!callback) return;
    unregisterLogCallback();
    fLog = new FFHalvaneLog(callback, context);
    if (!FFLog::registerObserver(fLog)) {
        delete fLog;
        fLog = nullptr;
    }
}

void FFMpegDevice::unregisterLogCallback() {
    if (!fLog) return;
    FFLog::unregisterObserver(fLog);
    delete fLog;
    fLog = nullptr;
}

bool FFMpegDevice::isRegistered() const {
    return fLog && FFLog::isRegistered(fLog);
}

int FFMpegDevice::parseConfigurations(const char* settings, int,
                                       std::vector<std::pair<std::string, std::string>>& pairs) {
    if (!settings) {
        fflog_w("Settings is NULL\n");
        return 6;
    }
    static const char kParameter[] = "<parameter name=\"";
    static const char kValue[] = "value=\"";
    std::vector<std::pair<std::string, std::string>> found;
    const char* at = settings;
    while (true) {
        const char* start = std::strstr(at, kParameter);
        if (!start) break;
        const char* name = start + std::strlen(kParameter);
        const char* nameEnd = std::strchr(name, '"');
        if (!nameEnd) return 7;
        const char* valueStart = std::strstr(nameEnd + 1, kValue);
        if (!valueStart) return 8;
        const char* value = valueStart + std::strlen(kValue);
        const char* valueEnd = std::strchr(value, '"');
        if (!valueEnd) return 9;
        found.emplace_back(std::string(name, nameEnd), std::string(value, valueEnd));
        at = valueEnd + 1;
    }
    if (found.empty()) return 3;
    pairs.insert(pairs.end(), found.begin(), found.end());
    return 1;
}

int FFMpegDevice::configureSource(const char* settings, int length, const std::string& id) {
    std::vector<std::pair<std::string, std::string>> pairs;
    const int parsed = parseConfigurations(settings, length, pairs);
    if (parsed != 1) return parsed;
    FFPlayer* player = getSource(id);
    if (!player) {
        fflog_w("Invalid Source ID %s\n", id.c_str());
        return 4;
    }
    for (const auto& [name, value] : pairs) {
        if (name != "Source URL") {
            fflog_w("Invalid Configuration Parameter %s\n", name.c_str());
            return 5;
        }
        player->FFPlayer::initializeSource(value.c_str(), nullptr);
    }
    return 1;
}

const char* FFMpegDevice::getErrorString(int code, FFPlayer*) {
    static const char* const kKeys[] = {
        "netwell_success",          "netwell_unknown_err",         "netwell_no_config_param",
        "netwell_bad_source_id",    "netwell_bad_param_name",      "netwell_bad_config_settings",
        "netwell_malformed_param_name", "netwell_no_value_for_param", "netwell_malformed_value",
        "netwell_play_failed",      "netwell_connect_failed",      "netwell_unsup_codec",
        "netwell_bad_packet",       "netwell_seek_failed",         "netwell_bad_codec_opt",
        "netwell_bad_stream_opt",   "netwell_source_create_failed", "netwell_device_not_conn",
    };
    if (code >= 1 && code <= 18) return kKeys[code - 1];
    return "netwell_unknown_err";
}
