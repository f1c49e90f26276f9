#include "QTUtils.h"

#include "moMediaIDs.h"
#include "moOutputAccessor.h"
#include "zRecord.h"
#include "zSocket.h"
#include "zXML.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

const char* const kStringForNoneCodec = "None";
const char* const kAudioRate = "rate";
const char* const kFPS = "fps";
const char* const kTargetBitRate = "cmd_target_bitrate_";

// Bit rate (kbit/s): lowest, highest and preferred sample rate.
const QTAACRateRow kAACMonoBitRates[] = {{8, 8000, 11025, 8000},     {12, 8000, 16000, 8000},
                                         {16, 8000, 24000, 12000},   {20, 8000, 24000, 16000},
                                         {24, 8000, 32000, 24000},   {28, 11025, 32000, 32000},
                                         {32, 11025, 48000, 32000},  {40, 16000, 48000, 32000},
                                         {48, 16000, 48000, 48000},  {56, 22050, 48000, 48000},
                                         {64, 22050, 48000, 48000},  {72, 32000, 48000, 48000},
                                         {80, 32000, 48000, 48000},  {96, 32000, 48000, 48000},
                                         {112, 44100, 48000, 48000}, {128, 44100, 48000, 48000},
                                         {144, 44100, 48000, 48000}, {160, 44100, 48000, 48000},
                                         {192, 44100, 48000, 48000}, {224, 44100, 48000, 48000},
                                         {256, 44100, 48000, 48000}, {0, 0, 0, 0}};
const QTAACRateRow kAACStereoBitRates[] = {{16, 8000, 11025, 8000},    {20, 8000, 11025, 8000},
                                           {24, 8000, 16000, 8000},    {28, 8000, 16000, 12000},
                                           {32, 8000, 24000, 12000},   {40, 8000, 24000, 16000},
                                           {48, 8000, 32000, 24000},   {56, 11025, 32000, 32000},
                                           {64, 11025, 48000, 32000},  {72, 16000, 48000, 32000},
                                           {80, 16000, 48000, 32000},  {96, 16000, 48000, 44100},
                                           {112, 22050, 48000, 44100}, {128, 22050, 48000, 44100},
                                           {144, 32000, 48000, 48000}, {160, 32000, 48000, 48000},
                                           {192, 32000, 48000, 48000}, {224, 44100, 48000, 48000},
                                           {256, 44100, 48000, 48000}, {288, 44100, 48000, 48000},
                                           {320, 44100, 48000, 48000}, {0, 0, 0, 0}};
// Sample rate: lowest, highest and preferred bit rate (kbit/s).
const QTAACRateRow kAACMonoSampleRates[] = {{8000, 8, 24, 16},   {11025, 8, 32, 20},   {12000, 12, 32, 20},
                                            {16000, 12, 48, 24}, {22050, 16, 64, 32},  {24000, 16, 64, 32},
                                            {32000, 24, 96, 48}, {44100, 32, 256, 64}, {0, 0, 0, 0}};
const QTAACRateRow kAACStereoSampleRates[] = {
    {8000, 16, 48, 32},   {11025, 16, 64, 40},   {12000, 24, 64, 40},
    {16000, 24, 96, 48},  {22050, 32, 128, 64},  {24000, 32, 128, 64},
    {32000, 48, 192, 96}, {44100, 64, 320, 128}, {0, 0, 0, 0}};

const QTAACRateRow* QTFindAACRow(const QTAACRateRow* table, long key) {
    for (const QTAACRateRow* row = table; row && row->key != 0; ++row)
        if (row->key == key) return row;
    return nullptr;
}

namespace {

std::atomic<bool> gStarted{false};

constexpr size_t kMaxPath = 2047;

// "…/Name.bundle" of a code file "…/Name.bundle/Contents/Linux/Name.so".
std::string bundle_of_code(const std::string& code) {
    const size_t at = code.rfind("/Contents/Linux/");
    return at == std::string::npos ? std::string() : code.substr(0, at);
}

struct FindLoaded {
    const char* bundle;
    std::string found;
};

int find_loaded(dl_phdr_info* info, size_t, void* data) {
    auto* want = static_cast<FindLoaded*>(data);
    if (!info->dlpi_name || !*info->dlpi_name) return 0;
    const std::string bundle = bundle_of_code(info->dlpi_name);
    const std::string tail = std::string("/") + want->bundle;
    if (bundle.size() >= tail.size() && bundle.compare(bundle.size() - tail.size(), tail.size(), tail) == 0) {
        want->found = bundle;
        return 1;
    }
    return 0;
}

bool is_directory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string QTUtils::OwnCodePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&QTUtils::OwnCodePath), &info) == 0 || !info.dli_fname) return "";
    char resolved[PATH_MAX];
    return realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
}

zRecord* QTUtils::LoadGUI(const char* pluginPath, const char* fileName) {
    zString path;
    GUIResourcePath(pluginPath, fileName, path);
    if (path.Length() == 0) return nullptr;
    auto* record = new zRecord;
    if (zXML::ParseFile(zXML::kAttributes, record, path.Str()) != 0) {
        delete record;
        return nullptr;
    }
    return record;
}

