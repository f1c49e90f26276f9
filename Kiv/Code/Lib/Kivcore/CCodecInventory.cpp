#include "CCodecInventory.h"

#include "CListEnumerator.h"
#include "Console.h"
#include "FourString.h"
#include "Media/Audio/AudioFormat.h"
#include "Media/Video/VideoFormat.h"
#include "Result.h"

#include <initializer_list>

namespace Orvelle::Kiv {

namespace {

// One component id and the canonical formats it takes.
struct FormatRow {
    uint32_t id;
    std::initializer_list<uint32_t> formats;
};

bool RowsAccept(std::initializer_list<FormatRow> rows, uint32_t id, uint32_t canonical) {
    for (const FormatRow& row : rows) {
        if (row.id != id) continue;
        for (uint32_t format : row.formats)
            if (format == canonical) return true;
        return false;
    }
    return false;
}

constexpr uint32_t kMfvDecompressor = FourCharCode("MFV ");
constexpr uint32_t kMfaDecompressor = FourCharCode("MFA ");
constexpr uint32_t kLinearPcm = FourCharCode("lpcm");

template <typename T> using Factory = CComponentFactory<T>;
template <typename T> using Inventory = CComponentInventory<CComponentFactory<T>>;

// Opens and closes a fresh instance; true when Begin succeeds. A factory
// that makes nothing does not qualify.
template <typename T, typename P>
bool ProvesWithTrialOpen(Factory<T>* factory, const P* properties, bool give) {
    T* trial = factory->CreateInstance();
    if (trial == nullptr) return false;
    if (give) trial->SetInputProperties(properties);
    const bool opened = trial->Begin() >= 0;
    if (opened) trial->End();
    trial->Release();
    return opened;
}

// Walks the kind's factories in registration order and keeps those for which
// qualifies(factory) holds.
template <typename T, typename Predicate> CList<Factory<T>>* Qualifying(Predicate qualifies) {
    auto* list = new CList<Factory<T>>();
    CList<Factory<T>>* factories = Inventory<T>::CopyFactories();
    CListEnumerator<Factory<T>>* walker = factories->GetEnumerator();
    while (walker->MoveNext()) {
        Factory<T>* factory = walker->GetCurrent();
        if (factory == nullptr) continue;
        if (qualifies(factory)) list->Add(factory);
        factory->Release();
    }
    walker->Release();
    factories->Release();
    return list;
}

// The first factory of the list makes a new instance for the handle; the
// display name is kept for the log.
template <typename T> void PickFirst(CList<Factory<T>>* list, RObject<T>& handle, const char*& name) {
    name = "<UNKNOWN>";
    if (list->GetCount() == 0) return;
    RObject<Factory<T>> first(list->Get(0));
    if (first == nullptr) return;
    handle = first->CreateInstance();
    CString* display = first->GetName();
    if (display != nullptr && display->GetChars() != nullptr && display->GetChars()[0] != '\0')
        name = display->GetChars();
}

} // namespace

CList<CCodecInventory::VideoCompressorFactory>* CCodecInventory::GetVideoCompressors() {
    return Inventory<CVideoCompressor>::GetFactories();
}

CList<CCodecInventory::VideoDecompressorFactory>* CCodecInventory::GetVideoDecompressors() {
    return Inventory<CVideoDecompressor>::GetFactories();
}

CList<CCodecInventory::AudioCompressorFactory>* CCodecInventory::GetAudioCompressors() {
    return Inventory<CAudioCompressor>::GetFactories();
}

CList<CCodecInventory::AudioDecompressorFactory>* CCodecInventory::GetAudioDecompressors() {
    return Inventory<CAudioDecompressor>::GetFactories();
}

CList<CCodecInventory::MetadataConverterFactory>* CCodecInventory::GetMetadataConverters() {
    return Inventory<CMetadataConverter>::GetFactories();
}

bool CCodecInventory::CanDecompressVideoOfFormat(uint32_t id, uint32_t format) {
    return RowsAccept(
        {
            {FourCharCode("ADNH"), {FourCharCode("AVdn")}},
            {FourCharCode("APPR"), {FourCharCode("ap  ")}},
            {FourCharCode("DVHD"), {FourCharCode("dv1 "), FourCharCode("dvh1")}},
            {FourCharCode("DVSD"), {FourCharCode("dv  "), FourCharCode("dv50"), FourCharCode("dvp ")}},
            {FourCharCode("MC64"), {FourCharCode("avc1"), FourCharCode("h264")}},
            {FourCharCode("MCM2"), {FourCharCode("mp2v")}},
            {FourCharCode("MCM4"), {FourCharCode("mp4v")}},
            {FourCharCode("MFV "),
             {FourCharCode("Mp42"), FourCharCode("avc1"), FourCharCode("h264"), FourCharCode("jpeg"),
              FourCharCode("mjpa"), FourCharCode("mjpg"), FourCharCode("mp4v")}},
            {FourCharCode("O265"), {FourCharCode("h265"), FourCharCode("hvc1")}},
            {FourCharCode("VTBX"),
             {FourCharCode("ap  "), FourCharCode("avc1"), FourCharCode("dmb1"), FourCharCode("dv  "),
              FourCharCode("dv1 "), FourCharCode("dv50"), FourCharCode("dvp "), FourCharCode("h263"),
              FourCharCode("h264"), FourCharCode("jpeg"), FourCharCode("mp1v"), FourCharCode("mp2v"),
              FourCharCode("mpgv")}},
        },
        id, VideoFormat::GetCanonicalFormat(format));
}

bool CCodecInventory::CanDecompressAudioOfFormat(uint32_t id, uint32_t format) {
    return RowsAccept(
        {
            {FourCharCode("331M"), {FourCharCode("331m")}},
            {FourCharCode("AC3 "), {FourCharCode("ac-3")}},
            {FourCharCode("CORA"), {FourCharCode("mp4a"), FourCharCode("mpga")}},
            {FourCharCode("MFA "), {FourCharCode(".mp3"), FourCharCode("mp4a")}},
            {FourCharCode("MP3 "), {FourCharCode(".mp3")}},
            {FourCharCode("MP4A"), {FourCharCode("mp4a")}},
            {FourCharCode("MPGA"), {FourCharCode("mpga")}},
        },
        id, AudioFormat::GetCanonicalFormat(format));
}

bool CCodecInventory::CanCompressVideoOfFormat(uint32_t id, uint32_t format) {
    return RowsAccept(
        {
            {FourCharCode("appr"), {FourCharCode("ap  ")}},
            {FourCharCode("mfv "),
             {FourCharCode("MP42"), FourCharCode("avc1"), FourCharCode("h264"), FourCharCode("mp4v")}},
            {FourCharCode("mjpg"), {FourCharCode("jpeg"), FourCharCode("mjpa"), FourCharCode("mjpg")}},
            {FourCharCode("vtbx"), {FourCharCode("ap  ")}},
        },
        id, VideoFormat::GetCanonicalFormat(format));
}

bool CCodecInventory::CanCompressAudioOfFormat(uint32_t id, uint32_t format) {
    return RowsAccept(
        {
            {FourCharCode("mp4a"), {FourCharCode("mp4a")}},
            {FourCharCode("mfa "), {FourCharCode("mp4a"), FourCharCode("mpga")}},
            {FourCharCode("CORA"), {FourCharCode("mp4a")}},
        },
        id, AudioFormat::GetCanonicalFormat(format));
}

CList<CCodecInventory::VideoDecompressorFactory>*
CCodecInventory::GetVideoDecompressorsForProperties(const CVideoProperties* properties) {
    // Without properties nothing can qualify; an empty list beats a crash.
    if (properties == nullptr) return new CList<VideoDecompressorFactory>();
    const uint32_t format = properties->GetFormat();
    CList<VideoDecompressorFactory>* list =
        Qualifying<CVideoDecompressor>([&](VideoDecompressorFactory* factory) {
            const uint32_t id = factory->GetID();
            if (id == kMfvDecompressor) return ValidateFactory(factory, properties);
            if (!CanDecompressVideoOfFormat(id, format)) return false;
            return ProvesWithTrialOpen(factory, properties, true);
        });
    if (list->GetCount() == 0)
        Console::SystemLog(1,
                           "CCodecInventory::GetVideoDecompressorsForProperties: unable to find "
                           "decompressor for format '%s' (0x%08x)\n",
                           FourString(format).c_str(), format);
    return list;
}

CList<CCodecInventory::AudioDecompressorFactory>*
CCodecInventory::GetAudioDecompressorsForProperties(const CAudioProperties* properties) {
    if (properties == nullptr) return new CList<AudioDecompressorFactory>();
    const uint32_t format = properties->GetFormat();
    CList<AudioDecompressorFactory>* list =
        Qualifying<CAudioDecompressor>([&](AudioDecompressorFactory* factory) {
            const uint32_t id = factory->GetID();
            if (id == kMfaDecompressor) return ValidateFactory(factory, properties);
            if (!CanDecompressAudioOfFormat(id, format)) return false;
            // Audio decoders learn their input when the stream is set up, not here.
            return ProvesWithTrialOpen(factory, properties, false);
        });
    if (list->GetCount() == 0 && AudioFormat::GetCanonicalFormat(format) != kLinearPcm)
        Console::SystemLog(1,
                           "CCodecInventory::GetAudioDecompressorsForProperties: unable to find "
                           "decompressor for format '%s' (0x%08x)\n",
                           FourString(format).c_str(), format);
    return list;
}

CList<CCodecInventory::VideoCompressorFactory>*
CCodecInventory::GetVideoCompressorsForProperties(const CVideoProperties* properties) {
    if (properties == nullptr) return new CList<VideoCompressorFactory>();
    const uint32_t format = properties->GetFormat();
    CList<VideoCompressorFactory>* list = Qualifying<CVideoCompressor>([&](VideoCompressorFactory* factory) {
        const uint32_t id = factory->GetID();
        if (id == 0) return ValidateFactory(factory, properties);
        if (!CanCompressVideoOfFormat(id, format)) return false;
        return ProvesWithTrialOpen(factory, properties, true);
    });
    if (list->GetCount() == 0)
        Console::SystemLog(3,
                           "CCodecInventory::GetVideoCompressorsForProperties: unable to find compressor "
                           "for format '%s'\n",
                           FourString(format).c_str());
    return list;
}

CList<CCodecInventory::AudioCompressorFactory>*
CCodecInventory::GetAudioCompressorsForProperties(const CAudioProperties* properties) {
    if (properties == nullptr) return new CList<AudioCompressorFactory>();
    const uint32_t format = properties->GetFormat();
    CList<AudioCompressorFactory>* list = Qualifying<CAudioCompressor>([&](AudioCompressorFactory* factory) {
        const uint32_t id = factory->GetID();
        if (id == 0) return ValidateFactory(factory, properties);
        if (!CanCompressAudioOfFormat(id, format)) return false;
        return ProvesWithTrialOpen(factory, properties, true);
    });
    if (list->GetCount() == 0)
        Console::SystemLog(3,
                           "CCodecInventory::GetAudioCompressorsForProperties: unable to find compressor "
                           "for format '%s'\n",
                           FourString(format).c_str());
    return list;
}

CList<CCodecInventory::MetadataConverterFactory>*
CCodecInventory::GetMetadataConvertersForProperties(const CVideoProperties* properties) {
    CList<MetadataConverterFactory>* list =
        Qualifying<CMetadataConverter>([](MetadataConverterFactory* factory) {
            CMetadataConverter* trial = factory->CreateInstance();
            if (trial == nullptr) return false;
            trial->Release();
            return true;
        });
    if (list->GetCount() == 0) {
        const uint32_t format = properties != nullptr ? properties->GetFormat() : 0;
        Console::SystemLog(
            3, "CCodecInventory::GetMetadataConvertersForProperties: unable to find converter '%s'\n",
            FourString(format).c_str());
    }
    return list;
}

int CCodecInventory::GetVideoDecompressorForProperties(const CVideoProperties* properties,
                                                       RObject<CVideoDecompressor>& decompressor) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    decompressor = nullptr;
    const uint32_t format = properties->GetFormat();
    RObject<CList<VideoDecompressorFactory>> list(GetVideoDecompressorsForProperties(properties));
    const char* name = nullptr;
    PickFirst(list.ObjectPointer(), decompressor, name);
    if (decompressor != nullptr)
        Console::SystemLog(3,
                           "CCodecInventory::GetVideoDecompressorForProperties: using %s decompressor for "
                           "format '%s' (0x%08x)\n",
                           name, FourString(format).c_str(), format);
    else
        Console::SystemLog(1,
                           "CCodecInventory::GetVideoDecompressorForProperties: unable to find decompressor "
                           "for format '%s' (0x%08x)\n",
                           FourString(format).c_str(), format);
    return RESULT_OK;
}

