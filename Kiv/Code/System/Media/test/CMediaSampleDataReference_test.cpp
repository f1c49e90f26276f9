#include "CByteArray.h"
#include "Media/CAccessUnitDataReference.h"
#include "Media/CBufferDataReference.h"
#include "Media/CContainerDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CreateDataReference.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

CByteArray* Bytes(int length, unsigned char fill = 0) {
    auto* array = new CByteArray(nullptr, length);
    if (length > 0) std::memset(array->GetData(), fill, static_cast<size_t>(length));
    return array;
}

// Assembles "AU" followed by a counter on each lock, as a coded-video
// reference would assemble its access unit.
class CTestAccessUnit : public CAccessUnitDataReference {
public:
    CTestAccessUnit() : CAccessUnitDataReference(FourCharCode("tau ")) {}
    int Lock() override {
        const int result = CAccessUnitDataReference::Lock();
        ++assemblies;
        const unsigned char bytes[3] = {'A', 'U', static_cast<unsigned char>(assemblies)};
        RObject<CByteArray> unit(new CByteArray(bytes, 3));
        SetAssembled(unit);
        return result;
    }
    int assemblies = 0;
};

TEST(CMediaSampleDataReference, FamilyIdsAnswerForEveryMember) {
    RObject<CByteArray> array(Bytes(8));
    RObject<CMediaSampleDataReference> buffer(new CBufferDataReference(array));
    RObject<CMediaSampleDataReference> pixels(new CPixelBufferDataReference(array, 4));
    RObject<CMediaSampleDataReference> unit(new CTestAccessUnit());
    RObject<CMediaSampleDataReference> container(new CContainerDataReference(100, 8));
    struct Row {
        const char* name;
        CMediaSampleDataReference* reference;
        bool mdr, ldr, bdr, pdr, pbdr, audr, cdr;
    } rows[] = {
        {"buffer", buffer, true, true, true, false, false, false, false},
        {"pixel buffer", pixels, true, false, false, true, true, false, false},
        {"access unit", unit, true, false, false, false, false, true, false},
        {"container", container, false, false, false, false, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.mdr, row.reference->IsType(FourCharCode("mdr ")));
        EXPECT_EQ(row.ldr, row.reference->IsType(FourCharCode("ldr ")));
        EXPECT_EQ(row.bdr, row.reference->IsType(FourCharCode("bdr ")));
        EXPECT_EQ(row.pdr, row.reference->IsType(FourCharCode("pdr ")));
        EXPECT_EQ(row.pbdr, row.reference->IsType(FourCharCode("pbdr")));
        EXPECT_EQ(row.audr, row.reference->IsType(FourCharCode("audr")));
        EXPECT_EQ(row.cdr, row.reference->IsType(FourCharCode("cdr ")));
    }
    EXPECT_TRUE(unit->IsType(FourCharCode("tau ")));
    RObject<CContainerDataReference> own(new CContainerDataReference(FourCharCode("mxfr"), -1, 0));
    EXPECT_TRUE(own->IsType(FourCharCode("mxfr")));
    EXPECT_TRUE(own->IsType(FourCharCode("cdr ")));
}

TEST(CMediaSampleDataReference, BytesAreReachableOnlyWhileLocked) {
    RObject<CByteArray> array(Bytes(16, 7));
    RObject<CByteArray> pixelsArray(Bytes(32, 9));
    RObject<CMediaSampleDataReference> references[] = {new CBufferDataReference(array),
                                                       new CPixelBufferDataReference(pixelsArray, 8)};
    CByteArray* arrays[] = {array, pixelsArray};
    for (int i = 0; i < 2; ++i) {
        CMediaSampleDataReference* reference = references[i];
        EXPECT_EQ(nullptr, reference->GetData());
        reference->Lock();
        reference->Lock();
        EXPECT_EQ(arrays[i]->GetData(), reference->GetData());
        reference->Unlock();
        EXPECT_EQ(arrays[i]->GetData(), reference->GetData()) << "one lock still held";
        reference->Unlock();
        EXPECT_EQ(nullptr, reference->GetData());
        EXPECT_EQ(arrays[i]->GetLength(), reference->GetLength());
    }
    RObject<CPixelBufferDataReference> pixels(new CPixelBufferDataReference(nullptr, 8));
    pixels->Lock();
    EXPECT_EQ(nullptr, pixels->GetData());
    EXPECT_EQ(0, pixels->GetLength());
    EXPECT_EQ(RESULT_NOT_SUPPORTED, pixels->SetLength(0));
    EXPECT_EQ(8, pixels->GetStride());
    pixels->Unlock();

    RObject<CContainerDataReference> container(new CContainerDataReference(1LL << 40, 512));
    container->Lock();
    EXPECT_EQ(nullptr, container->GetData());
    EXPECT_EQ(512, container->GetLength());
    EXPECT_EQ(1LL << 40, container->GetPosition());
    EXPECT_EQ(RESULT_NOT_SUPPORTED, container->SetLength(1));
    container->Unlock();
}

