// The MXF reader core over small files built with the model: the partition
// chain read on demand, index lookups across partitions, the reorder pass,
// and damaged files that must end in an error rather than a crash or a hang.
#include "CMemoryStream.h"
#include "Media/Mxf/CMxfEssenceContainer.h"
#include "Media/Mxf/CMxfIndexTableSegment.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPreface.h"
#include "Media/Mxf/CMxfRandomIndex.h"
#include "Media/Mxf/CMxfReader.h"
#include "Media/Mxf/MxfLabels.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

constexpr uint32_t kIndexSid = 2;
constexpr uint32_t kBodySid = 1;
const MxfUL kPictureKey{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                        0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x01};

// A reader of one frame-wrapped essence container (index SID 2, body SID 1).
class CoreReader : public CMxfSinglePackageReader {
public:
    const MxfUL& GetOperationalPattern() override { return MXF_OPERATIONAL_PATTERN_1A_MULTITRACK; }
    int GetMaterialPackage() override {
        indexSid = kIndexSid;
        bodySid = kBodySid;
        return RESULT_OK;
    }
    CMxfEssenceContainer* NewEssenceContainer() override { return new CMxfUnitEssenceContainer(); }
};

// What a test file holds: edit units of distinct sizes, cut into body
// partitions, each partition's index segment in the partition that follows
// it (as ffmpeg writes them), the last one in the footer.
struct Plan {
    std::vector<int> partitionUnits{5, 5, 5};
    std::vector<int8_t> temporal; // per edit unit, 0 when absent
    bool rip = true;
    bool footerOffsetInHeader = true;
};

int UnitSize(int unit) {
    return 10 + unit;
}

struct File {
    Bytes bytes;
    std::vector<int64_t> valueAt; // file position of each edit unit's value
    std::vector<int64_t> partitions;
};

void Append(Bytes& to, CMemoryStream* stream) {
    const int64_t length = stream->GetLength();
    Bytes part(static_cast<size_t>(length));
    stream->Seek(0, CStream::Begin);
    stream->Read(part.data(), static_cast<int>(length));
    to.insert(to.end(), part.begin(), part.end());
}

RObject<CMxfObjectList> Segment(int start, int count, const Plan& plan) {
    RObject<CMxfObjectList> list(new CMxfObjectList());
    RObject<CMxfIndexTableSegment> segment(new CMxfIndexTableSegment());
    EXPECT_EQ(segment->Initialize(), 0);
    segment->SetEditRate(MxfRational(25, 1));
    segment->SetStartPosition(start);
    segment->SetDuration(count);
    segment->SetIndexStream(kIndexSid);
    segment->SetBodyStream(kBodySid);
    RObject<CMxfIndexEntryArrayItem> array;
    EXPECT_EQ(segment->GetIndexEntryArray(array), 0);
    int64_t offset = 0;
    for (int u = 0; u < start; ++u)
        offset += 20 + UnitSize(u);
    for (int u = start; u < start + count; ++u) {
        MxfIndexEntry entry;
        entry.TemporalOffset =
            u < static_cast<int>(plan.temporal.size()) ? plan.temporal[static_cast<size_t>(u)] : 0;
        entry.Flags = 0x80;
        entry.StreamOffset = offset;
        array->AddEntry(entry);
        offset += 20 + UnitSize(u);
    }
    list->Add(segment.ObjectPointer());
    return list;
}