int CCodecInventory::GetAudioDecompressorForProperties(const CAudioProperties* properties,
                                                       RObject<CAudioDecompressor>& decompressor) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    decompressor = nullptr;
    const uint32_t format = properties->GetFormat();
    RObject<CList<AudioDecompressorFactory>> list(GetAudioDecompressorsForProperties(properties));
    const char* name = nullptr;
    PickFirst(list.ObjectPointer(), decompressor, name);
    if (decompressor != nullptr)
        Console::SystemLog(3,
                           "CCodecInventory::GetAudioDecompressorForProperties: using %s decompressor for "
                           "format '%s' (0x%08x)\n",
                           name, FourString(format).c_str(), format);
    else if (AudioFormat::GetCanonicalFormat(format) != kLinearPcm)
        Console::SystemLog(1,
                           "CCodecInventory::GetAudioDecompressorForProperties: unable to find decompressor "
                           "for format '%s' (0x%08x)\n",
                           FourString(format).c_str(), format);
    return RESULT_OK;
}

int CCodecInventory::GetVideoCompressorForProperties(const CVideoProperties* properties,
                                                     RObject<CVideoCompressor>& compressor) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    compressor = nullptr;
    const uint32_t format = properties->GetFormat();
    RObject<CList<VideoCompressorFactory>> list(GetVideoCompressorsForProperties(properties));
    const char* name = nullptr;
    PickFirst(list.ObjectPointer(), compressor, name);
    if (compressor != nullptr) return RESULT_OK;
    Console::SystemLog(3,
                       "CCodecInventory::GetVideoCompressorForProperties: unable to find compressor for "
                       "format '%s'\n",
                       FourString(format).c_str());
    return RESULT_NOT_SUPPORTED;
}

