#pragma once

#include "ByteArray.h"
#include "Media/CContainerDataReference.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CContainerMedia.h"
#include "Media/MediaValues.h"
#include "Stream.h"
#include "String.h"

#include <cstdint>

namespace Orvelle::Kiv {

// Value handles of the container objects, for programs that do not count
// references themselves. Every operation forwards to the held object.

class ContainerContext : public Object<CContainerContext> {
    KIV_VALUE_HANDLE(ContainerContext, CContainerContext, Object<CContainerContext>)

public:
    // A directory context on the folder, no file listed.
    static ContainerContext Create(const String& directory);
    // Owns the caller's object from now on.
    static ContainerContext Create(ExternalContainerContext* external);

    void ResetFiles() { typed->ResetFiles(); }
    bool MoveNextFile() { return typed->MoveNextFile(); }
    String GetCurrentFileName() { return String(typed->GetCurrentFileName()); }
    int AddFileName(const String& name) { return typed->AddFileName(name); }
    String GetCurrentFilePath() { return String(typed->GetCurrentFilePath()); }
    int AddFilePath(const String& path) { return typed->AddFilePath(path); }
};

class Container : public Object<CContainer> {
    KIV_VALUE_HANDLE(Container, CContainer, Object<CContainer>)

public:
    String GetFormatName() const;
    ContainerContext GetContext() const { return ContainerContext(typed->GetContext()); }

    int GetPropertyCount() const { return typed->GetPropertyCount(); }
    String GetPropertyName(int index) const { return String(typed->GetPropertyName(index)); }
    const char* GetPropertyDescription(const String& key) const { return typed->GetPropertyDescription(key); }
    int GetPropertyType(const String& key) const { return typed->GetPropertyType(key); }
    String GetPropertyValue(const String& key) const { return String(typed->GetPropertyValue(key)); }
    // The property bag only; keys the container keeps itself are not seen here.
    ByteArray GetProperty(const String& key) const;
    int SetProperty(const String& key, const ByteArray& value);
    int GetProperty(const char* key, int size, unsigned char* bytes) const {
        return typed->GetProperty(key, size, bytes);
    }
    int SetProperty(const char* key, int size, const unsigned char* bytes) {
        return typed->SetProperty(key, size, bytes);
    }

    int GetVideoMediaCount() { return typed->GetVideoMediaCount(); }
    VideoProperties GetVideoProperties(int index) {
        return VideoProperties(typed->GetVideoProperties(index));
    }
    int GetAudioMediaCount() { return typed->GetAudioMediaCount(); }
    AudioProperties GetAudioProperties(int index) {
        return AudioProperties(typed->GetAudioProperties(index));
    }
    int GetSubtitleMediaCount() { return typed->GetSubtitleMediaCount(); }
    SubtitleProperties GetSubtitleProperties(int index) {
        return SubtitleProperties(typed->GetSubtitleProperties(index));
    }
    int BeginIndex() { return typed->BeginIndex(); }
    int EndIndex() { return typed->EndIndex(); }
    bool IsVideoReady(int index) { return typed->IsVideoReady(index); }
    bool IsAudioReady(int index) { return typed->IsAudioReady(index); }
    bool IsSubtitleReady(int index) { return typed->IsSubtitleReady(index); }
    bool WaitForMedia(int milliseconds) { return typed->WaitForMedia(milliseconds); }
};

class ContainerReader : public Object<CContainerReader, Container> {
    using Layer = Object<CContainerReader, Container>;
    KIV_VALUE_HANDLE(ContainerReader, CContainerReader, Layer)

public:
    // By probing.
    static ContainerReader Create(const String& path);
    static ContainerReader Create(const ContainerContext& context);
    // By format code, no probing.
    static ContainerReader Create(const String& path, uint32_t code);
    static ContainerReader Create(const ContainerContext& context, uint32_t code);
    // Every stream the reader opens is this one.
    static ContainerReader Create(const Stream& stream, uint32_t code);

    // The sample handed out replaces the one in the caller's handle.
    int ReadVideoSample(int media, VideoSample& sample);
    int ReadAudioSample(int media, AudioSample& sample);
    int ReadSubtitleSample(int media, SubtitleSample& sample);
    int ReadVideoData(int media, VideoSample& sample) { return typed->ReadVideoData(media, sample); }
    int ReadVideoMetadata(int media, VideoSample& sample) {
        return typed->ReadVideoMetadata(media, static_cast<CVideoSample*>(sample));
    }
    int ReadAudioData(int media, AudioSample& sample) { return typed->ReadAudioData(media, sample); }
    int ReadAudioMetadata(int media, AudioSample& sample) {
        return typed->ReadAudioMetadata(media, static_cast<CAudioSample*>(sample));
    }
    int ReadSubtitleData(int media, SubtitleSample& sample) { return typed->ReadSubtitleData(media, sample); }
};

class ContainerWriter : public Object<CContainerWriter, Container> {
    using Layer = Object<CContainerWriter, Container>;
    KIV_VALUE_HANDLE(ContainerWriter, CContainerWriter, Layer)

public:
    static ContainerWriter Create(const String& path, uint32_t code);
    static ContainerWriter Create(const ContainerContext& context, uint32_t code);

    String GetName() { return String(typed->GetName()); }
    int SetName(const String& name) { return typed->SetName(name); }
    String GetExtension() { return String(typed->GetExtension()); }
    int SetExtension(const String& extension) { return typed->SetExtension(extension); }
    // An empty properties handle is refused (RESULT_ARGUMENT_NULL) here.
    int AddVideoMedia(VideoProperties& properties);
    int AddAudioMedia(AudioProperties& properties);
    int AddSubtitleMedia(SubtitleProperties& properties);
    // An empty sample handle ends the track.
    int WriteVideoSample(int media, VideoSample& sample) { return typed->WriteVideoSample(media, sample); }
    int WriteAudioSample(int media, AudioSample& sample) { return typed->WriteAudioSample(media, sample); }
    int WriteSubtitleSample(int media, SubtitleSample& sample) {
        return typed->WriteSubtitleSample(media, sample);
    }
};

class ContainerDataReference : public Object<CContainerDataReference, DataReference> {
    using Layer = Object<CContainerDataReference, DataReference>;
    KIV_VALUE_HANDLE(ContainerDataReference, CContainerDataReference, Layer)

public:
    // The same object when it is a container reference ('cdr '); else empty.
    static ContainerDataReference Create(const DataReference& reference);
    int64_t GetPosition() const { return typed->GetPosition(); }
};

class ContainerAnalyzer : public Object<CContainerAnalyzer> {
    KIV_VALUE_HANDLE(ContainerAnalyzer, CContainerAnalyzer, Object<CContainerAnalyzer>)

public:
    static ContainerAnalyzer Create(const ContainerReader& reader, uint32_t code);

    int Begin() { return typed->Begin(); }
    int AnalyzeVideoSample(VideoSample& sample) { return typed->AnalyzeVideoSample(sample); }
    int AnalyzeAudioSample(int media, AudioSample& sample) {
        return typed->AnalyzeAudioSample(media, sample);
    }
    bool IsComplete() { return typed->IsComplete(); }
    int End() { return typed->End(); }
};

} // namespace Orvelle::Kiv
