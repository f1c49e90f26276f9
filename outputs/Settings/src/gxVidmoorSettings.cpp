#include "gxVidmoorSettings.h"

#include <cstdlib>
#include <mutex>

namespace {

const char* const kVariables[gxVidmoorSettings::kKeyCount] = {"HALVANE_VIDMOOR_API_URL",
                                                              "HALVANE_VIDMOOR_DEVELOPER_KEY",
                                                              "HALVANE_VIDMOOR_OAUTH_AUTHORIZE_URL",
                                                              "HALVANE_VIDMOOR_OAUTH_TOKEN_URL",
                                                              "HALVANE_VIDMOOR_CLIENT_ID",
                                                              "HALVANE_VIDMOOR_CLIENT_SECRET",
                                                              "HALVANE_VIDMOOR_OAUTH_SCOPE",
                                                              "HALVANE_VIDMOOR_LIVE_EVENTS_URL"};

std::mutex gLock;
std::string gValues[gxVidmoorSettings::kKeyCount];
bool gSet[gxVidmoorSettings::kKeyCount] = {};

} // namespace

const char* gxVidmoorSettings::VariableName(Key key) {
    return key >= 0 && key < kKeyCount ? kVariables[key] : "";
}

std::string gxVidmoorSettings::Get(Key key) {
    if (key < 0 || key >= kKeyCount) return {};
    std::lock_guard<std::mutex> hold(gLock);
    if (!gSet[key]) {
        const char* value = std::getenv(kVariables[key]);
        gValues[key] = value ? value : "";
        gSet[key] = true;
    }
    return gValues[key];
}

void gxVidmoorSettings::Set(Key key, const char* value) {
    if (key < 0 || key >= kKeyCount) return;
    std::lock_guard<std::mutex> hold(gLock);
    gValues[key] = value ? value : "";
    gSet[key] = true;
}

void gxVidmoorSettings::Reset() {
    std::lock_guard<std::mutex> hold(gLock);
    for (int i = 0; i < kKeyCount; ++i) {
        gSet[i] = false;
        gValues[i].clear();
    }
}
