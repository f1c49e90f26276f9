#include "CByteArray.h"
#include "CPool.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CContainerDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleQueue.h"
#include "Media/CInterlacedMetadata.h"
#include "Media/CMetadata.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CSubtitleSample.h"
#include "Media/CVideoSample.h"
#include "CSynchronizedQueue.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

TEST(CMediaSample, CompositionTrimSplitsIntoStartAndEnd) {
    const struct {
        int start, end, result, trim;
    } cases[] = {
        {2, 0, RESULT_OK, -2},
        {0, 3, RESULT_OK, 3},
        {0, 0, RESULT_OK, 7}, // both 0: unchanged from the starting trim
        {1, 1, RESULT_ARGUMENT_OUT_OF_RANGE, 7},
        {-1, 0, RESULT_ARGUMENT_OUT_OF_RANGE, 7},
        {0, -1, RESULT_ARGUMENT_OUT_OF_RANGE, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "," << c.end);
        RObject<CVideoSample> sample(new CVideoSample(0, 1001, 0));
        sample->SetTrim(7);
        EXPECT_EQ(c.result, sample->SetCompositionTrim(c.start, c.end));
        EXPECT_EQ(c.trim, sample->GetTrim());
        int start = -9, end = -9;
        sample->GetCompositionTrim(start, end);
        EXPECT_EQ(c.trim <= 0 ? -c.trim : 0, start);
        EXPECT_EQ(c.trim > 0 ? c.trim : 0, end);
    }
    RObject<CVideoSample> extreme(new CVideoSample(0, 0, 0));
    extreme->SetTrim(INT_MIN);
    int start = 0, end = 0;
    extreme->GetCompositionTrim(start, end);
    EXPECT_EQ(INT_MAX, start);
}

TEST(CMediaSample, CompositionWindowOfAVideoSample) {
    RObject<CVideoSample> sample(new CVideoSample(2, 1001, 2002));
    sample->SetTime(1000);
    EXPECT_EQ(3002, sample->GetCompositionTime());
    EXPECT_EQ(1001, sample->GetCompositionDuration());
    const struct {
        int64_t t;
        bool inside;
    } times[] = {{3001, false}, {3002, true}, {4002, true}, {4003, false}};
    for (const auto& c : times)
        EXPECT_EQ(c.inside, sample->ContainsCompositionTime(c.t)) << c.t;

    // Trimmed at the start: the window shrinks by the trim, whichever side.
    sample->SetCompositionTrim(1, 0);
    EXPECT_EQ(1000, sample->GetCompositionDuration());
    EXPECT_TRUE(sample->ContainsCompositionTime(4001));
    EXPECT_FALSE(sample->ContainsCompositionTime(4002));

    // Moving the decode time keeps the composition time.
    EXPECT_EQ(RESULT_OK, sample->AdjustTime(-1001));
    EXPECT_EQ(-1, sample->GetTime());
    EXPECT_EQ(3003, sample->GetCompositionOffset());
    EXPECT_EQ(3002, sample->GetCompositionTime());

    // A sample that is decoded but not shown covers no time at all.
    sample->SetHint(static_cast<int>(0x80000000u));
    EXPECT_EQ(0, sample->GetCompositionDuration());
    for (int64_t t : {INT64_MIN, int64_t{3002}, int64_t{3500}, INT64_MAX})
        EXPECT_FALSE(sample->ContainsCompositionTime(t)) << t;
}

TEST(CMediaSample, WindowsAtTheEdgesOfTimeDoNotOverflow) {
    RObject<CVideoSample> late(new CVideoSample(0, INT_MAX, 0));
    late->SetTime(INT64_MAX - 10);
    EXPECT_TRUE(late->ContainsCompositionTime(INT64_MAX));
    EXPECT_FALSE(late->ContainsCompositionTime(INT64_MIN));
    // A trim longer than the sample leaves nothing to show.
    RObject<CSubtitleSample> cue(new CSubtitleSample(10));
    cue->SetTrim(INT_MIN);
    EXPECT_LT(cue->GetCompositionDuration(), 0);
    EXPECT_FALSE(cue->ContainsCompositionTime(0));
}

