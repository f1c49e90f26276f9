#include "moOutputAccessor.h"

#include <cstring>

#include "zString.h"
#include "zStringID.h"
#include "zURLString.h"

namespace {

constexpr int kDefaultRTSPPort = 554;

const char* text_of(const zRecord* record, unsigned int id) {
    return record ? record->AsCString(id, nullptr) : nullptr;
}

const char* text_of(const zRecord* record, const char* name) {
    return record ? record->AsCString(name, nullptr) : nullptr;
}

// A URL without a scheme ("host:port/path") parses once "ftp://" stands in front.
zString with_ftp_scheme(const char* url) {
    zString prefixed("ftp://");
    prefixed += url;
    return prefixed;
}

} // namespace

// ---------------------------------------------------------------------------
// moRecordView

void moRecordView::CopyFrom(const zRecord* source) {
    if (fRecord && source && fRecord != source) fRecord->Copy(*source, true, true);
}

void moRecordView::Print() const {
    // The record's print does nothing; the password never reaches a log.
    if (fRecord) fRecord->Print(0, 0);
}

// ---------------------------------------------------------------------------
// moOutputAccessor

moOutputAccessor& moOutputAccessor::operator=(const zRecord& record) {
    CopyFrom(&record);
    return *this;
}

moOutputAccessor& moOutputAccessor::operator=(const moOutputAccessor& other) {
    CopyFrom(other.fRecord);
    return *this;
}

mo_output moOutputAccessor::OutputType() const {
    return fRecord ? fRecord->AsInt32(kOutputType, 0) : kFileRecording;
}

void moOutputAccessor::SetOutputType(mo_output type) {
    if (fRecord) fRecord->SetInt32(kOutputType, type);
}

bool moOutputAccessor::OutputEnabled() const {
    return fRecord ? fRecord->AsBool(kOutputEnabled, false) : false;
}

void moOutputAccessor::SetOutputEnabled(bool enabled) {
    if (!fRecord) return;
    // Tagged so the record is written as an element "output".
    fRecord->SetCString(zRecord::kXMLTagID, "output");
    fRecord->SetBool(kOutputEnabled, enabled);
}

const char* moOutputAccessor::URL() const {
    return text_of(fRecord, kURL);
}

void moOutputAccessor::SetURL(const char* url) {
    if (fRecord) fRecord->SetCString(kURL, url);
}

const char* moOutputAccessor::LocationOnServer() const {
    return text_of(fRecord, kLocation);
}

void moOutputAccessor::SetLocationOnServer(const char* location) {
    if (fRecord) fRecord->SetCString(kLocation, location);
}

const char* moOutputAccessor::Username() const {
    return text_of(fRecord, kUsername);
}

void moOutputAccessor::SetUsername(const char* name) {
    if (fRecord) fRecord->SetCString(kUsername, name);
}

const char* moOutputAccessor::Password() const {
    return text_of(fRecord, kPassword);
}

void moOutputAccessor::SetPassword(const char* password) {
    if (fRecord) fRecord->SetCString(kPassword, password);
}

int moOutputAccessor::MilliTimeout() const {
    return fRecord ? fRecord->AsInt32(kNetTimeout, 0) : 0;
}

void moOutputAccessor::SetMilliTimeout(int ms) {
    if (fRecord) fRecord->SetInt32(kNetTimeout, ms);
}

mo_transport moOutputAccessor::StreamingTransport() const {
    return fRecord ? fRecord->AsInt32(kTransport, 0) : 2;
}

void moOutputAccessor::SetStreamingTransport(mo_transport transport) {
    if (fRecord) fRecord->SetInt32(kTransport, transport);
}

const char* moOutputAccessor::OutputBranding() const {
    return text_of(fRecord, kBranding);
}

void moOutputAccessor::SetOutputBranding(const char* branding) {
    if (fRecord) fRecord->SetCString(kBranding, branding);
}

int moOutputAccessor::StreamingAction() const {
    return fRecord ? fRecord->AsInt32(kStreamingAction, 0) : 0;
}

void moOutputAccessor::SetStreamingAction(int action) {
    if (fRecord) fRecord->SetInt32(kStreamingAction, action);
}

int moOutputAccessor::VideoDataPort() const {
    return fRecord ? fRecord->AsInt32(kVideoDataPort, DefaultVideoDataPort()) : DefaultVideoDataPort();
}

void moOutputAccessor::SetVideoDataPort(int port) {
    if (fRecord) fRecord->SetInt32(kVideoDataPort, port);
}

int moOutputAccessor::AudioDataPort() const {
    return fRecord ? fRecord->AsInt32(kAudioDataPort, DefaultAudioDataPort()) : DefaultAudioDataPort();
}

void moOutputAccessor::SetAudioDataPort(int port) {
    if (fRecord) fRecord->SetInt32(kAudioDataPort, port);
}

const char* moOutputAccessor::MulticastVideoAddress() const {
    return text_of(fRecord, kMulticastVideoAddress);
}

