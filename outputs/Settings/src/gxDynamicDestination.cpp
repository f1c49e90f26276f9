#include "gxDynamicDestination.h"

#include "BrandingInfo.h"
#include "bSystemInfo.h"
#include "cHttpSession.h"
#include "DestinationChannel.h"
#include "ePrefs.h"
#include "gxAppFunctions.h"
#include "gxDynamicDestinationEncoderFormat.h"
#include "gxDynamicGUIInput.h"
#include "gxEncoderPresets.h"
#include "gxPrefs.h"
#include "moMediaIDs.h"
#include "zAutoCritical.h"
#include "zBuffer.h"
#include "zCritical.h"
#include "zFileStream.h"
#include "zMD5.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zThread.h"
#include "zTrace.h"
#include "zURLString.h"
#include "zXML.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <strings.h>

namespace {

constexpr int kXMLOptions = zXML::kAttributes;
constexpr const char* kResponseEnd = "</response>";
constexpr const char* kCacheKeyPrefix = "hv-destination-doc";

typedef char TextBuffer[64];

// An attribute as text (numbers are typed by the parser; they read back as
// text); def when absent.
const char* text_of(const zRecord& record, const char* name, const char* def, TextBuffer* buffer) {
    if (!record.ExistsName(name)) return def;
    return record.AsCString(name, def, buffer);
}

const char* tag_of(const zRecord& record) {
    return record.AsCString(zXML::kTagID, "");
}

bool is_element(const zRecord& record) {
    return !record.ExistsID(zXML::kTextID) && *tag_of(record);
}

int element_count(const zRecord& record) {
    int n = 0;
    for (const zRecord* child : record.ChildList())
        if (is_element(*child)) ++n;
    return n;
}

// The first direct child with the tag.
const zRecord* child_tagged(const zRecord& record, const char* tag) {
    for (const zRecord* child : record.ChildList())
        if (std::strcmp(tag_of(*child), tag) == 0) return child;
    return nullptr;
}

std::string upper(const char* text) {
    std::string out(text ? text : "");
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool is_title(const zRecord& record) {
    return strncasecmp(tag_of(record), "title", 5) == 0;
}

// The "title..." children into titles: 0, or 2 for an element without child
// elements or at the first title without a language or a text ("missing"
// counts as none). Titles before a bad one stay.
int read_titles(const zRecord& element, gxPartnerTitles& titles) {
    if (element_count(element) == 0) return 2;
    for (const zRecord* child : element.ChildList()) {
        if (!is_element(*child) || !is_title(*child)) continue;
        TextBuffer lb, tb;
        const char* language = text_of(*child, "language", "", &lb);
        const char* text = text_of(*child, "text", nullptr, &tb);
        if (!*language || !text || std::strcmp(text, "missing") == 0) return 2;
        titles[upper(language)] = text;
    }
    return 0;
}

const char* title_for(const gxPartnerTitles& titles, const zString& language, const char* fallback) {
    auto found = titles.find(language.Str());
    if (found == titles.end()) found = titles.find("EN");
    return found == titles.end() ? fallback : found->second.c_str();
}

// The cache's key text: the built-in prefix and this machine's hardware
// address, digested so that every byte of it counts.
std::string cache_key() {
    const std::string text = std::string(kCacheKeyPrefix) + bSystemInfo::GetHardwareMACAddress();
    char hex[33] = {0};
    md5_make_hash_return_hex(text.data(), unsigned(text.size()), hex);
    return hex;
}

float stored_version(gxAppFunctions* app, const char* id) {
    if (!app) return -1;
    zRecord* prefs = app->LoadPreferences();
    return prefs ? gxPrefs(prefs).GetDestinationDocVersion(id) : -1;
}

void stored_document(gxAppFunctions* app, const char* id, zString& out) {
    out = "";
    zRecord* prefs = app ? app->LoadPreferences() : nullptr;
    if (prefs) gxPrefs(prefs).GetCachedDestinationDoc(id, out, cache_key().c_str());
}

void store_document(gxAppFunctions* app, const char* id, const char* text, float version) {
    zRecord* prefs = app ? app->LoadPreferences() : nullptr;
    if (!prefs) return;
    zString document(text);
    gxPrefs(prefs).SetCachedDestinationDoc(id, document, version, cache_key().c_str());
    app->SavePreferences();
}

struct HttpAnswer {
    std::string body;
    zString contentType;
};

// A GET with the time-out; false when it did not start or the status was not 2xx.
bool http_get(const char* url, HttpAnswer& answer) {
    std::unique_ptr<cHttpSession> http(cHttpSession::Factory());
    if (!http || !url) return false;
    http->Configure(cHttpSession::kGet, url, double(gxDynamicDestination::kTimeoutSeconds));
    zBuffer response;
    if (http->Request_Begin(&response, nullptr, nullptr, 0) != 0) {
        http->Request_End();
        return false;
    }
    http->Request_BlockUntilComplete();
    if (http->Response_StatusCode(nullptr) != 0) {
        http->Request_End();
        return false;
    }
    unsigned length = 0;
    if (http->Response_ContentLength(&length) != 0 || length == 0) length = http->Request_ContentBytesRead();
    if (length == 0) length = response.GetSize();
    if (length > response.GetSize()) length = response.GetSize();
    if (!response.GetData()) length = 0;
    answer.body.assign(reinterpret_cast<const char*>(response.GetData()), length);
    if (http->Response_ContentType(answer.contentType) != 0) answer.contentType = "";
    http->Request_End();
    return true;
}

bool parse(const std::string& text, zRecord& out) {
    out.MakeEmpty();
    return !text.empty() && zXML::ParseBuffer(kXMLOptions, &out, text.data(), int(text.size())) == 0;
}

void append_encoded(std::string& url, const char* text) {
    zString encoded;
    url += zURLString::Encode(encoded, text ? text : "");
}

} // namespace

// --- the pieces of a partner document

int DestinationChannel::Read(const zRecord& record, unsigned) {
    read_titles(record, fTitles); // a channel without titles is still a channel
    TextBuffer b;
    const char* stream = text_of(record, "stream", nullptr, &b);
    if (!stream) return 2;
    fStream = stream;
    const char* rtmp = text_of(record, "rtmp", nullptr, &b);
    if (!rtmp) return 2;
    fRTMP = rtmp;
    fUser = text_of(record, "username", "", &b);
    fPassword = text_of(record, "password", "", &b);
    const char* type = text_of(record, "type", "", &b);
    fAuthType = std::strcmp(type, "adobe") == 0       ? kAuthAdobe
                : std::strcmp(type, "limelight") == 0 ? kAuthLimelight
                                                      : kAuthNone;
    fUserAgent = text_of(record, "user_agent", "", &b);
    return 0;
}

const char* DestinationChannel::GetTitle() const {
    return title_for(fTitles, fLanguage, "Destination Channel Missing Title");
}

int BrandingInfo::Read(const zRecord& record, unsigned) {
    if (read_titles(record, fTitles) != 0) return 2;
    TextBuffer b;
    const char* location = text_of(record, "location", nullptr, &b);
    if (!location) return 2;
    fLocation = std::strcmp(location, "destination") == 0 ? kLocationDestination : kLocationMain;
    const char* click = text_of(record, "click", nullptr, &b);
    if (!click) return 2;
    fClickURL = click;
    const char* image = text_of(record, "image", nullptr, &b);
    if (!image) return 2;
    fImageURL = image;
    return 0;
}

const char* BrandingInfo::GetTitle() const {
    return title_for(fTitles, fLanguage, "Destination Channel Missing Title");
}

int gxDynamicGUIInput::Read(const zRecord& record, unsigned) {
    if (read_titles(record, fTitles) != 0) return 2;
    TextBuffer b;
    const char* name = text_of(record, "name", nullptr, &b);
    if (!name) return 2;
    fName = name;
    fDefault = text_of(record, "default_value", "", &b);
    fValue = fDefault;
    fNumeric = record.AsBool("numeric", false);
    fTextLimit = record.AsInt32("text_limit", 0);
    fRequired = record.AsBool("required", false);
    fWidth = record.AsInt32("width", 0);
    return 0;
}

const char* gxDynamicGUIInput::GetTitle() const {
    return title_for(fTitles, fLanguage, "gxDynamicGUIInput Missing Title");
}

int gxDynamicDestinationEncoderFormatVideo::Write(zRecord& record, bool append) {
    if (int result = bEncoderFormatVideoFlash::Write(record, append)) return result;
    const unsigned profile = fProfileName == "baseline" ? z4CC("base")
                             : fProfileName == "high"   ? z4CC("high")
                                                        : z4CC("main");
    record.Set4CCCC(kMoProfile, profile);
    return 0;
}

gxDynamicDestinationEncoderFormat::gxDynamicDestinationEncoderFormat(const char* language)
    : fLanguage(language) {
    // The base's constructor made the plain tracks.
    InitTrack();
}

void gxDynamicDestinationEncoderFormat::InitTrack() {
    delete fVideo;
    delete fAudio;
    fVideo = new gxDynamicDestinationEncoderFormatVideo;
    fAudio = new gxDynamicDestinationEncoderFormatAudio;
}

const char* gxDynamicDestinationEncoderFormat::GetTitle() const {
    return title_for(fTitles, fLanguage, "");
}

int gxDynamicDestinationEncoderFormat::ReadFormat(const zRecord& record) {
    read_titles(record, fTitles);
    TextBuffer b;
    fName = text_of(record, "name", "", &b);
    const zRecord* video = child_tagged(record, "video");
    const zRecord* audio = child_tagged(record, "audio");
    if (!video || !audio) return 5;
    auto* v = static_cast<gxDynamicDestinationEncoderFormatVideo*>(fVideo);
    auto* a = static_cast<gxDynamicDestinationEncoderFormatAudio*>(fAudio);

    const char* type = text_of(*video, "type", nullptr, &b);
    if (!type || strcasecmp(type, "FLASH") != 0) return 5;
    const char* encoder = text_of(*video, "encoder", nullptr, &b);
    if (!encoder) return 5;
    v->SetCodecName(encoder);
    const char* profile = text_of(*video, "profile", nullptr, &b);
    if (!profile) return 2;
    v->SetProfileName(profile);
    const int width = video->AsInt32("width", -1);
    const int height = video->AsInt32("height", -1);
    const float fps = video->AsFloat("fps", -1);
    const int bitrate = video->AsInt32("bitrate", -1);
    const int keyframe = video->AsInt32("keyframe", -1);
    if (width == -1 || height == -1 || fps == -1 || bitrate == -1 || keyframe == -1) return 5;
    v->SetSize(unsigned(width), unsigned(height));
    v->SetFrameRate(fps);
    v->SetBitRate(bitrate);
    v->SetKeyFrameRate(keyframe);
    const int preset = video->AsInt32("x264_preset", 0);
    if (preset >= 1 && preset <= 9) v->SetCodecQuality(kX264Presets[preset]);
    if (const char* quality = text_of(*video, "codec_quality", nullptr, &b)) v->SetCodecQuality(quality);
    v->SetEncoderCommandLine(text_of(*video, "x264_commandline", "", &b));
    v->SetAbsoluteTimeStamps(video->AsBool("absolute_time_stamps", false));
    v->SetKeyFramesAligned(video->AsBool("key_frame_aligned", false));
    v->SetStrictCBR(video->AsBool("strict_cbr", false));

    const char* audioEncoder = text_of(*audio, "encoder", nullptr, &b);
    if (!audioEncoder) return 5;
    a->SetCodecName(audioEncoder);
    const int audioRate = audio->AsInt32("bitrate", -1);
    const int sampleRate = audio->AsInt32("samplerate", -1);
    const int channels = audio->AsInt32("channels", -1);
    if (audioRate == -1 || sampleRate == -1 || channels == -1) return 5;
    a->SetBitRate(audioRate);
    a->SetSampleRate(sampleRate);
    a->SetChannels(channels);
    return 0;
}

// --- the partner destination

gxDynamicDestination::gxDynamicDestination(const char* language, const char* identifier, gxAppFunctions* app,
                                           float version)
    : fVersion(version), fApp(app), fID(identifier ? identifier : ""), fLanguage(upper(language).c_str()),
      fChannelLock(zCritical::Factory(0)) {}

gxDynamicDestination::~gxDynamicDestination() {
    clear_lists();
    delete fChannelLock;
}

void gxDynamicDestination::clear_channels() {
    zAutoCritical lock(fChannelLock);
    for (DestinationChannel* channel : fChannels)
        delete channel;
    fChannels.clear();
}

void gxDynamicDestination::clear_lists() {
    clear_channels();
    for (gxEncoderFormatPreset* preset : fPresets)
        delete preset;
    fPresets.clear();
    for (BrandingInfo* entry : fBranding)
        delete entry;
    fBranding.clear();
    for (gxDynamicGUIInput* input : fInputs)
        delete input;
    fInputs.clear();
}

int gxDynamicDestination::MakeHttpRequest(const char* url, zRecord& out) {
    HttpAnswer answer;
    if (!http_get(url, answer)) {
        fError = "Http Request Error";
        return kErrHttp;
    }
    zRecord parsed;
    std::string text = answer.body;
    if (!parse(text, parsed)) {
        const size_t end = text.rfind(kResponseEnd);
        if (end != std::string::npos) text.erase(end);
        text += kResponseEnd;
        if (!parse(text, parsed)) {
            fError += answer.body.c_str();
            return kErrMalformed;
        }
    }
    out.MakeEmpty();
    out.Copy(parsed, true, false);
    fFetchedText = text.c_str();
    return 0;
}

int gxDynamicDestination::take_cached(bool* read) {
    if (read) *read = false;
    zString text;
    stored_document(fApp, fID.Str(), text);
    if (text.Length() == 0) return kNoCache;
    zRecord document;
    const int parsed = zXML::ParseBuffer(kXMLOptions, &document, text.Str(), int(text.Length()));
    if (parsed != 0) return parsed;
    if (read) *read = true;
    return Read(document);
}

int gxDynamicDestination::RequestPartnerProtocolDoc(const char* url) {
    if (stored_version(fApp, fID.Str()) >= fVersion) return take_cached(nullptr);
    fDocumentURL = url ? url : "";
    zRecord document;
    const int fetched = MakeHttpRequest(fDocumentURL.Str(), document);
    if (fetched == 0) {
        fDocumentText = fFetchedText;
        return Read(document);
    }
    bool read = false;
    const int cached = take_cached(&read);
    return read ? kUsedCache : cached;
}

void gxDynamicDestination::read_gui(const zRecord& gui) {
    TextBuffer b;
    fShowChannels = strcasecmp(text_of(gui, "show_channels", "true", &b), "true") == 0;
    fPasswordRequired = gui.AsBool("require_password", true);
    fUsernameRequired = fPasswordRequired;
    for (const zRecord* child : gui.ChildList()) {
        if (!is_element(*child)) continue;
        if (strcasecmp(text_of(*child, "name", "", &b), "username") == 0) {
            // The user name is asked for by the window itself: its title and whether it is needed.
            gxPartnerTitles titles;
            read_titles(*child, titles);
            fUserTitle = title_for(titles, fLanguage, fUserTitle.Str());
            fUsernameRequired = child->AsBool("required", false);
            continue;
        }
        auto* input = new gxDynamicGUIInput(fLanguage.Str());
        if (input->Read(*child) != 0) {
            fError = "GUI Input Tag Malformed";
            delete input;
            continue;
        }
        fInputs.push_back(input);
    }
}

int gxDynamicDestination::read_formats(const zRecord& formats) {
    TextBuffer b;
    const char* allow = text_of(formats, "allow_user_defined", "true", &b);
    fRestrictFormats = strncasecmp(allow, "false", 5) == 0;
    for (const zRecord* child : formats.ChildList()) {
        if (!is_element(*child)) continue;
        auto* format = new gxDynamicDestinationEncoderFormat(fLanguage.Str());
        if (format->ReadFormat(*child) != 0) {
            fError = "Format Tag Malformed";
            delete format;
            continue;
        }
        std::string name = std::string(GetName()) + ": " + format->GetTitle();
        auto* preset = new gxEncoderFormatPreset(format);
        preset->SetName(name.c_str());
        preset->SetGroupName(GetName());
        fPresets.push_back(preset);
    }
    return 0;
}

int gxDynamicDestination::Read(const zRecord& record, unsigned) {
    clear_lists();
    const zRecord* service = child_tagged(record, "channel_discovery_service");
    const zRecord* branding = child_tagged(record, "branding");
    fContainsDocument = service && branding;
    if (!fContainsDocument) {
        fError = "XML Missing channel_discovery_service and branding Tags";
        return kErrMissingTags;
    }
    TextBuffer b;
    fDiscoveryURL = text_of(*service, "url", "", &b);
    if (fDiscoveryURL.Length() == 0) {
        fError = "XML Missing url attribute";
        return kErrNoURL;
    }
    for (const zRecord* child : branding->ChildList()) {
        if (!is_element(*child)) continue;
        auto* entry = new BrandingInfo(fLanguage.Str());
        if (entry->Read(*child) != 0) {
            delete entry;
            fError = "Branding Tag Malformed";
            return kErrBranding;
        }
        fBranding.push_back(entry);
    }
    const zRecord* formats = child_tagged(record, "formats");
    if (formats && element_count(*formats) > 0) read_formats(*formats);
    const zRecord* gui = child_tagged(record, "gui");
    if (gui && element_count(*gui) > 0) read_gui(*gui);
    return 0;
}

std::string gxDynamicDestination::BrandingImagePath(const char* folder, const char* identifier,
                                                    int location) {
    std::string id(identifier ? identifier : "");
    for (char& c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
    std::string path(folder ? folder : "");
    if (!path.empty() && path.back() != '/') path += '/';
    return path + "net_orvelle_halvane_partner_" + id + "_brandingimage" +
           (location == BrandingInfo::kLocationDestination ? "_destination" : "_main") + ".png";
}

std::string gxDynamicDestination::pictures_folder() const {
    const char* name =
        fApp ? fApp->ApplicationInfo()->AsCString("prefs", "net.orvelle.halvane.xml") : nullptr;
    zString path;
    if (!name || ePrefs::FileLocation(0, name, path) != 0) return "";
    std::string folder(path.Str());
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? "" : folder.substr(0, slash);
}

int gxDynamicDestination::fetch_picture(BrandingInfo& entry, float storedVersion, const std::string& folder) {
    const std::string path = BrandingImagePath(folder.c_str(), fID.Str(), entry.Location());
    if (storedVersion >= fVersion && zFileStream::Exists(path.c_str())) {
        entry.SetImagePath(path.c_str());
        return 0;
    }
    HttpAnswer answer;
    if (!http_get(entry.GetImageUrl(), answer)) {
        fError = "Http Request Error";
        return kErrHttp;
    }
    if (!answer.contentType.StartsWith("image/png")) {
        fError = "Request Branding: Content-Type is not an image";
        zTrace::Default()->TraceNote(
            "gxDynamicDestination::RequestBrandingResources> Content-Type is not an image url=%s\n",
            entry.GetImageUrl());
        return kErrHttp;
    }
    // Without the preferences folder the picture would land wherever the program runs.
    if (folder.empty()) {
        fError = "Request Branding: Open Failed.";
        zTrace::Default()->TraceNote("gxDynamicDestination::RequestBrandingResources> Open failed path=%s\n",
                                     path.c_str());
        entry.SetImagePath("No Path");
        return kErrBranding;
    }
    if (zFileStream::Exists(path.c_str()) && zFileStream::RemoveFile(path.c_str()) != 0) {
        fError = "Request Branding: Remove old file failed.";
        zTrace::Default()->TraceNote(
            "gxDynamicDestination::RequestBrandingResources> RemoveFile failed path=%s\n", path.c_str());
        entry.SetImagePath(path.c_str());
        return kErrBranding;
    }
    zFileStream file(path.c_str(), 2);
    if (file.Open() != 0) {
        fError = "Request Branding: Open Failed.";
        zTrace::Default()->TraceNote("gxDynamicDestination::RequestBrandingResources> Open failed path=%s\n",
                                     path.c_str());
        entry.SetImagePath("No Path");
        return kErrBranding;
    }
    const bool written =
        answer.body.empty() || file.Write(answer.body.data(), unsigned(answer.body.size())) == 0;
    if (file.Close() != 0 || !written) {
        fError = "Request Branding: Write failed";
        zTrace::Default()->TraceNote("gxDynamicDestination::RequestBrandingResources> Write failed path=%s\n",
                                     path.c_str());
        entry.SetImagePath("No Path");
        return kErrBranding;
    }
    entry.SetImagePath(path.c_str());
    return 0;
}

int gxDynamicDestination::RequestBrandingResources() {
    const float storedVersion = stored_version(fApp, fID.Str());
    const std::string folder = pictures_folder();
    int result = 0;
    for (BrandingInfo* entry : fBranding)
        if (int status = fetch_picture(*entry, storedVersion, folder)) result = status;
    return result;
}

void gxDynamicDestination::UpdateCache() {
    if (stored_version(fApp, fID.Str()) < fVersion && fDocumentText.Length() > 0)
        store_document(fApp, fID.Str(), fDocumentText.Str(), fVersion);
}

int gxDynamicDestination::RequestUserData() {
    clear_channels();
    std::string url(fDiscoveryURL.Str());
    if (url.find('?') == std::string::npos) url += '?';
    url += "username=";
    append_encoded(url, fDiscoveryUser.Str());
    url += "&password=";
    append_encoded(url, fDiscoveryPassword.Str());
    for (const gxDynamicGUIInput* input : fInputs) {
        url += '&';
        append_encoded(url, input->GetName());
        url += '=';
        append_encoded(url, input->GetValue());
    }
    zRecord answer;
    if (int fetched = MakeHttpRequest(url.c_str(), answer)) return fetched;
    if (std::strcmp(tag_of(answer), "response") != 0) return kErrMalformed;
    const zRecord* error = child_tagged(answer, "error");
    TextBuffer b;
    if (error && std::strcmp(text_of(*error, "code", "", &b), "0") != 0) {
        // The error's text in our language (by its first two letters), else its first text.
        const char* text = "";
        const zRecord* first = nullptr;
        for (const zRecord* child : error->ChildList()) {
            if (!is_element(*child)) continue;
            if (!first) first = child;
            TextBuffer lb;
            if (is_title(*child) &&
                strncasecmp(text_of(*child, "language", "", &lb), fLanguage.Str(), 2) == 0 &&
                fLanguage.Length() >= 2) {
                first = child;
                break;
            }
        }
        if (first) text = text_of(*first, "text", "missing", &b);
        fError = text;
        return kErrService;
    }
    for (const zRecord* child : answer.ChildList()) {
        if (!is_element(*child) || child == error) continue;
        if (std::strcmp(text_of(*child, "code", "", &b), "0") == 0) continue;
        auto* channel = new DestinationChannel(fLanguage.Str());
        if (int status = channel->Read(*child)) {
            delete channel;
            return status;
        }
        zAutoCritical lock(fChannelLock);
        fChannels.push_back(channel);
    }
    return 0;
}

const char* gxDynamicDestination::GetName() const {
    const BrandingInfo* own = GetBrandingInfo(BrandingInfo::kLocationDestination);
    return own ? own->GetTitle() : "";
}

BrandingInfo* gxDynamicDestination::GetBrandingInfo(int location) const {
    for (BrandingInfo* entry : fBranding)
        if (entry->Location() == location) return entry;
    return nullptr;
}

int gxDynamicDestination::ChannelCount() const {
    zAutoCritical lock(fChannelLock);
    return int(fChannels.size());
}

DestinationChannel* gxDynamicDestination::GetChannel(int index) const {
    zAutoCritical lock(fChannelLock);
    return index >= 0 && index < int(fChannels.size()) ? fChannels[size_t(index)] : nullptr;
}

gxEncoderFormatPreset* gxDynamicDestination::GetEncodingFormat(int index) const {
    return index >= 0 && index < int(fPresets.size()) ? fPresets[size_t(index)] : nullptr;
}

void gxDynamicDestination::GetFormatList(std::vector<gxEncoderFormatPreset*>& out) const {
    out.insert(out.end(), fPresets.begin(), fPresets.end());
}

gxDynamicGUIInput* gxDynamicDestination::GetGUIInput(int index) const {
    return index >= 0 && index < int(fInputs.size()) ? fInputs[size_t(index)] : nullptr;
}

void gxDynamicDestination::ResetUserData() {
    fDiscoveryUser = "";
    fDiscoveryPassword = "";
    for (gxDynamicGUIInput* input : fInputs)
        input->SetValue(input->GetDefaultValue());
    clear_channels();
}