TEST(CVideoSample, PictureTypeAndStructureStayInTheirRange) {
    RObject<CVideoSample> sample(new CVideoSample(1, 0, 0));
    for (int value : {0, 1, 2}) {
        EXPECT_EQ(RESULT_OK, sample->SetPictureType(value));
        EXPECT_EQ(value, sample->GetPictureType());
        EXPECT_EQ(RESULT_OK, sample->SetPictureStructure(value));
        EXPECT_EQ(value, sample->GetPictureStructure());
    }
    for (int value : {3, -1, INT_MIN}) {
        EXPECT_EQ(RESULT_NOT_SUPPORTED, sample->SetPictureType(value)) << value;
        EXPECT_EQ(RESULT_NOT_SUPPORTED, sample->SetPictureStructure(value)) << value;
    }
    EXPECT_EQ(2, sample->GetPictureType());
    EXPECT_STREQ("B", CVideoSample::PictureType[2]);
    EXPECT_EQ(nullptr, CVideoSample::PictureType[3]);
    EXPECT_STREQ("U", CVideoSample::PictureStructure[1]);
    EXPECT_EQ(nullptr, CVideoSample::PictureStructure[3]);
}

TEST(CAudioSample, DurationIsPacketsTimesFrames) {
    RObject<CAudioSample> sample(new CAudioSample(10, 1024));
    EXPECT_EQ(10240, sample->GetDuration());
    EXPECT_TRUE(sample->IsType(FourCharCode("asmp")));
    // Counts from a damaged header must not wrap into a small duration.
    sample->SetPackets(1 << 20);
    sample->SetFrames(1 << 20);
    EXPECT_EQ(INT_MAX, sample->GetDuration());
    sample->SetFrames(-(1 << 20));
    EXPECT_EQ(INT_MIN, sample->GetDuration());
    RObject<CAudioSample> copy(new CAudioSample(sample));
    EXPECT_EQ(1 << 20, copy->GetPackets());
    EXPECT_EQ(-(1 << 20), copy->GetFrames());
    RObject<CAudioSample> blank(new CAudioSample(nullptr));
    EXPECT_EQ(0, blank->GetDuration());
}

TEST(CVideoSample, CopiesShareThePayloadAndDuplicateTheAtom) {
    RObject<CByteArray> payload(new CByteArray(nullptr, 4));
    RObject<CBufferDataReference> reference(new CBufferDataReference(payload));
    RObject<CVideoSample> original(new CVideoSample(2, 1001, 2002));
    original->SetTime(5);
    original->SetHint(3);
    original->SetTrim(-1);
    original->SetFrameNumber(42);
    original->SetPictureStructure(1);
    original->SetDataReference(reference);
    original->SetProperty("mpeg2.temporal_reference", 9);
    const unsigned char atom[] = {0, 0, 0, 8, 'a', 't', 'o', 'm'};
    original->SetAtomData(atom, sizeof atom);
    RObject<CVideoSample> grand(new CVideoSample(0, 0, 0));
    original->SetOriginal(grand);

    RObject<CVideoSample> copy(new CVideoSample(original));
    EXPECT_TRUE(copy->IsType(FourCharCode("vsmp")));
    EXPECT_EQ(5, copy->GetTime());
    EXPECT_EQ(3, copy->GetHint());
    EXPECT_EQ(-1, copy->GetTrim());
    EXPECT_EQ(42, copy->GetFrameNumber());
    EXPECT_EQ(2, copy->GetPictureType());
    EXPECT_EQ(1, copy->GetPictureStructure());
    EXPECT_EQ(1001, copy->GetDuration());
    EXPECT_EQ(2002, copy->GetCompositionOffset());
    int value = 0;
    copy->GetProperty("mpeg2.temporal_reference", value);
    EXPECT_EQ(9, value);
    RObject<CMediaSampleDataReference> shared(copy->GetDataReference());
    EXPECT_EQ(reference.ObjectPointer(), shared.ObjectPointer());
    RObject<CMediaSample> noOriginal(copy->GetOriginal());
    EXPECT_EQ(nullptr, noOriginal.ObjectPointer());

    ASSERT_EQ(8, copy->GetAtomLength());
    EXPECT_NE(original->GetAtomData(), copy->GetAtomData());
    EXPECT_EQ(0, std::memcmp(atom, copy->GetAtomData(), sizeof atom));
    copy->GetAtomData()[4] = 'X';
    EXPECT_EQ('a', original->GetAtomData()[4]);

    EXPECT_EQ(RESULT_OK, copy->SetAtomData(nullptr, 0));
    EXPECT_EQ(nullptr, copy->GetAtomData());
    EXPECT_EQ(0, copy->GetAtomLength());
    RObject<CByteArray> none(copy->GetAtom());
    EXPECT_EQ(nullptr, none.ObjectPointer());
}

