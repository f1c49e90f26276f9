#pragma once

// The settings record of one network-camera source: parameter names to text values, read from and
// written to the settings XML of the host ("settings" with one "parameter" per entry).

#include <map>
#include <string>

class WSSettings {
public:
#define WS_SETTING_TEXT(has, get, key)                                                                              \
    bool has() const { return present(key); }                                                                      \
    std::string get() const { return text(key); }                                                                   \
    void get(const std::string& value) { fValues[key] = value; }
#define WS_SETTING_INT(has, get, key)                                                                               \
    bool has() const { return integer(key, nullptr); }                                                              \
    int get() const {                                                                                               \
        int value = 0;                                                                                              \
        integer(key, &value);                                                                                       \
        return value;                                                                                               \
    }                                                                                                               \
    void get(int value) { fValues[key] = std::to_string(value); }
#define WS_SETTING_BOOL(has, get, key)                                                                              \
    bool has() const { return present(key); }                                                                      \
    bool get() const { return text(key) == "true"; }                                                                \
    void get(bool value) { fValues[key] = value ? "true" : "false"; }

    WS_SETTING_INT(hasProfile, profile, "ONVIF Profile")
    WS_SETTING_INT(hasProtocolSet, protocol, "Protocol")
    WS_SETTING_INT(hasStreamOptions, streamOptions, "Stream Options")
    WS_SETTING_INT(hasFormatOptions, formatOptions, "Format Options")
    WS_SETTING_BOOL(hasDisableTimeStamps, disableTimeStamps, "DisableTimestamps")
    WS_SETTING_BOOL(hasLiveStream, liveStream, "LiveStream")
    WS_SETTING_TEXT(hasDiscoveryTitle, discoveryTitle, "DiscoveryMethod")
    WS_SETTING_TEXT(hasUsername, username, "Username")
    WS_SETTING_TEXT(hasURI, uri, "URI")
    WS_SETTING_TEXT(hasVideoAttributes, videoAttributes, "VideoAttributes")
    WS_SETTING_TEXT(hasAudioAttributes, audioAttributes, "AudioAttributes")
    WS_SETTING_TEXT(hasDataRateAttributes, dataRateAttributes, "DataRateAttributes")
    WS_SETTING_TEXT(hasVideoDataRateAttributes, videoDataRateAttributes, "VideoDataRateAttributes")
    WS_SETTING_TEXT(hasAudioDataRateAttributes, audioDataRateAttributes, "AudioDataRateAttributes")
    WS_SETTING_TEXT(hasServiceURL, serviceURL, "ServiceURL")
    WS_SETTING_BOOL(hasStreamPlaying, streamPlaying, "StreamPlaying")
#undef WS_SETTING_TEXT
#undef WS_SETTING_INT
#undef WS_SETTING_BOOL

    // True when at least one parameter was read.
    bool deserialize(const char* text, int length);
    // Two-call writer: copies when the buffer holds the text and its NUL; length becomes the text's
    // size plus 1.
    void serialize(char* buffer, int& length) const;

    const std::map<std::string, std::string>& values() const { return fValues; }
    // Stores a text as it stands under a name.
    void setValue(const std::string& name, const std::string& value) { fValues[name] = value; }

private:
    bool present(const char* key) const { return fValues.count(key) > 0; }
    std::string text(const char* key) const;
    // A value that is not a whole decimal number counts as absent.
    bool integer(const char* key, int* out) const;

    std::map<std::string, std::string> fValues;
};
