#include "Media/Container/ContainerValues.h"

#include "Result.h"

namespace Orvelle::Kiv {

ContainerContext ContainerContext::Create(const String& directory) {
    if (static_cast<CString*>(directory) == nullptr) return ContainerContext();
    return ContainerContext(new CContainerDirectoryContext(static_cast<const CString*>(directory)));
}

ContainerContext ContainerContext::Create(ExternalContainerContext* external) {
    if (external == nullptr) return ContainerContext();
    return ContainerContext(new CExternalContainerContext(external));
}

String Container::GetFormatName() const {
    const char* name = typed->GetFormatName();
    return name != nullptr ? String(name) : String();
}

ByteArray Container::GetProperty(const String& key) const {
    // The bag's own look-up: the container's GetProperty would also answer
    // the keys it keeps in fields.
    return ByteArray(typed->IProperties::GetProperty(static_cast<const char*>(key)));
}

int Container::SetProperty(const String& key, const ByteArray& value) {
    return typed->IProperties::SetProperty(static_cast<const char*>(key), static_cast<CByteArray*>(value));
}

ContainerReader ContainerReader::Create(const String& path) {
    return ContainerReader(CContainerReader::Create(static_cast<const CString*>(path)));
}

ContainerReader ContainerReader::Create(const ContainerContext& context) {
    return ContainerReader(CContainerReader::Create(static_cast<CContainerContext*>(context)));
}

ContainerReader ContainerReader::Create(const String& path, uint32_t code) {
    return ContainerReader(CContainerReader::Create(static_cast<const CString*>(path), code));
}

ContainerReader ContainerReader::Create(const ContainerContext& context, uint32_t code) {
    return ContainerReader(CContainerReader::Create(static_cast<CContainerContext*>(context), code));
}

ContainerReader ContainerReader::Create(const Stream& stream, uint32_t code) {
    if (static_cast<CStream*>(stream) == nullptr) return ContainerReader();
    RObject<CContainerStreamContext> context(new CContainerStreamContext(stream));
    return ContainerReader(CContainerReader::Create(context.ObjectPointer(), code));
}

int ContainerReader::ReadVideoSample(int media, VideoSample& sample) {
    CVideoSample* read = nullptr;
    const int result = typed->ReadVideoSample(media, read);
    sample = read;
    return result;
}

int ContainerReader::ReadAudioSample(int media, AudioSample& sample) {
    CAudioSample* read = nullptr;
    const int result = typed->ReadAudioSample(media, read);
    sample = read;
    return result;
}

int ContainerReader::ReadSubtitleSample(int media, SubtitleSample& sample) {
    CSubtitleSample* read = nullptr;
    const int result = typed->ReadSubtitleSample(media, read);
    sample = read;
    return result;
}

ContainerWriter ContainerWriter::Create(const String& path, uint32_t code) {
    return ContainerWriter(CContainerWriter::Create(static_cast<const CString*>(path), code));
}

ContainerWriter ContainerWriter::Create(const ContainerContext& context, uint32_t code) {
    return ContainerWriter(CContainerWriter::Create(static_cast<CContainerContext*>(context), code));
}

int ContainerWriter::AddVideoMedia(VideoProperties& properties) {
    if (static_cast<CVideoProperties*>(properties) == nullptr) return RESULT_ARGUMENT_NULL;
    return typed->AddVideoMedia(properties);
}

int ContainerWriter::AddAudioMedia(AudioProperties& properties) {
    if (static_cast<CAudioProperties*>(properties) == nullptr) return RESULT_ARGUMENT_NULL;
    return typed->AddAudioMedia(properties);
}

int ContainerWriter::AddSubtitleMedia(SubtitleProperties& properties) {
    if (static_cast<CSubtitleProperties*>(properties) == nullptr) return RESULT_ARGUMENT_NULL;
    return typed->AddSubtitleMedia(properties);
}

ContainerDataReference ContainerDataReference::Create(const DataReference& reference) {
    CMediaSampleDataReference* object = reference;
    if (object == nullptr || !object->IsType(FourCharCode("cdr "))) return ContainerDataReference();
    return FromObject(static_cast<CContainerDataReference*>(object));
}

ContainerAnalyzer ContainerAnalyzer::Create(const ContainerReader& reader, uint32_t code) {
    return ContainerAnalyzer(CContainerAnalyzer::Create(static_cast<CContainerReader*>(reader), code));
}

} // namespace Orvelle::Kiv