TEST(CMediaSample, LockedDataReferenceReachesThePayload) {
    RObject<CSubtitleSample> cue(new CSubtitleSample(250));
    {
        RObject<CLockedDataReference> empty(cue->GetLockedDataReference());
        EXPECT_EQ(nullptr, empty->GetData());
        EXPECT_EQ(RESULT_NULL_POINTER, empty->SetLength(0));
    }
    const unsigned char text[] = "hello";
    RObject<CByteArray> bytes(new CByteArray(text, 5));
    RObject<CBufferDataReference> reference(new CBufferDataReference(bytes));
    EXPECT_FALSE(cue->HasDataReference());
    cue->SetDataReference(reference);
    EXPECT_TRUE(cue->HasDataReference());
    {
        RObject<CLockedDataReference> view(cue->GetLockedDataReference());
        EXPECT_EQ(0, std::memcmp(text, view->GetData(), 5));
        EXPECT_TRUE(reference->IsLocked());
    }
    EXPECT_FALSE(reference->IsLocked());
    cue->SetDataReference(nullptr);
    EXPECT_EQ(1, reference->GetReferenceCount());
}

RObject<CMetadataElement> Caption(uint32_t type, uint8_t first, uint8_t second) {
    auto* element = static_cast<CC608Metadata*>(CMetadataElement::New(type));
    element->SetData(first, second);
    return RObject<CMetadataElement>(element);
}

TEST(CMediaSample, CopiesGetTheirOwnMetadataCollection) {
    RObject<CVideoSample> bare(new CVideoSample(0, 0, 0));
    RObject<CVideoSample> bareCopy(new CVideoSample(bare));
    RObject<CMetadata> empty(bareCopy->GetMetadata());
    ASSERT_NE(nullptr, empty.ObjectPointer());
    EXPECT_EQ(0, empty->GetElementCount());

    RObject<CMetadata> metadata(new CMetadata());
    RObject<CMetadataElement> caption(Caption(FourCharCode("c618"), 0x94, 0x2C));
    metadata->AddElement(caption);
    bare->SetMetadata(metadata);
    RObject<CVideoSample> copy(new CVideoSample(bare));
    RObject<CMetadata> copied(copy->GetMetadata());
    EXPECT_NE(metadata.ObjectPointer(), copied.ObjectPointer());
    // The elements themselves are shared until a copy makes them its own.
    RObject<CMetadataElement> sharedCaption(copied->GetElement(FourCharCode("c618")));
    EXPECT_EQ(caption.ObjectPointer(), sharedCaption.ObjectPointer());
    RObject<CMetadataElement> extra(Caption(FourCharCode("c628"), 1, 2));
    copied->AddElement(extra);
    EXPECT_FALSE(metadata->ContainsElement(FourCharCode("c628")));
}

TEST(CMediaSample, LocalMetadataCopyDuplicatesOnlyTheCaptions) {
    RObject<CMetadata> metadata(new CMetadata());
    RObject<CMetadataElement> timeCode(CMetadataElement::New(FourCharCode("ltc ")));
    RObject<CMetadataElement> field1(Caption(FourCharCode("c618"), 0x94, 0x2C));
    RObject<CMetadataElement> dark(CMetadataElement::New(FourCharCode("c708")));
    metadata->AddElement(field1);
    metadata->AddElement(timeCode);
    metadata->AddElement(dark);
    RObject<CVideoSample> source(new CVideoSample(0, 1001, 0));
    source->SetMetadata(metadata);
    RObject<CVideoSample> copy(new CVideoSample(source));

    ASSERT_EQ(RESULT_OK, copy->MakeLocalMetadataCopy());
    RObject<CMetadata> own(copy->GetMetadata());
    EXPECT_TRUE(own->IsLocalCopy());
    EXPECT_EQ(3, own->GetElementCount());
    RObject<CMetadataElement> sameTime(own->GetElement(FourCharCode("ltc ")));
    EXPECT_EQ(timeCode.ObjectPointer(), sameTime.ObjectPointer());
    RObject<CMetadataElement> ownCaption(own->GetElement(FourCharCode("c618")));
    ASSERT_NE(nullptr, ownCaption.ObjectPointer());
    EXPECT_NE(field1.ObjectPointer(), ownCaption.ObjectPointer());
    uint8_t first = 0, second = 0;
    static_cast<CC608Metadata*>(ownCaption.ObjectPointer())->GetData(first, second);
    EXPECT_EQ(0x94, first);
    EXPECT_EQ(0x2C, second);
    RObject<CMetadataElement> ownDark(own->GetElement(FourCharCode("c708")));
    ASSERT_NE(nullptr, ownDark.ObjectPointer());
    EXPECT_NE(dark.ObjectPointer(), ownDark.ObjectPointer());

    // Editing the copy's caption leaves the source's alone.
    static_cast<CC608Metadata*>(ownCaption.ObjectPointer())->SetData(1, 2);
    static_cast<CC608Metadata*>(field1.ObjectPointer())->GetData(first, second);
    EXPECT_EQ(0x94, first);

    // Once is enough: a second call changes nothing.
    ASSERT_EQ(RESULT_OK, copy->MakeLocalMetadataCopy());
    RObject<CMetadataElement> still(own->GetElement(FourCharCode("c618")));
    EXPECT_EQ(ownCaption.ObjectPointer(), still.ObjectPointer());
    EXPECT_FALSE(metadata->IsLocalCopy());

    RObject<CVideoSample> none(new CVideoSample(0, 0, 0));
    EXPECT_EQ(RESULT_OK, none->MakeLocalMetadataCopy());
}