File Build(const Plan& plan) {
    File file;
    RObject<CMxfObjectList> header(new CMxfObjectList());
    RObject<CMxfPreface> preface(new CMxfPreface());
    EXPECT_EQ(preface->Initialize(), 0);
    header->Add(preface.ObjectPointer());
    std::vector<RObject<CMxfPartition>> packs;
    int64_t bodyOffset = 0;
    int unit = 0;
    auto write = [&](const MxfUL& key, CMxfObjectList* metadata, CMxfObjectList* index, int units) {
        RObject<CMxfPartition> pack(new CMxfPartition(key));
        pack->SetThisPartition(static_cast<int64_t>(file.bytes.size()));
        pack->SetPreviousPartition(packs.empty() ? nullptr : packs.back().ObjectPointer());
        pack->SetOperationalPattern(MXF_OPERATIONAL_PATTERN_1A_MULTITRACK);
        pack->SetHeaderByteCount(metadata != nullptr ? metadata->GetSize() : 0);
        pack->SetIndexByteCount(index != nullptr ? index->GetSize() : 0);
        pack->SetIndexStream(index != nullptr ? kIndexSid : 0);
        pack->SetBodyStream(units > 0 ? kBodySid : 0);
        pack->SetBodyOffset(units > 0 ? bodyOffset : 0);
        file.partitions.push_back(pack->GetThisPartition());
        RObject<CMemoryStream> out(new CMemoryStream());
        EXPECT_GE(pack->Write(out), 0);
        if (metadata != nullptr) {
            EXPECT_GE(metadata->Write(out), 0);
        }
        if (index != nullptr) {
            EXPECT_GE(index->Write(out), 0);
        }
        Append(file.bytes, out);
        for (int k = 0; k < units; ++k, ++unit) {
            const int size = UnitSize(unit);
            file.bytes.insert(file.bytes.end(), kPictureKey.GetBytes(), kPictureKey.GetBytes() + 16);
            const unsigned char length[4] = {0x83, 0, 0, static_cast<unsigned char>(size)};
            file.bytes.insert(file.bytes.end(), length, length + 4);
            file.valueAt.push_back(static_cast<int64_t>(file.bytes.size()));
            file.bytes.insert(file.bytes.end(), static_cast<size_t>(size), static_cast<unsigned char>(unit));
            bodyOffset += 20 + size;
        }
        packs.push_back(pack);
    };
    write(MXF_CLOSED_COMPLETE_HEADER_PARTITION, header, nullptr, 0);
    int start = 0;
    for (size_t p = 0; p < plan.partitionUnits.size(); ++p) {
        RObject<CMxfObjectList> index;
        if (p > 0) {
            const int count = plan.partitionUnits[p - 1];
            index = Segment(start, count, plan);
            start += count;
        }
        write(MXF_CLOSED_COMPLETE_BODY_PARTITION, nullptr, index, plan.partitionUnits[p]);
    }
    RObject<CMxfObjectList> last(Segment(start, plan.partitionUnits.back(), plan));
    write(MXF_CLOSED_COMPLETE_FOOTER_PARTITION, nullptr, last, 0);
    // The header learns where the footer is.
    if (plan.footerOffsetInHeader) {
        const int64_t footer = packs.back()->GetThisPartition();
        for (int i = 0; i < 8; ++i)
            file.bytes[static_cast<size_t>(20 + 8 + 8 + 8 + i)] =
                static_cast<unsigned char>(footer >> (56 - 8 * i));
    }
    if (plan.rip) {
        RObject<CMxfRandomIndex> rip(new CMxfRandomIndex());
        for (RObject<CMxfPartition>& pack : packs)
            rip->AddPartition(pack);
        RObject<CMemoryStream> out(new CMemoryStream());
        EXPECT_GE(rip->Write(out), 0);
        Append(file.bytes, out);
    }
    return file;
}

RObject<CStream> StreamOf(const Bytes& bytes) {
    RObject<CMemoryStream> stream(new CMemoryStream(static_cast<int>(bytes.size())));
    stream->Write(bytes.data(), static_cast<int>(bytes.size()));
    stream->Seek(0, CStream::Begin);
    return RObject<CStream>(AddReference(static_cast<CStream*>(stream.ObjectPointer())));
}

// A closed header partition of a preface alone and the index, ready to read.
RObject<CMemoryStream> HeaderPartition(CMxfObjectList* index) {
    RObject<CMxfObjectList> header(new CMxfObjectList());
    RObject<CMxfPreface> preface(new CMxfPreface());
    EXPECT_EQ(preface->Initialize(), 0);
    header->Add(preface.ObjectPointer());
    RObject<CMxfPartition> pack(new CMxfPartition(MXF_CLOSED_COMPLETE_HEADER_PARTITION));
    pack->SetHeaderByteCount(header->GetSize());
    pack->SetIndexByteCount(index->GetSize());
    pack->SetIndexStream(kIndexSid);
    RObject<CMemoryStream> out(new CMemoryStream());
    EXPECT_GE(pack->Write(out), 0);
    EXPECT_GE(header->Write(out), 0);
    EXPECT_GE(index->Write(out), 0);
    out->Seek(0, CStream::Begin);
    return out;
}

} // namespace

