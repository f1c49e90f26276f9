#include "QtStreamingDestinationGlass.h"

#include "bEncoderFormat.h"
#include "ePatois.h"
#include "gxEncoderPresets.h"
#include "moOutputAccessor.h"
#include "zObserverRouterFunctor.h"
#include "zSocket.h"
#include "zString.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr unsigned kChangeText = 0x74657874; // 'text'
constexpr const char* kUnicastAddress = "output_unicast_address";
constexpr const char* kVideoPort = "enc_video_port";
constexpr const char* kAudioPort = "enc_audio_port";
constexpr const char* kVideoAddress = "output_multi_address_video";
constexpr const char* kAudioAddress = "output_multi_address_audio";
constexpr const char* kVideoPortM = "output_multi_address_v_port";
constexpr const char* kAudioPortM = "output_multi_address_a_port";
constexpr const char* kTTL = "output_multi_ttl";

bool empty(const char* text) {
    return !text || !*text;
}

const int kTransports[] = {1, 6, 3, 4}; // by index; index 0 with the flag is 2

} // namespace

// --- helpers

void QtStreamingDestinationUtils::GenerateMulticastAddress(zString& out) {
    const long a = 224 + std::rand() % 15;
    const long b = std::rand() % 255;
    const long c = std::rand() % 255;
    const long d = 1 + std::rand() % 254;
    out.sprintf("%ld.%ld.%ld.%ld", a, b, c, d);
}

void QtStreamingDestinationUtils::SetTransport(moOutputAccessor& output, int index, bool flag) {
    if (index < 0 || index > 3) return;
    output.SetStreamingTransport(index == kAnnounce && flag ? 2 : kTransports[index]);
}

void QtStreamingDestinationUtils::GetDefaultSettings(moOutputAccessor& output, int index) {
    output.SetOutputType(moOutputAccessor::kNetworkStream);
    SetTransport(output, index, false);
    output.SetLocationOnServer("my_stream.sdp");
    zString address;
    if (zSocket::GetLocalIPAddress(nullptr, address) != 0 || address.Length() == 0) address = "localhost";
    output.SetURL(address.Str());
    zString video, audio;
    GenerateMulticastAddress(video);
    GenerateMulticastAddress(audio);
    output.SetMulticastVideoAddress(video.Str());
    output.SetMulticastAudioAddress(audio.Str());
}

void QtStreamingDestinationUtils::get_rtsp_url(const moOutputAccessor& output, zString& out) {
    const char* stream = output.LocationOnServer();
    std::string url =
        std::string("rtsp://") + (output.URL() ? output.URL() : "") + "/" + (stream ? stream : "");
    if (!empty(stream) && url.find(".sdp") == std::string::npos) url += ".sdp";
    out = url.c_str();
}

void QtStreamingDestinationUtils::GenerateSummaryString(const moOutputAccessor& output, zString& out) {
    if (output.OutputType() == moOutputAccessor::kFileRecording) {
        out = output.URL() ? output.URL() : "";
        return;
    }
    if (output.OutputType() != moOutputAccessor::kNetworkStream) {
        out = "Unknown Transport";
        return;
    }
    switch (output.StreamingTransport()) {
    case 1:
    case 2:
        get_rtsp_url(output, out);
        break;
    case 3:
        out = "unicast://";
        out += output.URL() ? output.URL() : "";
        break;
    case 4: {
        const char* video = output.MulticastVideoAddress();
        const char* audio = output.MulticastAudioAddress();
        if (!empty(video)) {
            out = "multicast://";
            out += video;
        } else if (!empty(audio)) {
            out = "multicast://";
            out += audio;
        }
        break;
    }
    case 6: {
        zRecord copy(*output.Record());
        moOutputAccessor local(copy);
        zString address;
        if (zSocket::GetLocalIPAddress(nullptr, address) == 0) local.SetURL(address.Str());
        get_rtsp_url(local, out);
        break;
    }
    default:
        out = "Unknown transport";
    }
}

// --- the shared glass

QtStreamingDestinationGlass::QtStreamingDestinationGlass(ePurse& purse, int transportIndex)
    : eDataGlass(purse), fTransportIndex(transportIndex) {}

QtStreamingDestinationGlass::~QtStreamingDestinationGlass() = default;