void moOutputAccessor::SetMulticastVideoAddress(const char* address) {
    if (fRecord) fRecord->SetCString(kMulticastVideoAddress, address);
}

const char* moOutputAccessor::MulticastAudioAddress() const {
    return text_of(fRecord, kMulticastAudioAddress);
}

void moOutputAccessor::SetMulticastAudioAddress(const char* address) {
    if (fRecord) fRecord->SetCString(kMulticastAudioAddress, address);
}

int moOutputAccessor::MulticastTTL() const {
    return fRecord ? fRecord->AsInt32(kMulticastTTL, DefaultMulticastTTL()) : DefaultMulticastTTL();
}

void moOutputAccessor::SetMulticastTTL(int ttl) {
    if (fRecord) fRecord->SetInt32(kMulticastTTL, ttl);
}

const char* moOutputAccessor::PresetName() const {
    return text_of(fRecord, kPresetName);
}

void moOutputAccessor::SetPresetName(const char* name) {
    if (fRecord) fRecord->SetCString(kPresetName, name);
}

int moOutputAccessor::GetWindowsMediaPullPort() const {
    return fRecord ? fRecord->AsInt32(kWMPullPort, 0) : 0;
}

void moOutputAccessor::SetWindowsMediaPullPort(int port) {
    if (fRecord) fRecord->SetInt32(kWMPullPort, port);
}

int moOutputAccessor::GetMaxWMPullConnections() const {
    return fRecord ? fRecord->AsInt32(kWMPullConnections, 0) : 0;
}

void moOutputAccessor::SetMaxWMPullConnections(int count) {
    if (fRecord) fRecord->SetInt32(kWMPullConnections, count);
}

bool moOutputAccessor::GetAutoRemovePushConnection() const {
    return fRecord ? fRecord->AsBool(kWMPushAutoRemove, true) : false;
}

void moOutputAccessor::SetAutoRemovePushConnection(bool remove) {
    if (fRecord) fRecord->SetBool(kWMPushAutoRemove, remove);
}

bool moOutputAccessor::AutoIncrementFileName() const {
    return fRecord ? fRecord->AsBool(kAutoIncrementFileName, false) : false;
}

void moOutputAccessor::SetAutoIncrementFileName(bool number) {
    if (fRecord) fRecord->SetBool(kAutoIncrementFileName, number);
}

bool moOutputAccessor::HintFile() const {
    return fRecord ? fRecord->AsBool(kHintFile, false) : false;
}

void moOutputAccessor::SetHintFile(bool hint) {
    if (fRecord) fRecord->SetBool(kHintFile, hint);
}

bool moOutputAccessor::IndexASFFile() const {
    return fRecord ? fRecord->AsBool(kIndexASF, true) : true;
}

void moOutputAccessor::SetIndexASFFile(bool index) {
    if (fRecord) fRecord->SetBool(kIndexASF, index);
}

const char* moOutputAccessor::OutputDisplayGroupName() const {
    return text_of(fRecord, kDisplayGroupName);
}

void moOutputAccessor::SetOutputDisplayGroupName(const char* name) {
    if (fRecord) fRecord->SetCString(kDisplayGroupName, name);
}

const char* moOutputAccessor::OutputDisplayName() const {
    return text_of(fRecord, kDisplayName);
}

void moOutputAccessor::SetOutputDisplayName(const char* name) {
    if (fRecord) fRecord->SetCString(kDisplayName, name);
}

unsigned int moOutputAccessor::OutputUniqueID() const {
    return fRecord ? fRecord->AsUInt32(kUniqueIDName, 0) : 0;
}

void moOutputAccessor::SetOutputUniqueID(unsigned int id) {
    // Read as unsigned, stored as a signed 32-bit integer: saved documents hold it so.
    if (fRecord) fRecord->SetInt32(kUniqueIDName, static_cast<int>(id));
}

const char* moOutputAccessor::OutputGUID() const {
    return text_of(fRecord, kGUIDName);
}

void moOutputAccessor::SetOutputGUID(const char* guid) {
    if (fRecord) fRecord->SetCString(kGUIDName, guid);
}

const char* moOutputAccessor::OutputSDKDescription() const {
    return text_of(fRecord, kSDKDescriptionName);
}

void moOutputAccessor::SetOutputSDKDescription(const char* description) {
    if (fRecord) fRecord->SetCString(kSDKDescriptionName, description);
}

int moOutputAccessor::FlashStreamingDelay() const {
    return fRecord ? fRecord->AsInt32(kFlashStreamingDelayName, 0) : 0;
}

void moOutputAccessor::SetFlashStreamingDelay(int delay) {
    if (fRecord) fRecord->SetInt32(kFlashStreamingDelayName, delay);
}

bool moOutputAccessor::IsOutputBranding(const char* name) const {
    const char* branding = OutputBranding();
    return branding && name && std::strcmp(branding, name) == 0;
}

bool moOutputAccessor::IsRTSPAnnounceTransport() const {
    if (OutputType() != kNetworkStream) return false;
    const mo_transport transport = StreamingTransport();
    return transport == 1 || transport == 2 || transport == 6;
}

