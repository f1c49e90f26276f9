#include "CByteArray.h"
#include "CComponentFactory.h"
#include "CComponentInventory.h"
#include "CString.h"
#include "FreshProcess.h"
#include "KivcoreCreate.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/AudioCompressors/CAudioCompressor.h"
#include "Media/Filter/AudioConverters/CAudioConverter.h"
#include "Media/Filter/VideoCompressors/CVideoCompressor.h"
#include "Media/Filter/VideoConverters/CVideoConverter.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfig.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace Orvelle::Kiv;

namespace {

template <typename Base> using Inventory = CComponentInventory<CComponentFactory<Base>>;

template <typename Base, uint32_t Id> class Component : public Base {
public:
    static constexpr uint32_t ComponentID = Id;
};

// A component whose construction fails.
class Failing : public CAudioConverter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("fail");
    Failing() { throw std::runtime_error("cannot start"); }
};

using TestVideoConverter = Component<CVideoConverter, FourCharCode("tvcv")>;
using TestAudioConverter = Component<CAudioConverter, FourCharCode("tacv")>;
using TestAudioCompressor = Component<CAudioCompressor, FourCharCode("tacp")>;
using TestVideoCompressor = Component<CVideoCompressor, FourCharCode("tvcp")>;

void RegisterTestComponents() {
    static const bool registered = [] {
        Inventory<CVideoConverter>::AddComponent<TestVideoConverter>("Test Video Converter");
        Inventory<CAudioConverter>::AddComponent<TestAudioConverter>("Test Audio Converter");
        Inventory<CAudioCompressor>::AddComponent<TestAudioCompressor>("Test Audio Compressor");
        Inventory<CVideoCompressor>::AddComponent<TestVideoCompressor>("Test Video Compressor");
        Inventory<CAudioConverter>::AddComponent<Failing>("Failing Converter");
        return true;
    }();
    (void)registered;
}

// Calls create twice on one handle: each call must leave the handle with the
// only reference to a new object and give up the previous object exactly once.
template <typename T> void ExpectReplaces(const char* name, const std::function<void(RObject<T>&)>& create) {
    SCOPED_TRACE(name);
    RObject<T> handle;
    create(handle);
    T* first = handle.ObjectPointer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetReferenceCount(), 1);

    first->AddRef(); // keeps the first object observable after the handle lets go
    create(handle);
    ASSERT_NE(handle.ObjectPointer(), nullptr);
    EXPECT_NE(handle.ObjectPointer(), first);
    EXPECT_EQ(handle->GetReferenceCount(), 1);
    EXPECT_EQ(first->GetReferenceCount(), 1);
    first->Release();
}