TEST(CBufferDataReference, LengthStaysWithinTheArray) {
    RObject<CByteArray> array(Bytes(10));
    RObject<CBufferDataReference> reference(new CBufferDataReference(array));
    EXPECT_EQ(10, reference->GetLength());
    EXPECT_EQ(10, reference->GetAvailableLength());
    EXPECT_EQ(RESULT_OK, reference->SetLength(10));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, reference->SetLength(11));
    EXPECT_EQ(10, reference->GetLength());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, reference->SetLength(-1));
    EXPECT_EQ(RESULT_OK, reference->SetLength(4));

    // A new array keeps the used length...
    RObject<CByteArray> longer(Bytes(20));
    EXPECT_EQ(RESULT_OK, reference->SetBuffer(longer));
    EXPECT_EQ(4, reference->GetLength());
    RObject<CByteArray> held(reference->GetBuffer());
    EXPECT_EQ(longer, held);
    // ...but never claims more bytes than the array holds.
    RObject<CByteArray> shorter(Bytes(2));
    reference->SetBuffer(shorter);
    EXPECT_EQ(2, reference->GetLength());
    reference->SetBuffer(longer);
    EXPECT_EQ(4, reference->GetLength());

    RObject<CBufferDataReference> overstated(new CBufferDataReference(array, 1000));
    EXPECT_EQ(10, overstated->GetLength());
    RObject<CBufferDataReference> empty(new CBufferDataReference(nullptr));
    EXPECT_EQ(0, empty->GetLength());
    EXPECT_EQ(RESULT_OK, empty->SetLength(0));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, empty->SetLength(1));
    empty->Lock();
    EXPECT_EQ(nullptr, empty->GetData());
    empty->Unlock();
}

TEST(CAccessUnitDataReference, BytesExistOnlyBetweenLockAndUnlock) {
    RObject<CTestAccessUnit> unit(new CTestAccessUnit());
    EXPECT_EQ(0, unit->GetLength());
    EXPECT_EQ(RESULT_NOT_SUPPORTED, unit->SetLength(3));
    {
        RObject<CLockedDataReference> view(new CLockedDataReference(unit));
        ASSERT_EQ(3, view->GetLength());
        EXPECT_EQ(0, std::memcmp("AU\x01", view->GetData(), 3));
    }
    EXPECT_EQ(0, unit->GetLength());
    EXPECT_EQ(nullptr, unit->GetData());
    RObject<CLockedDataReference> again(new CLockedDataReference(unit));
    EXPECT_EQ(2, again->GetData()[2]);
}

TEST(CLockedDataReference, KeepsTheReferenceLockedForItsLifetime) {
    RObject<CByteArray> array(Bytes(6, 1));
    RObject<CBufferDataReference> reference(new CBufferDataReference(array));
    {
        RObject<CLockedDataReference> view(new CLockedDataReference(reference));
        EXPECT_TRUE(reference->IsLocked());
        EXPECT_EQ(array->GetData(), view->GetData());
        EXPECT_EQ(RESULT_OK, view->SetLength(3));
        EXPECT_EQ(3, view->GetLength());
        EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, view->SetLength(7));
        EXPECT_EQ(0, view->GetStride());
        EXPECT_EQ(2, reference->GetReferenceCount());
    }
    EXPECT_FALSE(reference->IsLocked());
    EXPECT_EQ(1, reference->GetReferenceCount());

    RObject<CPixelBufferDataReference> pixels(new CPixelBufferDataReference(array, 3));
    RObject<CLockedDataReference> pixelView(new CLockedDataReference(pixels));
    EXPECT_EQ(3, pixelView->GetStride());

    RObject<CLockedDataReference> empty(new CLockedDataReference(nullptr));
    EXPECT_EQ(0, empty->GetLength());
    EXPECT_EQ(nullptr, empty->GetData());
    EXPECT_EQ(RESULT_NULL_POINTER, empty->SetLength(1));
    EXPECT_EQ(nullptr, empty->GetDataReference());
}