int QtStreamingDestinationGlass::FormatType() const {
    return kEncoderFormatQuickTime;
}

bool QtStreamingDestinationGlass::SupportsSettings(const moOutputAccessor& output, int) {
    return output.StreamingTransport() == kTransports[fTransportIndex];
}

bool QtStreamingDestinationGlass::FullyConfigured(const moOutputAccessor& output) {
    return gxDestination::FullyConfigured(output) && !empty(output.URL());
}

bool QtStreamingDestinationGlass::SupportsPreset(const gxEncoderFormatPreset* preset) {
    if (!gxDestination::SupportsPreset(preset)) return false;
    return std::strcmp(preset->GroupName(), gxEncoderFormatPreset::kGroupQuicktime) == 0 ||
           std::strcmp(preset->GroupName(), DestinationName()) == 0 ||
           gxEncoderPresets::Default()->IsUserPreset(preset->Name());
}

void QtStreamingDestinationGlass::SetGlassSettings(const zRecord& output) {
    if (moOutputAccessor(output).StreamingTransport() == kTransports[fTransportIndex]) {
        fSettings.MakeEmpty();
        fSettings.Copy(output, true, false);
    }
    DataToScreen();
}

void QtStreamingDestinationGlass::GetGlassSettings(zRecord& output) {
    moOutputAccessor settings(fSettings);
    settings.SetOutputType(moOutputAccessor::kNetworkStream);
    QtStreamingDestinationUtils::SetTransport(settings, fTransportIndex, false);
    settings.SetOutputBranding(DestinationBrand());
    settings.SetOutputDisplayName(DestinationName());
    settings.SetOutputDisplayGroupName(ePatois::Lookup(kGroupKey));
    output.MakeEmpty();
    output.Copy(fSettings, true, false);
}

bool QtStreamingDestinationGlass::GenerateGUIStatusLine(zString& out) {
    QtStreamingDestinationUtils::GenerateSummaryString(moOutputAccessor(fSettings), out);
    return true;
}

int QtStreamingDestinationGlass::LoadGuiRecord() {
    return LoadGuiResource(GuiRecord(), gui_file());
}

void QtStreamingDestinationGlass::InstallHandlers() {
    for (const char* view : edit_views())
        if (int id = AddViewHandler(new zObserverRouterFunctor<QtStreamingDestinationGlass>(
                                        this, &QtStreamingDestinationGlass::handle_Change),
                                    view, kChangeText))
            fHandlers.push_back(id);
}

void QtStreamingDestinationGlass::RemoveHandlers() {
    for (int id : fHandlers)
        RemoveViewHandlerByID(id);
    fHandlers.clear();
}

bool QtStreamingDestinationGlass::handle_Change(unsigned, zRecord*, zRecord*, zRecord*) {
    LockRead();
    ScreenToData();
    UnlockRead();
    return true;
}

bool QtStreamingDestinationGlass::HandleCommand(const char* command) {
    return HandleDestinationCommand(command);
}

int QtStreamingDestinationGlass::ScreenToData_Number(const char* view) {
    char buffer[64];
    const char* text = ScreenToData_Text(ViewIDByName(view), "", &buffer);
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end && end != text && *end == 0 && value >= -2147483647L && value <= 2147483647L ? int(value) : 0;
}

// --- unicast

QtUnicastDestinationGlass::QtUnicastDestinationGlass(ePurse& purse)
    : QtStreamingDestinationGlass(purse, QtStreamingDestinationUtils::kUnicast) {
    moOutputAccessor settings(fSettings);
    QtStreamingDestinationUtils::GetDefaultSettings(settings, QtStreamingDestinationUtils::kUnicast);
    LoadGuiRecord();
}

const char* QtUnicastDestinationGlass::DestinationName() {
    return ePatois::Lookup("p_output_qt_unicast");
}

std::vector<const char*> QtUnicastDestinationGlass::edit_views() const {
    return {kUnicastAddress, kVideoPort, kAudioPort};
}