TEST(KivcoreCreate, EveryFunctionReplacesWhatTheHandleHeld) {
    RegisterTestComponents();
    unsigned char bytes[16] = {};
    RObject<CByteArray> array(new CByteArray(16));
    RObject<CBufferDataReference> source(new CBufferDataReference(array));
    RObject<CVideoProperties> videoSource(new CVideoProperties());
    RObject<CAudioProperties> audioSource(new CAudioProperties());

    ExpectReplaces<CVideoSample>("CreateVideoSample", [](auto& h) { CreateVideoSample(h, 1, 1001, 0); });
    ExpectReplaces<CAudioSample>("CreateAudioSample", [](auto& h) { CreateAudioSample(h, 1, 1024); });
    ExpectReplaces<CVideoProperties>("CreateVideoProperties", [](auto& h) { CreateVideoProperties(h); });
    ExpectReplaces<CVideoProperties>("CreateVideoProperties copy",
                                     [&](auto& h) { CreateVideoProperties(h, videoSource); });
    ExpectReplaces<CAudioProperties>("CreateAudioProperties", [](auto& h) { CreateAudioProperties(h); });
    ExpectReplaces<CAudioProperties>("CreateAudioProperties copy",
                                     [&](auto& h) { CreateAudioProperties(h, audioSource); });
    ExpectReplaces<CMpeg4AudioSpecificConfig>("CreateMpeg4AudioSpecificConfig",
                                              [](auto& h) { CreateMpeg4AudioSpecificConfig(h); });
    ExpectReplaces<CPixelBufferDataReference>("CreateVideoDataReference",
                                              [&](auto& h) { CreateVideoDataReference(h, array, 4); });
    ExpectReplaces<CBufferDataReference>("CreateAudioDataReference",
                                         [&](auto& h) { CreateAudioDataReference(h, array); });
    ExpectReplaces<CLockedDataReference>("CreateLockedDataReference",
                                         [&](auto& h) { CreateLockedDataReference(h, source); });
    ExpectReplaces<CByteArray>("CreateByteArray", [&](auto& h) { CreateByteArray(h, 16, bytes); });
    ExpectReplaces<CByteArray>("CreateByteArrayCopyData",
                               [&](auto& h) { CreateByteArrayCopyData(h, 16, bytes); });
    ExpectReplaces<CString>("CreateStringFromCString", [](auto& h) { CreateStringFromCString(h, "text"); });
    ExpectReplaces<CVideoConverter>(
        "CreateVideoConverter", [](auto& h) { CreateVideoConverter(h, TestVideoConverter::ComponentID); });
    ExpectReplaces<CAudioConverter>(
        "CreateAudioConverter", [](auto& h) { CreateAudioConverter(h, TestAudioConverter::ComponentID); });
    ExpectReplaces<CAudioCompressor>(
        "CreateAudioCompressor", [](auto& h) { CreateAudioCompressor(h, TestAudioCompressor::ComponentID); });
    ExpectReplaces<CVideoCompressor>(
        "CreateVideoCompressor", [](auto& h) { CreateVideoCompressor(h, TestVideoCompressor::ComponentID); });

    // The arguments were only borrowed.
    EXPECT_EQ(array->GetReferenceCount(), 2); // the handle and `source`
    EXPECT_EQ(videoSource->GetReferenceCount(), 1);
    EXPECT_FALSE(source->IsLocked());
}

TEST(KivcoreCreate, RegistryFunctionsMakeTheRegisteredClassOrNothing) {
    RegisterTestComponents();
    RObject<CVideoConverter> video;
    CreateVideoConverter(video, TestVideoConverter::ComponentID);
    EXPECT_NE(dynamic_cast<TestVideoConverter*>(video.ObjectPointer()), nullptr);

    // An unregistered id, or one of another kind, empties the handle and
    // releases what it held.
    CVideoConverter* held = video.SafeAcquire();
    CreateVideoConverter(video, FourCharCode("none"));
    EXPECT_EQ(video.ObjectPointer(), nullptr);
    EXPECT_EQ(held->GetReferenceCount(), 1);
    held->Release();

    RObject<CAudioCompressor> compressor(new TestAudioCompressor());
    CreateAudioCompressor(compressor, TestVideoCompressor::ComponentID);
    EXPECT_EQ(compressor.ObjectPointer(), nullptr);

    RObject<CAudioConverter> audio;
    CreateAudioConverter(audio, TestAudioConverter::ComponentID);
    RObject<CAudioConverter> other;
    CreateAudioConverter(other, TestAudioConverter::ComponentID);
    EXPECT_NE(audio.ObjectPointer(), other.ObjectPointer());
}

TEST(KivcoreCreate, AFailedConstructionLeavesTheHandleAsItWas) {
    RegisterTestComponents();
    RObject<CAudioConverter> converter(new TestAudioConverter());
    CAudioConverter* held = converter;
    EXPECT_NO_THROW(CreateAudioConverter(converter, Failing::ComponentID));
    EXPECT_EQ(converter.ObjectPointer(), held);
    EXPECT_EQ(held->GetReferenceCount(), 1);
}

// With the address space capped, storage for a near-2 GiB copy cannot be had.
void CopyBeyondTheAddressSpace() {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    ASSERT_GT(pages, 0);
    const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
    limit.rlim_cur = cap;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);

    const unsigned char bytes[4] = {1, 2, 3, 4};
    RObject<CByteArray> array;
    CreateByteArrayCopyData(array, 4, bytes);
    CByteArray* held = array;
    ASSERT_NE(held, nullptr);
    CreateByteArrayCopyData(array, INT_MAX, nullptr);
    EXPECT_EQ(array.ObjectPointer(), held);
    EXPECT_EQ(held->GetReferenceCount(), 1);
    EXPECT_TRUE(array->Equals(bytes, 4));
}