void QTUtils::GUIResourcePath(const char*, const char* fileName, zString& out) {
    // This bundle is the one holding this code: its own Resources folder.
    const std::string bundle = bundle_of_code(OwnCodePath());
    if (bundle.empty() || !fileName) return;
    const std::string path = bundle + "/Contents/Resources/" + fileName;
    if (path.size() > kMaxPath) return;
    out = path.c_str();
}

void QTUtils::GUIPluginPath(zString& out) {
    FindLoaded want{kWriterBundle, {}};
    dl_iterate_phdr(find_loaded, &want);
    const std::string folder = want.found.empty() ? std::string() : want.found + "/Contents/PlugIns";
    if (folder.empty() || !is_directory(folder)) {
        out = kBundleName;
        return;
    }
    out = (folder + "/" + kBundleName).c_str();
}

int QTUtils::StartMovies() {
    gStarted = true;
    return 0;
}

bool QTUtils::Started() {
    return gStarted;
}

int QTUtils::FindAudioCodec(const char*, unsigned* out) {
    if (!out) return kErrNoCodecOut;
    *out = z4CC("mp4a");
    return 0;
}

int QTUtils::FindVideoCodecForFormat(unsigned, unsigned* out) {
    if (out) *out = z4CC("avc1");
    return kErrNoVideoCodec;
}

bool QTUtils::GetFileExtension(int track, zString& out) {
    if (track != 0) return false;
    out = "mov";
    return true;
}

int QTUtils::GetEstimatedBitRate(const zRecord& settings, int* out) {
    if (!out) return kErrNullOut;
    *out = 0;
    const zRecord* video = nullptr;
    const zRecord* audio = nullptr;
    for (const zRecord* track : settings.ChildList()) {
        if (!track->AsBool(kMoEnabled, false)) continue;
        const unsigned type = unsigned(track->AsInt32(kMoType, 0));
        if (type == kMoVideo) video = track;
        if (type == kMoAudio) audio = track;
    }
    long long rate = 0;
    if (video && video->AsBool("qt_ldr_enabled", false))
        rate += (long long)video->AsInt32("qt_limitdr", 0) * 1000;
    if (audio) {
        const int kbps = audio->AsInt32(kMoTargetBitRate, kMoDefaultTargetBitRate);
        rate += (long long)(kbps == 0 ? kMoDefaultTargetBitRate : kbps) * 1000;
    }
    *out = rate > INT_MAX ? INT_MAX : rate < INT_MIN ? INT_MIN : int(rate);
    return 0;
}

void get_rtsp_url(const moOutputAccessor& destination, zString& out) {
    const char* url = destination.URL();
    const char* location = destination.LocationOnServer();
    std::string text = std::string("rtsp://") + (url ? url : "") + "/" + (location ? location : "");
    if (location && *location && text.find(".sdp") == std::string::npos) text += ".sdp";
    out = text.c_str();
}

int QTUtils::GenerateDestinationSummaryString(const moOutputAccessor& destination, zString& out) {
    switch (destination.OutputType()) {
    case moOutputAccessor::kFileRecording:
        out = destination.URL() ? destination.URL() : "";
        return 0;
    case moOutputAccessor::kNetworkStream:
        break;
    default:
        return kErrUnknownOutputType;
    }
    switch (destination.StreamingTransport()) {
    case 1:
    case 2:
        get_rtsp_url(destination, out);
        return 0;
    case 3: {
        const char* url = destination.URL();
        out = (std::string("unicast://") + (url ? url : "")).c_str();
        return 0;
    }
    case 4: {
        const char* video = destination.MulticastVideoAddress();
        const char* audio = destination.MulticastAudioAddress();
        const char* address = video && *video ? video : audio && *audio ? audio : "";
        out = (std::string("multicast://") + address).c_str();
        return 0;
    }
    case 6: {
        // Clients announce to this computer: its own address stands for the server.
        zRecord copy;
        if (destination.Record()) copy.Copy(*destination.Record(), true, false);
        moOutputAccessor local(&copy);
        zString address;
        zSocket::GetLocalIPAddress(nullptr, address);
        local.SetURL(address.Str());
        get_rtsp_url(local, out);
        return 0;
    }
    default:
        out = "Unknown transport";
        return kErrUnknownTransport;
    }
}

int QTUtils::GetAliasResolvedPath(zString& path) {
    if (path.Length() == 0) return kErrPathNotURL;
    // Links stand for aliases here: a chain of them ends at the file they name.
    struct stat info;
    if (lstat(path.Str(), &info) != 0 || !S_ISLNK(info.st_mode)) return 0;
    char resolved[PATH_MAX];
    if (!realpath(path.Str(), resolved)) return 0;
    if (std::strlen(resolved) > kMaxPath) return kErrAliasNoTarget;
    path = resolved;
    return 0;
}