int CCodecInventory::GetAudioCompressorForProperties(const CAudioProperties* properties,
                                                     RObject<CAudioCompressor>& compressor) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    compressor = nullptr;
    const uint32_t format = properties->GetFormat();
    RObject<CList<AudioCompressorFactory>> list(GetAudioCompressorsForProperties(properties));
    const char* name = nullptr;
    PickFirst(list.ObjectPointer(), compressor, name);
    if (compressor != nullptr) return RESULT_OK;
    Console::SystemLog(3,
                       "CCodecInventory::GetAudioCompressorForProperties: unable to find compressor for "
                       "format '%s'\n",
                       FourString(format).c_str());
    return RESULT_NOT_SUPPORTED;
}

int CCodecInventory::GetMetadataConverter(const CVideoProperties* properties, uint32_t id,
                                          RObject<CMetadataConverter>& converter) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    converter = nullptr;
    RObject<CList<MetadataConverterFactory>> factories(Inventory<CMetadataConverter>::CopyFactories());
    for (int i = 0; i < factories->GetCount() && converter == nullptr; ++i) {
        RObject<MetadataConverterFactory> factory(factories->Get(i));
        if (factory != nullptr && factory->GetID() == id) converter = factory->CreateInstance();
    }
    if (converter != nullptr) return RESULT_OK;
    Console::SystemLog(3, "CCodecInventory::GetMetadataConverter: unable to find converter '%s'\n",
                       FourString(id).c_str());
    return RESULT_NOT_SUPPORTED;
}

int CCodecInventory::GetVideoDecompressorForCodecID(uint32_t id, const CVideoProperties* /*properties*/,
                                                    RObject<CVideoDecompressor>& decompressor) {
    decompressor = Inventory<CVideoDecompressor>::CreateInstance(id);
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