TEST(KivcoreCreate, OutOfMemoryLeavesTheHandleAsItWas) {
    LetSanitizerAllocatorsReturnNull();
    EXPECT_IN_FRESH_PROCESS(CopyBeyondTheAddressSpace);
}

TEST(KivcoreCreate, SamplesCarryTheirValues) {
    RObject<CVideoSample> video;
    CreateVideoSample(video, 2, 1001, -3003);
    EXPECT_EQ(video->GetPictureType(), 2);
    EXPECT_EQ(video->GetDuration(), 1001);
    EXPECT_EQ(video->GetCompositionOffset(), -3003);
    EXPECT_EQ(video->GetFrameNumber(), 0);
    EXPECT_EQ(video->GetPictureStructure(), 0);

    RObject<CAudioSample> audio;
    CreateAudioSample(audio, 3, 1024);
    EXPECT_EQ(audio->GetPackets(), 3);
    EXPECT_EQ(audio->GetFrames(), 1024);
}

TEST(KivcoreCreate, PropertiesAreCopiedAndANullSourceGivesEmptyProperties) {
    RObject<CVideoProperties> source(new CVideoProperties());
    ASSERT_EQ(source->SetWidth(1920), 0);
    ASSERT_EQ(source->SetHeight(1080), 0);
    ASSERT_EQ(source->SetFrameRate(Rational<int>(30000, 1001)), 0);

    RObject<CVideoProperties> copy, empty, fromNull;
    CreateVideoProperties(copy, source);
    CreateVideoProperties(empty);
    CreateVideoProperties(fromNull, nullptr);
    EXPECT_EQ(copy->GetWidth(), 1920);
    EXPECT_EQ(copy->GetHeight(), 1080);
    EXPECT_EQ(copy->GetTimeScale(), 30000);
    EXPECT_EQ(copy->GetFrameDuration(), 1001);
    ASSERT_EQ(copy->SetWidth(1280), 0);
    EXPECT_EQ(source->GetWidth(), 1920) << "the copy is independent";
    const RObject<CVideoProperties> videoDefaults(new CVideoProperties());
    for (CVideoProperties* properties : {empty.ObjectPointer(), fromNull.ObjectPointer()}) {
        EXPECT_EQ(properties->GetWidth(), videoDefaults->GetWidth());
        EXPECT_EQ(properties->GetHeight(), videoDefaults->GetHeight());
        EXPECT_EQ(properties->GetTimeScale(), videoDefaults->GetTimeScale());
        EXPECT_EQ(properties->GetFrameDuration(), videoDefaults->GetFrameDuration());
        EXPECT_EQ(properties->GetFormat(), videoDefaults->GetFormat());
    }

    RObject<CAudioProperties> audioSource(new CAudioProperties());
    ASSERT_EQ(audioSource->SetSampleRate(44100), 0);
    ASSERT_EQ(audioSource->SetChannels(6), 0);
    RObject<CAudioProperties> audioCopy, audioEmpty, audioFromNull;
    CreateAudioProperties(audioCopy, audioSource);
    CreateAudioProperties(audioEmpty);
    CreateAudioProperties(audioFromNull, nullptr);
    EXPECT_EQ(audioCopy->GetSampleRate(), 44100);
    EXPECT_EQ(audioCopy->GetChannels(), 6);
    const RObject<CAudioProperties> defaults(new CAudioProperties());
    for (CAudioProperties* properties : {audioEmpty.ObjectPointer(), audioFromNull.ObjectPointer()}) {
        EXPECT_EQ(properties->GetSampleRate(), defaults->GetSampleRate());
        EXPECT_EQ(properties->GetChannels(), defaults->GetChannels());
        EXPECT_EQ(properties->GetFormat(), defaults->GetFormat());
    }
}