TEST(CMediaSample, LocalMetadataCopyServesAnInterlacedCollectionToo) {
    RObject<CMetadata> field1(new CMetadata());
    RObject<CMetadataElement> caption(Caption(FourCharCode("c618"), 0x94, 0x20));
    field1->AddElement(caption);
    RObject<CInterlacedMetadata> frame(new CInterlacedMetadata(field1, nullptr));
    frame->AddElement(caption);
    RObject<CVideoSample> sample(new CVideoSample(0, 0, 0));
    sample->SetMetadata(frame);
    ASSERT_EQ(RESULT_OK, sample->MakeLocalMetadataCopy());
    EXPECT_TRUE(frame->IsLocalCopy());
    RObject<CMetadataElement> own(frame->GetElement(FourCharCode("c618")));
    EXPECT_NE(caption.ObjectPointer(), own.ObjectPointer());
}

// A pool of video samples, as a reader keeps one.
class CVideoSamplePool : public CPool<CVideoSample> {
public:
    CVideoSample* New() override { return new CVideoSample(0, 0, 0); }
};

TEST(CMediaSample, APooledSampleComesBackCleanAndKeepsItsBuffer) {
    RObject<CVideoSamplePool> pool(new CVideoSamplePool());
    RObject<CByteArray> bytes(new CByteArray(nullptr, 100));
    RObject<CBufferDataReference> buffer(new CBufferDataReference(bytes));

    CVideoSample* sample = pool->Get();
    sample->SetTime(77);
    sample->SetHint(1);
    sample->SetTrim(3);
    sample->SetFrameNumber(5);
    sample->SetDuration(1001);
    sample->SetCompositionOffset(9);
    sample->SetPictureType(1);
    sample->SetAtomData(reinterpret_cast<const unsigned char*>("atom"), 4);
    sample->SetProperty("key", 1);
    sample->SetDataReference(buffer);
    RObject<CVideoSample> from(new CVideoSample(0, 0, 0));
    sample->SetOriginal(from);
    RObject<CMetadata> metadata(new CMetadata());
    sample->SetMetadata(metadata);
    sample->Release();
    ASSERT_EQ(1, pool->GetAvailable());
    EXPECT_EQ(1, from->GetReferenceCount());
    EXPECT_EQ(1, metadata->GetReferenceCount());

    RObject<CVideoSample> again(pool->Get());
    ASSERT_EQ(sample, again.ObjectPointer());
    EXPECT_EQ(0, again->GetTime());
    EXPECT_EQ(0, again->GetHint());
    EXPECT_EQ(0, again->GetTrim());
    EXPECT_EQ(0, again->GetFrameNumber());
    EXPECT_EQ(0, again->GetDuration());
    EXPECT_EQ(0, again->GetCompositionOffset());
    EXPECT_EQ(0, again->GetPictureType());
    EXPECT_EQ(nullptr, again->GetAtomData());
    EXPECT_EQ(0, again->GetPropertyCount());
    // The buffer stays for refilling, emptied.
    RObject<CMediaSampleDataReference> kept(again->GetDataReference());
    EXPECT_EQ(buffer.ObjectPointer(), kept.ObjectPointer());
    EXPECT_EQ(0, buffer->GetLength());
    EXPECT_EQ(100, buffer->GetAvailableLength());

    // A payload that is not in memory is let go.
    RObject<CContainerDataReference> inFile(new CContainerDataReference(0, 10));
    again->SetDataReference(inFile);
    again = nullptr;
    EXPECT_EQ(1, inFile->GetReferenceCount());
    // A pixel buffer is memory too, and keeps its length.
    RObject<CPixelBufferDataReference> pixels(new CPixelBufferDataReference(bytes, 10));
    RObject<CVideoSample> third(pool->Get());
    third->SetDataReference(pixels);
    third = nullptr;
    EXPECT_EQ(2, pixels->GetReferenceCount());
    EXPECT_EQ(100, pixels->GetLength());
}

