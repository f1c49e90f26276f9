// An output plug-in for the host's tests, built in several forms (parts of the
// contract left out by compile definitions). Test hooks (OutTest_*) let a test
// set the answers and read what the host passed.
#include "HVPOutputSDK.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex gLock;
std::map<std::string, std::string> gValues;
std::map<std::string, int> gCounts;

void Count(const char* name) {
    std::lock_guard<std::mutex> hold(gLock);
    ++gCounts[name];
}
void Remember(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> hold(gLock);
    gValues[key] = value;
}
std::string Value(const std::string& key, const std::string& fallback = "") {
    std::lock_guard<std::mutex> hold(gLock);
    auto it = gValues.find(key);
    return it == gValues.end() ? fallback : it->second;
}
int Result(const std::string& key) {
    return std::stoi(Value(key, "1"));
}

// The two-call text protocol: the size first, then the text.
void Answer(const std::string& text, char* buffer, int32_t* size) {
    if (!size) return;
    if (!buffer) {
        *size = static_cast<int32_t>(text.size());
        return;
    }
    if (*size < static_cast<int32_t>(text.size())) return;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
}

const uint8_t kExtra[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

uint32_t Code(const std::string& text) {
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

// What the data functions received: per output and description, the count and the last record.
bool VideoData(const char* id, void* context, const HVPO_VideoOutputBuffer* b) {
    const std::string key = std::string("video:") + id + ":" + static_cast<const char*>(context);
    Count(key.c_str());
    const auto* bytes = static_cast<const uint8_t*>(b->data);
    Remember(key, std::to_string(b->pixelFormat) + "|" + std::to_string(b->width) + "x" +
                      std::to_string(b->height) + "|" + std::to_string(b->bytesPerRow) + "|" +
                      std::to_string(b->time) + "|" + std::to_string(b->timescale) + "|" +
                      std::to_string(b->size) + "|" + std::to_string(bytes[0]) + "," +
                      std::to_string(bytes[1]) + "," + std::to_string(bytes[2]) + "," +
                      std::to_string(bytes[3]));
    return true;
}
bool AudioData(const char* id, void* context, const HVPO_AudioOutputBuffer* b) {
    const std::string key = std::string("audio:") + id + ":" + static_cast<const char*>(context);
    Count(key.c_str());
    Remember(key, std::to_string(b->sampleFormat) + "|" + std::to_string(b->channels) + "|" +
                      std::to_string(b->bitsPerSample) + "|" + std::to_string(b->time) + "|" +
                      std::to_string(b->timescale) + "|" + std::to_string(b->size));
    return true;
}

} // namespace

EXPORT void OutTest_Reset() {
    std::lock_guard<std::mutex> hold(gLock);
    gValues.clear();
    gCounts.clear();
}
EXPORT void OutTest_Set(const char* key, const char* value) {
    Remember(key, value);
}
EXPORT const char* OutTest_Get(const char* key) {
    // Every answer kept to the end, so a pointer handed out stays good on any thread. No
    // thread-local copy: this library's dynamic TLS block made the leak checker's walk at exit
    // crash in the program that loads it.
    static std::set<std::string> answers;
    std::string value = Value(key);
    std::lock_guard<std::mutex> hold(gLock);
    return answers.insert(std::move(value)).first->c_str();
}
EXPORT int OutTest_Count(const char* name) {
    std::lock_guard<std::mutex> hold(gLock);
    return gCounts[name];
}

#ifdef OUT_TEST_UNBOUND
// Nothing defines it: the code does not load where every symbol is bound at once.
extern "C" void OutTest_NothingDefinesThis();
#endif

EXPORT int HVPO_InitializeLibrary() {
    Count("init");
#ifdef OUT_TEST_UNBOUND
    OutTest_NothingDefinesThis();
#endif
#ifdef OUT_TEST_INIT_FAILS
    return 0;
#else
    return 1;
#endif
}
EXPORT int HVPO_UninitializeLibrary() {
    Count("uninit");
    return 1;
}
EXPORT int HVPO_ConnectOutput(const char* id, const char* preset, const char* destination,
                              OutputSDKOutputNotification notify) {
    Count("connect");
    Remember("connect", std::string(id) + "|" + preset + "|" + destination);
    if (notify) notify(id, "connecting", 0);
    return Result("connect_result");
}
EXPORT int HVPO_DisconnectOutput(const char* id) {
    Count("disconnect");
    Remember("disconnect", id);
    return 1;
}
EXPORT void HVPO_GetOutputGroupDisplayName(const char* language, char* buffer, int32_t* size) {
    Answer(std::string("Test Outputs (") + language + ")", buffer, size);
}
EXPORT int HVPO_RequestVideoFormatsForPreset(const char* id, const char* preset,
                                             HVPO_VideoFormatCallback callback, void* context) {
    Remember("video_request", std::string(id) + "|" + preset);
    HVPO_VideoFormatDescription uyvy{};
    uyvy.formatCode = Code(Value("video_code", "uyvy"));
    uyvy.width = std::stoi(Value("width", "1920"));
    uyvy.height = std::stoi(Value("height", "1080"));
    uyvy.dataFunction = VideoData;
    uyvy.dataContext = const_cast<char*>("first");
    uyvy.timescale = 30000;
    uyvy.frameDuration = 1001;
    HVPO_VideoFormatDescription h264 = uyvy;
    h264.formatCode = 0x48323634; // 'H264', without its extra: refused
    h264.dataContext = const_cast<char*>("refused");
    HVPO_VideoFormatDescription h264WithExtra = h264;
    h264WithExtra.compressedExtra = kExtra;
    h264WithExtra.dataContext = const_cast<char*>("second");
    std::string answers;
    const bool one = Value("one_video") == "1";
    for (const HVPO_VideoFormatDescription* f : {&uyvy, &h264, &h264WithExtra})
        if (!one || f == &uyvy) answers += std::to_string(callback ? callback(f, context) : -9) + ",";
    Remember("video_answers", answers);
    return Result("video_result");
}
EXPORT int HVPO_RequestAudioFormatsForPreset(const char* id, const char* preset,
                                             HVPO_AudioFormatCallback callback, void* context) {
    Remember("audio_request", std::string(id) + "|" + preset);
    HVPO_AudioFormatDescription pcm{};
    pcm.formatCode = 0x6C70636D; // 'lpcm'
    pcm.sampleRate = std::stoi(Value("sample_rate", "48000"));
    pcm.dataFunction = AudioData;
    pcm.dataContext = const_cast<char*>("first");
    pcm.channels = 2;
    pcm.bitsPerSample = 16;
    HVPO_AudioFormatDescription aac = pcm;
    aac.formatCode = 0x4141432E; // 'AAC.' without its extra: refused
    std::string answers;
    for (const HVPO_AudioFormatDescription* f : {&pcm, &aac})
        answers += std::to_string(callback ? callback(f, context) : -9) + ",";
    Remember("audio_answers", answers);
    return Result("audio_result");
}
EXPORT void HVPO_GetValidParameterValues(const char* id, const char* second, char* buffer, int32_t* size) {
    Remember("valid_values", std::string(id) + "|" + second);
    Answer("<valid_values><parameter name=\"mode\" values=\"1080i,720p\"/></valid_values>", buffer, size);
}
EXPORT int HVPO_QueryParameterOptions(const char*, const char*, char*, int32_t*) {
    Count("options");
    return 1;
}
#ifndef OUT_TEST_NO_ERROR_MESSAGE
EXPORT void HVPO_GetErrorMessage(const char* id, const char* language, int code, char* buffer,
                                 int32_t* size) {
    const std::string text = Value("error_text", std::string("error ") + std::to_string(code) + " on " + id +
                                                     " (" + language + ")");
    Answer(text, buffer, size);
}
#endif
EXPORT int HVPO_ShowCustomDialog(const char*, int, void*, void*) {
    Count("dialog");
    return 1;
}

#ifdef OUT_TEST_DYNAMIC
EXPORT void HVO_RegisterDynamicOutputs(const char* language, HVO_CreateOutputCallback create,
                                       HVO_DeleteOutputCallback remove, void* context) {
    Count("register");
    int made = create ? create("dyn-1", "Dynamic One", "<preset/>", "<destination/>", context) : -9;
    int removed = remove ? remove("dyn-0", context) : -9;
    Remember("register", std::string(language) + "|" + std::to_string(made) + "|" + std::to_string(removed));
}
EXPORT int HVO_GetUpdatedMenu(const char* id, const char* preset, const char* destination, char* buffer,
                              int32_t* size) {
    Remember("menu_request", std::string(id) + "|" + preset + "|" + destination);
    Answer(
        "<menu><menu_item action=\"start\" checked=\"false\"><title value=\"Start\"/></menu_item><menu_sep/>"
        "<menu_item action=\"mode_720p\" checked=\"true\"><title value=\"720p\"/></menu_item></menu>",
        buffer, size);
    return Result("menu_result");
}
#ifndef OUT_TEST_NO_MENU_ACTION
EXPORT void HVO_HandleMenuItemAction(const char* id, const char* action, const char*, const char*,
                                     HVO_MenuActionCallback, void*) {
    Count("menu_action");
    Remember("menu_action", std::string(id) + "|" + action);
}
#endif
#endif