TEST(KivcoreCreate, ByteArrayWrapsTheCallersMemoryAndTheCopyDoesNot) {
    unsigned char memory[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    RObject<CByteArray> wrapped, copied;
    CreateByteArray(wrapped, 8, memory);
    CreateByteArrayCopyData(copied, 8, memory);
    ASSERT_EQ(wrapped->GetLength(), 8);
    ASSERT_EQ(copied->GetLength(), 8);
    EXPECT_EQ(wrapped->GetData(), memory);
    EXPECT_NE(copied->GetData(), memory);

    memory[0] = 0xAA;
    memory[7] = 0xBB;
    EXPECT_EQ(wrapped->GetData(0), 0xAA);
    EXPECT_EQ(wrapped->GetData(7), 0xBB);
    EXPECT_EQ(copied->GetData(0), 1);
    EXPECT_EQ(copied->GetData(7), 8);

    RObject<CByteArray> negative;
    CreateByteArray(negative, -5, memory);
    EXPECT_EQ(negative->GetLength(), 0);
    CreateByteArrayCopyData(negative, -5, memory);
    EXPECT_EQ(negative->GetLength(), 0);
    // Null data gives storage of the length, not a failure.
    RObject<CByteArray> blank;
    CreateByteArrayCopyData(blank, 4, nullptr);
    ASSERT_NE(blank.ObjectPointer(), nullptr);
    EXPECT_EQ(blank->GetLength(), 4);
}

TEST(KivcoreCreate, StringFromCString) {
    RObject<CString> text;
    CreateStringFromCString(text, "Gr\xC3\xBC\xC3\x9F"
                                  "e");
    EXPECT_STREQ(text->GetChars(), "Gr\xC3\xBC\xC3\x9F"
                                   "e");
    CreateStringFromCString(text, nullptr);
    ASSERT_NE(text.ObjectPointer(), nullptr);
    EXPECT_STREQ(text->GetChars(), "");
}

TEST(KivcoreCreate, DataReferencesUseTheArrayTheHandleHolds) {
    RObject<CByteArray> array(new CByteArray(64));
    RObject<CPixelBufferDataReference> pixels;
    CreateVideoDataReference(pixels, array, 16);
    RObject<CByteArray> pixelBuffer(pixels->GetBuffer());
    EXPECT_EQ(pixelBuffer.ObjectPointer(), array.ObjectPointer());
    EXPECT_EQ(pixels->GetStride(), 16);
    EXPECT_EQ(pixels->GetLength(), 64);

    RObject<CBufferDataReference> bytes;
    CreateAudioDataReference(bytes, array);
    RObject<CByteArray> byteBuffer(bytes->GetBuffer());
    EXPECT_EQ(byteBuffer.ObjectPointer(), array.ObjectPointer());
    EXPECT_EQ(bytes->GetLength(), 64);

    // Empty handles give references without data.
    const RObject<CByteArray> none;
    CreateVideoDataReference(pixels, none, 16);
    ASSERT_NE(pixels.ObjectPointer(), nullptr);
    EXPECT_EQ(pixels->GetLength(), 0);
    EXPECT_EQ(pixels->Lock(), 0);
    EXPECT_EQ(pixels->GetData(), nullptr);
    pixels->Unlock();
    CreateAudioDataReference(bytes, none);
    ASSERT_NE(bytes.ObjectPointer(), nullptr);
    EXPECT_EQ(bytes->GetLength(), 0);
}

TEST(KivcoreCreate, LockedReferenceHoldsTheLockUntilDestroyed) {
    RObject<CByteArray> array(new CByteArray(8));
    RObject<CBufferDataReference> reference(new CBufferDataReference(array));
    RObject<CLockedDataReference> locked;
    CreateLockedDataReference(locked, reference);
    EXPECT_TRUE(reference->IsLocked());
    EXPECT_EQ(locked->GetLength(), 8);
    EXPECT_NE(locked->GetData(), nullptr);
    locked = nullptr;
    EXPECT_FALSE(reference->IsLocked());
    EXPECT_EQ(reference->GetReferenceCount(), 1);

    CreateLockedDataReference(locked, nullptr);
    ASSERT_NE(locked.ObjectPointer(), nullptr);
    EXPECT_EQ(locked->GetLength(), 0);
    EXPECT_EQ(locked->GetData(), nullptr);
}

} // namespace