TEST(CMediaSampleQueue, CapacityRoundsUpAndDurationsFollowTheSamples) {
    RObject<CMediaSampleQueue> queue(new CMediaSampleQueue(5));
    EXPECT_EQ(8, queue->GetCapacity());
    std::vector<RObject<CVideoSample>> samples;
    for (int i = 0; i < 9; ++i)
        samples.emplace_back(new CVideoSample(0, 100 + i, 0));
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(RESULT_OK, queue->Enqueue(samples[i].ObjectPointer()));
    EXPECT_EQ(RESULT_ARRAY_FULL, queue->Enqueue(samples[8].ObjectPointer()));
    EXPECT_TRUE(queue->Overflowed());
    EXPECT_EQ(800 + 28, queue->GetDuration());
    EXPECT_EQ(1, samples[8]->GetReferenceCount());

    queue->Clear();
    EXPECT_EQ(0, queue->GetDuration());
    EXPECT_EQ(0, queue->GetTime());
    EXPECT_EQ(1, samples[0]->GetReferenceCount());

    for (const auto& [capacity, expected] :
         {std::pair{1, 1}, {2, 2}, {3, 4}, {0, 1}, {-4, 1}, {1024, 1024}}) {
        RObject<CMediaSampleQueue> sized(new CMediaSampleQueue(capacity));
        EXPECT_EQ(expected, sized->GetCapacity()) << capacity;
    }
}

TEST(CMediaSampleQueue, DequeueAndRequeueMoveDurationBetweenTimeAndWaiting) {
    RObject<CMediaSampleQueue> queue(new CMediaSampleQueue(4));
    RObject<CVideoSample> a(new CVideoSample(0, 1001, 0));
    RObject<CAudioSample> b(new CAudioSample(1, 1001));
    queue->Enqueue(a.ObjectPointer());
    queue->Enqueue(b.ObjectPointer());
    RObject<CMediaSample> first(queue->Dequeue());
    EXPECT_EQ(a.ObjectPointer(), first.ObjectPointer());
    EXPECT_EQ(1001, queue->GetTime());
    EXPECT_EQ(1001, queue->GetDuration());
    ASSERT_EQ(RESULT_OK, queue->Requeue(first.ObjectPointer()));
    EXPECT_EQ(0, queue->GetTime());
    EXPECT_EQ(2002, queue->GetDuration());
    RObject<CMediaSample> again(queue->Dequeue());
    EXPECT_EQ(a.ObjectPointer(), again.ObjectPointer());
    RObject<CMediaSample> second(queue->Dequeue());
    EXPECT_EQ(b.ObjectPointer(), second.ObjectPointer());
    EXPECT_EQ(nullptr, queue->Dequeue());
    EXPECT_EQ(2002, queue->GetTime());
    EXPECT_EQ(0, queue->GetDuration());

    // Only samples go in, whichever form is called.
    RObject<CObject> stranger(new CObject(FourCharCode("xxxx")));
    CQueue* plain = queue;
    EXPECT_EQ(RESULT_TYPE_MISMATCH, plain->Enqueue(stranger));
    EXPECT_EQ(RESULT_TYPE_MISMATCH, plain->Requeue(stranger));
    EXPECT_EQ(RESULT_OK, plain->Enqueue(a.ObjectPointer()));
    EXPECT_EQ(1001, queue->GetDuration());
}

TEST(CMediaSampleQueue, WrappedForThreadsTheBooksStayExact) {
    RObject<CMediaSampleQueue> queue(new CMediaSampleQueue(64));
    RObject<CSynchronizedQueue> shared(CQueue::Synchronized(queue));
    constexpr int kPerProducer = 2000;
    std::vector<std::thread> threads;
    std::atomic<int> taken{0};
    for (int p = 0; p < 2; ++p) {
        threads.emplace_back([&] {
            for (int i = 0; i < kPerProducer;) {
                RObject<CAudioSample> sample(new CAudioSample(1, 10));
                if (shared->Enqueue(sample.ObjectPointer()) == RESULT_OK)
                    ++i;
                else
                    std::this_thread::yield();
            }
        });
    }
    threads.emplace_back([&] {
        while (taken.load() < 2 * kPerProducer) {
            if (CObject* item = shared->Dequeue()) {
                item->Release();
                ++taken;
            } else {
                std::this_thread::yield();
            }
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(2 * kPerProducer * 10, queue->GetTime());
    EXPECT_EQ(0, queue->GetDuration());
}

} // namespace