TEST(MxfReaderCore, EditUnitsAreFoundInAnyOrderWithAndWithoutTheRandomIndexPack) {
    const struct {
        const char* name;
        bool rip, footerOffset;
    } cases[] = {
        {"random index pack", true, true},
        {"footer offset only", false, true},
        {"forward search only", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Plan plan;
        plan.rip = c.rip;
        plan.footerOffsetInHeader = c.footerOffset;
        const File file = Build(plan);
        RObject<CStream> stream = StreamOf(file.bytes);
        RObject<CoreReader> reader(new CoreReader());
        ASSERT_EQ(reader->ReadHeaderMetadata(stream), 0);
        // Opening reads no body partition.
        EXPECT_EQ(reader->GetBodyPartitionCount(), 0);
        for (int unit : {14, 0, 7, 5, 4, 10, 9, 1}) {
            MxfIndexEntry entry;
            int64_t position = 0, size = 0;
            ASSERT_EQ(reader->ReadIndexEntry(stream, unit, entry, position, size), 0) << unit;
            EXPECT_EQ(position, file.valueAt[static_cast<size_t>(unit)]) << unit;
            EXPECT_EQ(size, UnitSize(unit)) << unit;
        }
        EXPECT_EQ(reader->GetBodyPartitionCount(), 3);
        // Walking the chain for lookups holds on to no partition.
        RObject<CMxfPartition> footer(reader->GetFooterPartition());
        ASSERT_NE(footer, nullptr);
        const int held = footer->GetReferenceCount();
        for (int unit : {14, 0, 7}) {
            MxfIndexEntry entry;
            int64_t position = 0, size = 0;
            ASSERT_EQ(reader->ReadIndexEntry(stream, unit, entry, position, size), 0) << unit;
        }
        EXPECT_EQ(footer->GetReferenceCount(), held);
        MxfIndexEntry entry;
        int64_t position = 0;
        EXPECT_EQ(reader->ReadIndexEntry(stream, 15, entry, position), RESULT_END_OF_STREAM);
        EXPECT_EQ(reader->ReadIndexEntry(stream, -1, entry, position), RESULT_ARGUMENT_OUT_OF_RANGE);
    }
}

TEST(MxfReaderCore, ReorderOffsetsFollowTheTemporalOffsets) {
    struct Case {
        const char* name;
        std::vector<int8_t> previous, current, next;
        int result;
        std::vector<int> reorder;  // the current entries' reorder offsets afterwards
        std::vector<int> temporal; // and their temporal offsets
    };
    const Case cases[] = {
        {"long GOP", {}, {0, 1, 1, -2}, {}, 0, {0, 2, -1, -1}, {0, 1, 1, -2}},
        {"repaired", {}, {0, -1}, {}, 0, {1, -1}, {1, -1}},
        {"into the next segment", {}, {0, 2}, {0, 0}, 0, {0, -128}, {0, 2}},
        {"missing next segment", {}, {0, 2}, {}, 0, {0, -128}, {0, 2}},
        {"beyond the next segment", {}, {0, 3}, {5}, RESULT_ARGUMENT_OUT_OF_RANGE, {0, -128}, {0, 3}},
        {"beyond the previous segment", {0}, {-2}, {}, RESULT_ARGUMENT_OUT_OF_RANGE, {-128}, {-2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto make = [](const std::vector<int8_t>& offsets) {
            if (offsets.empty()) return RObject<CMxfIndexEntryArrayItem>();
            RObject<CMxfIndexEntryArrayItem> array(
                new CMxfIndexEntryArrayItem(CMxfIndexTableSegment::kIndexEntryArrayTag));
            for (int8_t t : offsets) {
                MxfIndexEntry entry;
                entry.TemporalOffset = t;
                array->AddEntry(entry);
            }
            return array;
        };
        RObject<CMxfIndexEntryArrayItem> previous = make(c.previous), current = make(c.current),
                                         next = make(c.next);
        EXPECT_EQ(CMxfReader::ReorderIndexTable(previous, current, next), c.result);
        for (int i = 0; i < current->GetCount(); ++i) {
            EXPECT_EQ(current->Get(i).ReorderOffset, c.reorder[static_cast<size_t>(i)]) << i;
            EXPECT_EQ(current->Get(i).TemporalOffset, c.temporal[static_cast<size_t>(i)]) << i;
        }
    }
}

TEST(MxfReaderCore, ReorderedEditUnitsAcrossPartitionsGetTheirDisplayOffsets) {
    // Stored I P B B per four edit units; the last P of the first segment's
    // pair is shown only after B frames of the next segment.
    Plan plan;
    plan.partitionUnits = {4, 4, 4};
    plan.temporal = {0, 1, 1, -2, 0, 1, 1, -2, 0, 1, 1, -2};
    const File file = Build(plan);
    RObject<CStream> stream = StreamOf(file.bytes);
    RObject<CoreReader> reader(new CoreReader());
    ASSERT_EQ(reader->ReadHeaderMetadata(stream), 0);
    const int expected[] = {0, 2, -1, -1, 0, 2, -1, -1, 0, 2, -1, -1};
    for (int unit = 11; unit >= 0; --unit) {
        MxfIndexEntry entry;
        int64_t position = 0;
        ASSERT_EQ(reader->ReadIndexEntry(stream, unit, entry, position), 0) << unit;
        EXPECT_EQ(entry.ReorderOffset, expected[unit]) << unit;
        // The edit unit's first key.
        EXPECT_EQ(position, file.valueAt[static_cast<size_t>(unit)] - 20) << unit;
    }
}

TEST(MxfReaderCore, ConstantRateSegmentsAddTheBytesOfTheSegmentsBefore) {
    RObject<CoreReader> reader(new CoreReader());
    // A header partition whose index holds two constant-rate segments.
    RObject<CMxfObjectList> index(new CMxfObjectList());
    for (int start : {0, 100}) {
        RObject<CMxfIndexTableSegment> segment(new CMxfIndexTableSegment());
        ASSERT_EQ(segment->Initialize(), 0);
        segment->SetStartPosition(start);
        segment->SetDuration(start == 0 ? 100 : 0);
        segment->SetEditUnitByteCount(1000);
        segment->SetIndexStream(kIndexSid);
        segment->SetBodyStream(kBodySid);
        index->Add(segment.ObjectPointer());
    }
    ASSERT_EQ(reader->ReadHeaderMetadata(HeaderPartition(index)), 0);
    CMxfIndexTableSegment* found = nullptr;
    MxfIndexEntry entry;
    ASSERT_EQ(reader->GetIndexTableSegment(kIndexSid, 150, found, entry), 0);
    RObject<CMxfIndexTableSegment> segment(found);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(entry.StreamOffset, 150000);
}

// Six index entries of three edit units are the units' two fields each: unit u
// is found at entry 2u, and its display offset counts frames, not fields
// (half the fields' offset, truncated toward zero). The same entries over a
// duration of six are frames.
TEST(MxfReaderCore, FieldIndexedSegmentsGiveEachEditUnitItsFirstField) {
    struct Look {
        int64_t unit;
        bool found;
        int64_t offset;
        int reorder;
    };
    const struct {
        const char* name;
        int64_t duration;
        std::vector<Look> looks;
    } cases[] = {
        {"fields", 3, {{0, true, 0, 0}, {1, true, 2000, 0}, {2, true, 4000, -1}, {3, false, 0, 0}}},
        {"frames", 6, {{1, true, 1000, 3}, {4, true, 4000, -3}, {5, true, 5000, 0}, {6, false, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMxfIndexTableSegment> segment(new CMxfIndexTableSegment());
        ASSERT_EQ(segment->Initialize(), 0);
        segment->SetEditRate(MxfRational(25, 1));
        segment->SetStartPosition(0);
        segment->SetDuration(c.duration);
        segment->SetIndexStream(kIndexSid);
        segment->SetBodyStream(kBodySid);
        RObject<CMxfIndexEntryArrayItem> array;
        ASSERT_EQ(segment->GetIndexEntryArray(array), 0);
        // The second field is shown three fields later, the fifth three earlier.
        const int8_t temporal[] = {0, 3, 0, 0, -3, 0};
        for (int i = 0; i < 6; ++i) {
            MxfIndexEntry entry;
            entry.TemporalOffset = temporal[i];
            entry.Flags = 0x80;
            entry.StreamOffset = 1000 * i;
            array->AddEntry(entry);
        }
        RObject<CMxfObjectList> index(new CMxfObjectList());
        index->Add(segment.ObjectPointer());
        RObject<CoreReader> reader(new CoreReader());
        ASSERT_EQ(reader->ReadHeaderMetadata(HeaderPartition(index)), 0);
        for (const Look& look : c.looks) {
            CMxfIndexTableSegment* found = nullptr;
            MxfIndexEntry entry;
            ASSERT_EQ(reader->GetIndexTableSegment(kIndexSid, look.unit, found, entry), 0) << look.unit;
            RObject<CMxfIndexTableSegment> held(found);
            ASSERT_EQ(held != nullptr, look.found) << look.unit;
            if (!look.found) continue;
            EXPECT_EQ(entry.StreamOffset, look.offset) << look.unit;
            EXPECT_EQ(entry.ReorderOffset, look.reorder) << look.unit;
        }
    }
}

// Damaged files: each change to a good file gives an error where the reader
// meets it, and never a crash, a hang or an allocation the file asks for.
TEST(MxfReaderCore, DamagedFilesEndInAnError) {
    const File good = Build(Plan());
    const int64_t second = good.partitions[2];
    auto put64 = [](Bytes& bytes, int64_t at, uint64_t value) {
        for (int i = 0; i < 8; ++i)
            bytes[static_cast<size_t>(at + i)] = static_cast<unsigned char>(value >> (56 - 8 * i));
    };
    // Offsets inside a partition pack's value (behind key and 4-byte length).
    constexpr int kPrevious = 20 + 16, kHeaderBytes = 20 + 32, kIndexBytes = 20 + 40;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        int open;   // result of opening
        int lookup; // result of looking up edit unit 7 (ignored when opening fails)
    };
    const Case cases[] = {
        {"cut in the second body partition",
         [&](Bytes& b) { b.resize(static_cast<size_t>(good.valueAt[6])); }, 0, RESULT_END_OF_STREAM},
        {"a body partition pointing back at itself",
         [&](Bytes& b) { put64(b, second + kPrevious, static_cast<uint64_t>(second)); }, 0, RESULT_ERROR},
        {"a header byte count of 2 TiB", [&](Bytes& b) { put64(b, kHeaderBytes, 1ull << 41); }, RESULT_ERROR,
         0},
        {"a negative header byte count", [&](Bytes& b) { put64(b, kHeaderBytes, ~0ull); }, RESULT_ERROR, 0},
        {"a header byte count past the end",
         [&](Bytes& b) { put64(b, kHeaderBytes, static_cast<uint64_t>(b.size())); }, RESULT_END_OF_STREAM, 0},
        {"an index byte count past the end", [&](Bytes& b) { put64(b, second + kIndexBytes, 1u << 30); }, 0,
         RESULT_END_OF_STREAM},
        {"a partition length of nine bytes",
         [&](Bytes& b) {
             Bytes length{0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
             b.erase(b.begin() + second + 16, b.begin() + second + 20);
             b.insert(b.begin() + second + 16, length.begin(), length.end());
         },
         // The footer the random index pack names is found no more where it was.
         RESULT_ERROR, 0},
        {"a partition length of ten bytes", [&](Bytes& b) { b[static_cast<size_t>(second + 16)] = 0x89; }, 0,
         RESULT_ERROR},
        {"an index entry past the end of the file",
         [&](Bytes& b) {
             // Edit unit 7 lies behind seven units of 20 + 10 + u bytes each.
             int64_t offset = 0;
             for (int u = 0; u < 7; ++u)
                 offset += 20 + UnitSize(u);
             for (size_t at = static_cast<size_t>(second); at + 8 < b.size(); ++at) {
                 uint64_t value = 0;
                 for (int i = 0; i < 8; ++i)
                     value = value << 8 | b[at + static_cast<size_t>(i)];
                 if (value == static_cast<uint64_t>(offset)) {
                     put64(b, static_cast<int64_t>(at), 1ull << 40);
                     return;
                 }
             }
             ADD_FAILURE() << "no index entry for edit unit 7";
         },
         // The stream refuses to seek there.
         0, RESULT_ARGUMENT_OUT_OF_RANGE},
        {"no partition pack at the start", [&](Bytes& b) { b[0] = 0x07; }, RESULT_ERROR, 0},
        {"a random index pack length of 19",
         [&](Bytes& b) {
             b[b.size() - 4] = 0, b[b.size() - 3] = 0, b[b.size() - 2] = 0, b[b.size() - 1] = 19;
         },
         0, 0},
        {"a random index pack length of 131072",
         [&](Bytes& b) {
             b[b.size() - 4] = 0, b[b.size() - 3] = 2, b[b.size() - 2] = 0, b[b.size() - 1] = 0;
         },
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good.bytes;
        c.damage(bytes);
        RObject<CStream> stream = StreamOf(bytes);
        RObject<CoreReader> reader(new CoreReader());
        ASSERT_EQ(reader->ReadHeaderMetadata(stream), c.open);
        if (c.open < 0) continue;
        MxfIndexEntry entry;
        int64_t position = 0, size = 0;
        const int result = reader->ReadIndexEntry(stream, 7, entry, position, size);
        EXPECT_EQ(result, c.lookup);
        if (c.lookup == 0) {
            EXPECT_EQ(position, good.valueAt[7]);
        }
    }
}