TEST(CLockedDataReference, TwoThreadsNeverHoldTheSameReferenceTogether) {
    RObject<CByteArray> array(Bytes(64));
    RObject<CBufferDataReference> reference(new CBufferDataReference(array));
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                RObject<CLockedDataReference> view(new CLockedDataReference(reference));
                if (inside.fetch_add(1) != 0) ++overlaps;
                unsigned char* bytes = view->GetData();
                // Nobody else writes while we hold the lock, so our pattern survives.
                std::memset(bytes, t, 64);
                std::this_thread::yield();
                for (int b = 0; b < 64; ++b)
                    if (bytes[b] != t) ++overlaps;
                inside.fetch_sub(1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, overlaps.load());
    EXPECT_FALSE(reference->IsLocked());
}

TEST(CLockedDataReference, AWaitingLockerSeesTheCountBeforeItOwnsTheMonitor) {
    RObject<CByteArray> array(Bytes(4));
    RObject<CBufferDataReference> reference(new CBufferDataReference(array));
    reference->Lock();
    std::mutex mutex;
    std::condition_variable changed;
    bool locked = false;
    std::thread waiter([&] {
        RObject<CLockedDataReference> view(new CLockedDataReference(reference));
        std::lock_guard<std::mutex> hold(mutex);
        locked = true;
        changed.notify_all();
    });
    // The count rises before the waiter gets the monitor.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (reference->GetLockCount() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(2, reference->GetLockCount());
    {
        std::lock_guard<std::mutex> hold(mutex);
        EXPECT_FALSE(locked);
    }
    reference->Unlock();
    {
        std::unique_lock<std::mutex> hold(mutex);
        EXPECT_TRUE(changed.wait_for(hold, std::chrono::seconds(30), [&] { return locked; }));
    }
    waiter.join();
    EXPECT_EQ(0, reference->GetLockCount());
}

// Stand-ins for the elementary-stream code's access-unit makers.
struct MakerLog {
    int calls = 0;
    unsigned format = 0;
    CObject* configuration = nullptr;
    int result = RESULT_OK;
};
MakerLog makerLog;

int TestMaker(unsigned format, CObject* configuration, CByteArray*, CMemoryDataReference*& out) {
    ++makerLog.calls;
    makerLog.format = format;
    makerLog.configuration = configuration;
    if (makerLog.result < 0) return makerLog.result;
    out = new CTestAccessUnit();
    return makerLog.result;
}

class CTestDecoderExtension : public CMediaPropertiesExtension {
public:
    CTestDecoderExtension()
        : CMediaPropertiesExtension(FourCharCode("tavc")), configuration(new CObject(1)) {}
    ~CTestDecoderExtension() override { configuration->Release(); }
    CObject* configuration;
};

CObject* TestConfiguration(CObject* extension) {
    return AddReference(static_cast<CTestDecoderExtension*>(extension)->configuration);
}

RObject<CVideoProperties> Properties(const char (&format)[5], int width) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(FourCharCode(format));
    if (width > 0) properties->SetWidth(width);
    return properties;
}

