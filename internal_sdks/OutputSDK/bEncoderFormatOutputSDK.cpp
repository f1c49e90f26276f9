#include "bEncoderFormatOutputSDK.h"

#include "OutputSDKLibrary.h"
#include "OutputSDKManager.h"
#include "zIDGenerator.h"
#include "zRecord.h"
#include "zXML.h"

#include <cstring>

namespace {

const zRecord* movie_of(const zRecord& record) {
    for (const zRecord* child : record.ChildList())
        if (std::strcmp(child->AsCString(zXML::kTagID, ""), "movie") == 0) return child;
    return nullptr;
}

unsigned format_type_of(const OutputSDKLibraryRef& library) {
    OutputSDKLibrary* live = library.Get();
    return live ? static_cast<unsigned>(live->FormatType()) : 0;
}

} // namespace

OutputSDKLibraryRef::OutputSDKLibraryRef(OutputSDKLibrary* library)
    : fLibrary(library), fAlive(library ? library->Lifetime() : std::weak_ptr<const bool>()) {}

int bEncoderFormatVideoOutputSDK::Write(zRecord& record, bool append) {
    return append ? -1 : bEncoderFormatVideo::Write(record, false);
}

unsigned bEncoderFormatVideoOutputSDK::FormatType() const {
    return format_type_of(fLibrary);
}

int bEncoderFormatAudioOutputSDK::Write(zRecord& record, bool append) {
    return append ? -1 : bEncoderFormatAudio::Write(record, false);
}

unsigned bEncoderFormatAudioOutputSDK::FormatType() const {
    return format_type_of(fLibrary);
}

bEncoderFormatOutputSDK::bEncoderFormatOutputSDK(OutputSDKLibrary* library)
    : fLibrary(library), fPluginName(library ? library->PluginName() : "") {
    InitTrack();
    zIDGenerator::GenerateUUID(fGuid);
    SetOutputSystem(fPluginName.Str());
}

void bEncoderFormatOutputSDK::InitTrack() {
    delete fVideo;
    delete fAudio;
    fVideo = new bEncoderFormatVideoOutputSDK(fLibrary.Get());
    fAudio = new bEncoderFormatAudioOutputSDK(fLibrary.Get());
}

unsigned bEncoderFormatOutputSDK::FormatType() const {
    return format_type_of(fLibrary);
}

int bEncoderFormatOutputSDK::Read(const zRecord& record, unsigned index) {
    if (int result = bEncoderFormatSingleTrack::Read(record, index)) return result;
    const zRecord* movie = movie_of(record);
    if (!movie) return -1;
    const char* settings = movie->AsCString("output_sdk_preset_xml", "");
    fPresetSettings = *settings ? settings : kDefaultPresetSettings;
    const char* guid = movie->AsCString("output_sdk_guid", "");
    if (*guid)
        fGuid = guid;
    else
        zIDGenerator::GenerateUUID(fGuid);
    fDynamic = movie->AsBool("is_dynamic", false);
    SetOutputSystem(fPluginName.Str());
    return 0;
}

int bEncoderFormatOutputSDK::Write(zRecord& record, bool append) {
    SetOutputSystem(fPluginName.Str());
    if (int result = bEncoderFormatSingleTrack::Write(record, append)) return result;
    record.SetCString("output_sdk_preset_xml", fPresetSettings.Str());
    record.SetCString("output_sdk_guid", fGuid.Str());
    record.SetBool("is_dynamic", fDynamic);
    return 0;
}

bEncoderFormat* bEncoderFormatOutputSDK::MakeForPlugin(const char* pluginName) {
    OutputSDKManager* manager = OutputSDKManager::Default();
    OutputSDKLibrary* library = manager ? manager->GetLibraryByPluginName(pluginName) : nullptr;
    return library ? new bEncoderFormatOutputSDK(library) : nullptr;
}