void QtUnicastDestinationGlass::DataToScreen() {
    moOutputAccessor settings(fSettings);
    LockWrite();
    DataToScreen_Text(ViewIDByName(kUnicastAddress), settings.URL() ? settings.URL() : "");
    // Rewritten only when they differ, so a port being typed is left alone.
    if (ScreenToData_TextInt32(ViewIDByName(kVideoPort), -1) != settings.VideoDataPort())
        DataToScreen_TextInt32(ViewIDByName(kVideoPort), settings.VideoDataPort());
    if (ScreenToData_TextInt32(ViewIDByName(kAudioPort), -1) != settings.AudioDataPort())
        DataToScreen_TextInt32(ViewIDByName(kAudioPort), settings.AudioDataPort());
    UnlockWrite();
}

void QtUnicastDestinationGlass::ScreenToData() {
    moOutputAccessor settings(fSettings);
    char buffer[64];
    if (const char* address = ScreenToData_Text(ViewIDByName(kUnicastAddress), nullptr, &buffer))
        settings.SetURL(address);
    settings.SetVideoDataPort(ScreenToData_Number(kVideoPort));
    settings.SetAudioDataPort(ScreenToData_Number(kAudioPort));
    SendChangeNotification();
}

// --- multicast

QtMulticastDestinationGlass::QtMulticastDestinationGlass(ePurse& purse)
    : QtStreamingDestinationGlass(purse, QtStreamingDestinationUtils::kMulticast) {
    LoadGuiRecord();
}

const char* QtMulticastDestinationGlass::DestinationName() {
    return ePatois::Lookup("p_output_qt_multicast");
}

std::vector<const char*> QtMulticastDestinationGlass::edit_views() const {
    return {kVideoAddress, kAudioAddress, kVideoPortM, kAudioPortM, kTTL};
}

bool QtMulticastDestinationGlass::FullyConfigured(const moOutputAccessor& output) {
    return QtStreamingDestinationGlass::FullyConfigured(output) && !empty(output.MulticastVideoAddress()) &&
           !empty(output.MulticastAudioAddress());
}

void QtMulticastDestinationGlass::DataToScreen() {
    moOutputAccessor settings(fSettings);
    zString video, audio, ttl;
    video.sprintf("%ld", long(settings.VideoDataPort()));
    audio.sprintf("%ld", long(settings.AudioDataPort()));
    ttl.sprintf("%ld", long(settings.MulticastTTL()));
    LockWrite();
    DataToScreen_Text(ViewIDByName(kVideoAddress),
                      settings.MulticastVideoAddress() ? settings.MulticastVideoAddress() : "");
    DataToScreen_Text(ViewIDByName(kAudioAddress),
                      settings.MulticastAudioAddress() ? settings.MulticastAudioAddress() : "");
    DataToScreen_Text(ViewIDByName(kVideoPortM), video.Str());
    DataToScreen_Text(ViewIDByName(kAudioPortM), audio.Str());
    DataToScreen_Text(ViewIDByName(kTTL), ttl.Str());
    UnlockWrite();
}

void QtMulticastDestinationGlass::ScreenToData() {
    moOutputAccessor settings(fSettings);
    char buffer[64];
    if (const char* video = ScreenToData_Text(ViewIDByName(kVideoAddress), nullptr, &buffer))
        settings.SetMulticastVideoAddress(video);
    if (const char* audio = ScreenToData_Text(ViewIDByName(kAudioAddress), nullptr, &buffer))
        settings.SetMulticastAudioAddress(audio);
    settings.SetVideoDataPort(ScreenToData_Number(kVideoPortM));
    settings.SetAudioDataPort(ScreenToData_Number(kAudioPortM));
    settings.SetMulticastTTL(ScreenToData_Number(kTTL));
    SendChangeNotification();
}

bool QtMulticastDestinationGlass::HandleCommand(const char* command) {
    if (command && std::strcmp(command, "cmd_generate_multicast_ip") == 0) {
        moOutputAccessor settings(fSettings);
        zString video, audio;
        QtStreamingDestinationUtils::GenerateMulticastAddress(video);
        QtStreamingDestinationUtils::GenerateMulticastAddress(audio);
        settings.SetMulticastVideoAddress(video.Str());
        settings.SetMulticastAudioAddress(audio.Str());
        DataToScreen();
        SendChangeNotification();
        return true;
    }
    return QtStreamingDestinationGlass::HandleCommand(command);
}