TEST(CMemoryDataReference, CreatePicksTheReferenceForTheFormat) {
    RObject<CByteArray> array(Bytes(64));
    struct Case {
        const char* what;
        RObject<CVideoProperties> properties;
        uint32_t expectedType;
        int expectedStride;
    } cases[] = {
        {"packed 4:2:2 with a width", Properties("UYVY", 16), FourCharCode("pbdr"), 32},
        {"BGRA with a width", Properties("BGRA", 5), FourCharCode("pbdr"), 20},
        {"uncompressed family root without a stride", Properties("YUV ", 16), FourCharCode("bdr "), 0},
        {"uncompressed pixels without a width", Properties("UYVY", 0), FourCharCode("bdr "), 0},
        {"H.264 without its extension", Properties("h264", 16), FourCharCode("bdr "), 0},
        {"MPEG-2 with no maker present", Properties("mp2v", 16), FourCharCode("bdr "), 0},
        {"anything else", Properties("jpeg", 16), FourCharCode("bdr "), 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryDataReference* made = nullptr;
        ASSERT_EQ(RESULT_OK, CMemoryDataReference::Create(c.properties, array, made));
        RObject<CMemoryDataReference> reference(made);
        ASSERT_NE(nullptr, made);
        EXPECT_TRUE(reference->IsType(c.expectedType));
        EXPECT_EQ(1, reference->GetReferenceCount());
        EXPECT_EQ(64, reference->GetLength());
        if (c.expectedStride > 0) {
            EXPECT_EQ(c.expectedStride, static_cast<CPixelBufferDataReference*>(made)->GetStride());
        }
        CMemoryDataReference* again = nullptr;
        ASSERT_EQ(RESULT_OK, CMemoryDataReference::Create(c.properties, array, 5, again));
        EXPECT_EQ(made->GetType(), again->GetType()) << "the extra integer changes nothing";
        again->Release();
    }
    CMemoryDataReference* untouched = nullptr;
    EXPECT_EQ(RESULT_ARGUMENT_NULL, CMemoryDataReference::Create(nullptr, array, untouched));
    EXPECT_EQ(nullptr, untouched);
}

TEST(CMemoryDataReference, CreateHandsCodedFormatsToTheirMakers) {
    CMemoryDataReference::RegisterAccessUnitMaker(FourCharCode("h264"), TestMaker, FourCharCode("tavc"),
                                                  TestConfiguration);
    CMemoryDataReference::RegisterAccessUnitMaker(FourCharCode("mp2v"), TestMaker);
    RObject<CByteArray> array(Bytes(8));
    makerLog = MakerLog();

    // Without the extension the H.264 bytes still travel as a buffer.
    CMemoryDataReference* made = nullptr;
    ASSERT_EQ(RESULT_OK, CMemoryDataReference::Create(Properties("x264", 16), array, made));
    EXPECT_TRUE(made->IsType(FourCharCode("bdr ")));
    made->Release();
    EXPECT_EQ(0, makerLog.calls);

    // With it, the maker gets the sample's own format and the configuration.
    RObject<CVideoProperties> avc(Properties("x264", 16));
    RObject<CTestDecoderExtension> extension(new CTestDecoderExtension());
    ASSERT_EQ(RESULT_OK, avc->AddExtension(extension));
    ASSERT_EQ(RESULT_OK, CMemoryDataReference::Create(avc, array, made));
    EXPECT_TRUE(made->IsType(FourCharCode("audr")));
    made->Release();
    EXPECT_EQ(1, makerLog.calls);
    EXPECT_EQ(FourCharCode("x264"), makerLog.format);
    EXPECT_EQ(extension->configuration, makerLog.configuration);
    EXPECT_EQ(1, extension->configuration->GetReferenceCount())
        << "the configuration reference was given back";

    // MPEG-2 needs no extension; a maker's failure is passed on and out stays as it was.
    ASSERT_EQ(RESULT_OK, CMemoryDataReference::Create(Properties("hdv ", 16), array, made));
    EXPECT_EQ(FourCharCode("hdv "), makerLog.format);
    EXPECT_EQ(nullptr, makerLog.configuration);
    made->Release();
    makerLog.result = RESULT_FORMAT_ERROR;
    CMemoryDataReference* untouched = nullptr;
    EXPECT_EQ(RESULT_FORMAT_ERROR, CMemoryDataReference::Create(Properties("mp2v", 16), array, untouched));
    EXPECT_EQ(nullptr, untouched);

    CMemoryDataReference::RegisterAccessUnitMaker(FourCharCode("h264"), nullptr);
    CMemoryDataReference::RegisterAccessUnitMaker(FourCharCode("mp2v"), nullptr);
    ASSERT_EQ(RESULT_OK, CMemoryDataReference::Create(avc, array, made));
    EXPECT_TRUE(made->IsType(FourCharCode("bdr ")));
    made->Release();
}

TEST(CreateDataReference, ExportedMakersFillTheirHandles) {
    RObject<CByteArray> array(Bytes(12, 3));
    RObject<CMediaSampleDataReference> video;
    ASSERT_EQ(RESULT_OK, CreateVideoDataReference(array, 6, video));
    ASSERT_TRUE(video->IsType(FourCharCode("pbdr")));
    EXPECT_EQ(6, static_cast<CPixelBufferDataReference*>(video.ObjectPointer())->GetStride());
    RObject<CMediaSampleDataReference> audio;
    ASSERT_EQ(RESULT_OK, CreateAudioDataReference(array, audio));
    EXPECT_TRUE(audio->IsType(FourCharCode("bdr ")));
    EXPECT_EQ(12, audio->GetLength());
    RObject<CLockedDataReference> view;
    ASSERT_EQ(RESULT_OK, CreateLockedDataReference(audio, view));
    EXPECT_EQ(array->GetData(), view->GetData());
    // Replacing the handle's view unlocks the reference.
    ASSERT_EQ(RESULT_OK, CreateLockedDataReference(nullptr, view));
    EXPECT_FALSE(audio->IsLocked());
}

} // namespace