bool moOutputAccessor::GetHostname(zString& out) const {
    const char* url = URL();
    if (!url) return false;
    zString host;
    if (zURLString::Get(url, nullptr, &host, nullptr, nullptr, nullptr, nullptr) != 0) {
        const zString prefixed = with_ftp_scheme(url);
        if (zURLString::Get(prefixed, nullptr, &host, nullptr, nullptr, nullptr, nullptr) != 0) return false;
    }
    out = host;
    return true;
}

int moOutputAccessor::GetRTSPPort() const {
    const char* url = URL();
    if (!url) return kDefaultRTSPPort;
    int port = -1;
    if (zURLString::Get(url, nullptr, nullptr, nullptr, &port, nullptr, nullptr) != 0) {
        port = -1;
        const zString prefixed = with_ftp_scheme(url);
        if (zURLString::Get(prefixed, nullptr, nullptr, nullptr, &port, nullptr, nullptr) != 0)
            return kDefaultRTSPPort;
    }
    // Port 21 is what the "ftp://" stand-in scheme would have implied.
    if (port == 21 || port < 1) return kDefaultRTSPPort;
    return port;
}

int moOutputAccessor::FindOutputForType(zRecord& outputs, moOutputAccessor& out, mo_output type,
                                        bool create) {
    for (auto* e = outputs.ChildList().Head(); e; e = e->Next()) {
        zRecord* child = e->Value();
        if (child && child->AsInt32(kOutputType, 0) == type) {
            out.set(child);
            return 0;
        }
    }
    if (!create) return -1023;
    auto* child = new zRecord();
    child->SetInt32(kOutputType, type);
    outputs.AddChild(child);
    out.set(child);
    return 0;
}

void moOutputAccessor::RegisterVariableNames() {
    static const struct {
        unsigned int id;
        const char* name;
    } kNames[] = {
        {kUsername, "output_username"},
        {kPassword, "output_password"},
        {kLocation, "output_location"},
        {kNetTimeout, "output_nettimeout"},
        {kTransport, "output_transport"},
        {kURL, "output_url"},
        {kOutputType, "output_type"},
        {kBranding, "output_branding"},
        {kOutputEnabled, "output_enabled"},
        {kStreamingAction, "output_streamingaction"},
        {kVideoDataPort, "output_videodataport"},
        {kAudioDataPort, "output_audiodataport"},
        {moOutputAnnotations::kTitle, "output_title"},
        {moOutputAnnotations::kInfo, "output_info"},
        {moOutputAnnotations::kCopyright, "output_copyright"},
        {moOutputAnnotations::kAuthor, "output_author"},
        {kPresetName, "output_presetname"},
        {kWMPullPort, "output_wm_pull_port"},
        {kWMPullConnections, "output_wm_pull_connections"},
        {kWMPushAutoRemove, "output_wm_push_auto_remove"},
        {kAutoIncrementFileName, "output_autoinfilename"},
        {kHintFile, "output_hintfile"},
        {kIndexASF, "output_index_asf"},
        {kDisplayGroupName, "output_display_group_name"},
        {kDisplayName, "output_display_name"},
        {kAVCDecoderConfigRecord, "avc_decoder_config_record"},
    };
    zStringID* ids = zStringID::Default();
    for (const auto& n : kNames)
        ids->Add(static_cast<int>(n.id), n.name);
}

// ---------------------------------------------------------------------------
// moOutputAnnotations

moOutputAnnotations& moOutputAnnotations::operator=(const zRecord& record) {
    CopyFrom(&record);
    return *this;
}

moOutputAnnotations& moOutputAnnotations::operator=(const moOutputAnnotations& other) {
    CopyFrom(other.fRecord);
    return *this;
}

const char* moOutputAnnotations::Title() const {
    return text_of(fRecord, kTitle);
}

void moOutputAnnotations::SetTitle(const char* title) {
    if (fRecord) fRecord->SetCString(kTitle, title);
}

const char* moOutputAnnotations::Author() const {
    return text_of(fRecord, kAuthor);
}

void moOutputAnnotations::SetAuthor(const char* author) {
    if (fRecord) fRecord->SetCString(kAuthor, author);
}

const char* moOutputAnnotations::Info() const {
    return text_of(fRecord, kInfo);
}

void moOutputAnnotations::SetInfo(const char* info) {
    if (fRecord) fRecord->SetCString(kInfo, info);
}

const char* moOutputAnnotations::Copyright() const {
    return text_of(fRecord, kCopyright);
}

void moOutputAnnotations::SetCopyright(const char* copyright) {
    if (fRecord) fRecord->SetCString(kCopyright, copyright);
}

void moOutputAnnotations::RegisterVariableNames() {
    zStringID* ids = zStringID::Default();
    ids->Add(static_cast<int>(kTitle), "output_title");
    ids->Add(static_cast<int>(kInfo), "output_info");
    ids->Add(static_cast<int>(kCopyright), "output_copyright");
    ids->Add(static_cast<int>(kAuthor), "output_author");
}
