#include "Media/Mkv/CMkvObject.h"

#include "CStream.h"
#include "Console.h"
#include "Media/Mkv/CMkvBlock.h"
#include "Media/Mkv/CMkvElement.h"
#include "Media/Mkv/CMkvLeaves.h"
#include "Media/Mkv/CMkvSegment.h"
#include "Media/Mkv/CMkvTracks.h"

#include <algorithm>
#include <iterator>

namespace Orvelle::Kiv {

namespace {

enum class Kind : uint8_t { Unsigned, Signed, Float, String, Binary };

struct LeafId {
    uint32_t id;
    Kind kind;
};

// The leaf IDs the model knows, sorted by coded ID.
constexpr LeafId kLeaves[] = {
    {0x83, Kind::Unsigned},     {0x85, Kind::String},     {0x86, Kind::String},
    {0x88, Kind::Unsigned},     {0x89, Kind::Unsigned},   {0x91, Kind::Unsigned},
    {0x92, Kind::Unsigned},     {0x96, Kind::Unsigned},   {0x97, Kind::Unsigned},
    {0x98, Kind::Unsigned},     {0x9A, Kind::Unsigned},   {0x9B, Kind::Unsigned},
    {0x9C, Kind::Unsigned},     {0x9F, Kind::Unsigned},   {0xA2, Kind::Binary},
    {0xA4, Kind::Binary},       {0xA5, Kind::Binary},     {0xA7, Kind::Unsigned},
    {0xAA, Kind::Unsigned},     {0xAB, Kind::Unsigned},   {0xAF, Kind::Binary},
    {0xB0, Kind::Unsigned},     {0xB2, Kind::Unsigned},   {0xB3, Kind::Unsigned},
    {0xB5, Kind::Float},        {0xB9, Kind::Unsigned},   {0xBA, Kind::Unsigned},
    {0xBF, Kind::Binary},       {0xC0, Kind::Unsigned},   {0xC1, Kind::Binary},
    {0xC4, Kind::Binary},       {0xC6, Kind::Unsigned},   {0xC7, Kind::Unsigned},
    {0xC8, Kind::Unsigned},     {0xC9, Kind::Unsigned},   {0xCA, Kind::Unsigned},
    {0xCB, Kind::Unsigned},     {0xCC, Kind::Unsigned},   {0xCD, Kind::Unsigned},
    {0xCE, Kind::Unsigned},     {0xCF, Kind::Unsigned},   {0xD7, Kind::Unsigned},
    {0xE5, Kind::Unsigned},     {0xE6, Kind::Unsigned},   {0xE7, Kind::Unsigned},
    {0xEA, Kind::Unsigned},     {0xEB, Kind::Unsigned},   {0xED, Kind::Unsigned},
    {0xEE, Kind::Unsigned},     {0xF0, Kind::Unsigned},   {0xF1, Kind::Unsigned},
    {0xF7, Kind::Unsigned},     {0xFA, Kind::Unsigned},   {0xFD, Kind::Signed},
    {0x4254, Kind::Unsigned},   {0x4255, Kind::Binary},   {0x4282, Kind::String},
    {0x4285, Kind::Unsigned},   {0x4286, Kind::Unsigned}, {0x4287, Kind::Unsigned},
    {0x42F2, Kind::Unsigned},   {0x42F3, Kind::Unsigned}, {0x42F7, Kind::Unsigned},
    {0x437C, Kind::String},     {0x437E, Kind::String},   {0x4444, Kind::Binary},
    {0x4461, Kind::Signed},     {0x447A, Kind::String},   {0x4484, Kind::Unsigned},
    {0x4485, Kind::Binary},     {0x4487, Kind::String},   {0x4489, Kind::Float},
    {0x450D, Kind::Binary},     {0x4598, Kind::Unsigned}, {0x45A3, Kind::String},
    {0x45BC, Kind::Unsigned},   {0x45BD, Kind::Unsigned}, {0x45DB, Kind::Unsigned},
    {0x45DD, Kind::Unsigned},   {0x465C, Kind::Binary},   {0x4660, Kind::String},
    {0x466E, Kind::String},     {0x467E, Kind::String},   {0x46AE, Kind::Unsigned},
    {0x47E1, Kind::Unsigned},   {0x47E2, Kind::Unsigned}, {0x47E3, Kind::Binary},
    {0x47E4, Kind::Binary},     {0x47E5, Kind::Unsigned}, {0x47E6, Kind::Unsigned},
    {0x4D80, Kind::String},     {0x5031, Kind::Unsigned}, {0x5032, Kind::Unsigned},
    {0x5033, Kind::Unsigned},   {0x535F, Kind::Unsigned}, {0x536E, Kind::String},
    {0x5378, Kind::Unsigned},   {0x537F, Kind::Signed},   {0x53AB, Kind::Binary},
    {0x53AC, Kind::Unsigned},   {0x53B8, Kind::Unsigned}, {0x53B9, Kind::Unsigned},
    {0x53C0, Kind::Unsigned},   {0x54AA, Kind::Unsigned}, {0x54B0, Kind::Unsigned},
    {0x54B2, Kind::Unsigned},   {0x54B3, Kind::Unsigned}, {0x54BA, Kind::Unsigned},
    {0x54BB, Kind::Unsigned},   {0x54CC, Kind::Unsigned}, {0x54DD, Kind::Unsigned},
    {0x55AA, Kind::Unsigned},   {0x55EE, Kind::Unsigned}, {0x5654, Kind::String},
    {0x56AA, Kind::Unsigned},   {0x56BB, Kind::Unsigned}, {0x5741, Kind::String},
    {0x6264, Kind::Unsigned},   {0x63A2, Kind::Binary},   {0x63C3, Kind::Unsigned},
    {0x63C4, Kind::Unsigned},   {0x63C5, Kind::Unsigned}, {0x63C6, Kind::Unsigned},
    {0x63C9, Kind::Unsigned},   {0x63CA, Kind::String},   {0x66A5, Kind::Binary},
    {0x66BF, Kind::Unsigned},   {0x66FC, Kind::Unsigned}, {0x68CA, Kind::Unsigned},
    {0x6922, Kind::Unsigned},   {0x6933, Kind::Binary},   {0x6955, Kind::Unsigned},
    {0x69A5, Kind::Binary},     {0x69BF, Kind::Unsigned}, {0x69FC, Kind::Unsigned},
    {0x6DE7, Kind::Unsigned},   {0x6DF8, Kind::Unsigned}, {0x6E67, Kind::Binary},
    {0x6EBC, Kind::Unsigned},   {0x6FAB, Kind::Unsigned}, {0x7384, Kind::String},
    {0x73A4, Kind::Binary},     {0x73C4, Kind::Unsigned}, {0x73C5, Kind::Unsigned},
    {0x7446, Kind::Unsigned},   {0x75A2, Kind::Signed},   {0x7BA9, Kind::String},
    {0x7D7B, Kind::Binary},     {0x22B59C, Kind::String}, {0x23314F, Kind::Float},
    {0x234E7A, Kind::Unsigned}, {0x2383E3, Kind::Float},  {0x23E383, Kind::Unsigned},
    {0x258688, Kind::String},   {0x26B240, Kind::String}, {0x2AD7B1, Kind::Unsigned},
    {0x2EB524, Kind::Binary},   {0x2FB523, Kind::Float},  {0x3A9697, Kind::String},
    {0x3B4040, Kind::String},   {0x3C83AB, Kind::String}, {0x3CB923, Kind::Binary},
    {0x3E83BB, Kind::String},   {0x3EB923, Kind::Binary},
};

static_assert(std::size(kLeaves) == 164, "105 unsigned, 4 signed, 5 float, 25 string and 25 binary leaves");

template <typename T>
CMkvObject* Make(const CMkvEbmlVariable& header, const CMkvEbmlVariable& length, int64_t position) {
    return new T(header, length, position);
}

CMkvObject* CreateMaster(uint64_t id, const CMkvEbmlVariable& h, const CMkvEbmlVariable& l, int64_t p) {
    switch (id) {
    case 0x80:
        return Make<CMkvChapterDisplay>(h, l, p);
    case 0x8E:
        return Make<CMkvSlices>(h, l, p);
    case 0x8F:
        return Make<CMkvChapterTrack>(h, l, p);
    case 0xA0:
        return Make<CMkvBlockGroup>(h, l, p);
    case 0xA6:
        return Make<CMkvBlockMore>(h, l, p);
    case 0xAE:
        return Make<CMkvTrackEntry>(h, l, p);
    case 0xB6:
        return Make<CMkvChapterAtom>(h, l, p);
    case 0xB7:
        return Make<CMkvCueTrackPositions>(h, l, p);
    case 0xBB:
        return Make<CMkvCuePoint>(h, l, p);
    case 0xDB:
        return Make<CMkvCueReference>(h, l, p);
    case 0xE0:
        return Make<CMkvVideo>(h, l, p);
    case 0xE1:
        return Make<CMkvAudio>(h, l, p);
    case 0xE2:
        return Make<CMkvTrackOperation>(h, l, p);
    case 0xE3:
        return Make<CMkvTrackCombinePlanes>(h, l, p);
    case 0xE4:
        return Make<CMkvTrackPlane>(h, l, p);
    case 0xE8:
        return Make<CMkvTimeSlice>(h, l, p);
    case 0xE9:
        return Make<CMkvTrackJoinBlocks>(h, l, p);
    case 0x45B9:
        return Make<CMkvEditionEntry>(h, l, p);
    case 0x4DBB:
        return Make<CMkvSeek>(h, l, p);
    case 0x5034:
        return Make<CMkvContentCompression>(h, l, p);
    case 0x5035:
        return Make<CMkvContentEncryption>(h, l, p);
    case 0x5854:
        return Make<CMkvSilentTracks>(h, l, p);
    case 0x61A7:
        return Make<CMkvAttachedFile>(h, l, p);
    case 0x6240:
        return Make<CMkvContentEncoding>(h, l, p);
    case 0x63C0:
        return Make<CMkvTargets>(h, l, p);
    case 0x6624:
        return Make<CMkvTrackTranslate>(h, l, p);
    case 0x67C8:
        return Make<CMkvSimpleTag>(h, l, p);
    case 0x6911:
        return Make<CMkvChapProcessCommand>(h, l, p);
    case 0x6924:
        return Make<CMkvChapterTranslate>(h, l, p);
    case 0x6944:
        return Make<CMkvChapProcess>(h, l, p);
    case 0x6D80:
        return Make<CMkvContentEncodings>(h, l, p);
    case 0x7373:
        return Make<CMkvTag>(h, l, p);
    case 0x75A1:
        return Make<CMkvBlockAdditions>(h, l, p);
    case 0x1043A770:
        return Make<CMkvChapters>(h, l, p);
    case 0x114D9B74:
        return Make<CMkvSeekHead>(h, l, p);
    case 0x1254C367:
        return Make<CMkvTags>(h, l, p);
    case 0x1549A966:
        return Make<CMkvInfo>(h, l, p);
    case 0x1654AE6B:
        return Make<CMkvTracks>(h, l, p);
    case 0x18538067:
        return Make<CMkvSegment>(h, l, p);
    case 0x1941A469:
        return Make<CMkvAttachments>(h, l, p);
    case 0x1A45DFA3:
        return Make<CMkvEbml>(h, l, p);
    case 0x1C53BB6B:
        return Make<CMkvCues>(h, l, p);
    case 0x1F43B675:
        return Make<CMkvCluster>(h, l, p);
    case 0xA1:
        return Make<CMkvBlock>(h, l, p);
    case 0xA3:
        return Make<CMkvSimpleBlock>(h, l, p);
    case 0xEC:
        return Make<CMkvVoid>(h, l, p);
    default:
        return nullptr;
    }
}

} // namespace

CMkvObject::CMkvObject(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)
    : CObject(0), position(position), header(header), length(length) {}

CMkvObject::CMkvObject(uint64_t codedId) : CObject(0), header(codedId) {}

CMkvObject* CMkvObject::Create(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position) {
    const uint64_t id = header.GetVariable();
    if (CMkvObject* master = CreateMaster(id, header, length, position)) return master;
    const LeafId* leaf = std::lower_bound(std::begin(kLeaves), std::end(kLeaves), id,
                                          [](const LeafId& entry, uint64_t key) { return entry.id < key; });
    if (leaf != std::end(kLeaves) && leaf->id == id) {
        switch (leaf->kind) {
        case Kind::Unsigned:
            return Make<CMkvUnsigned>(header, length, position);
        case Kind::Signed:
            return Make<CMkvSigned>(header, length, position);
        case Kind::Float:
            return Make<CMkvFloat>(header, length, position);
        case Kind::String:
            return Make<CMkvString>(header, length, position);
        case Kind::Binary:
            return Make<CMkvBinary>(header, length, position);
        }
    }
    Console::SystemLog(3, "MkvObject::Create() - Unknown CMkvObject ! (This error is OK). \n");
    return nullptr;
}

CMkvObject* CMkvObject::Create(uint64_t codedId) {
    return Create(CMkvEbmlVariable(codedId), CMkvEbmlVariable(), 0);
}

int64_t CMkvObject::GetLength() {
    return length.GetValue();
}

int64_t CMkvObject::GetFullLength() {
    return length.GetValue() + static_cast<int64_t>(length.GetLength()) +
           static_cast<int64_t>(header.GetLength());
}

void CMkvObject::GetNextSample(CMkvGetSampleInfo*) {}

void CMkvObject::Print() {
    Console::SystemLog(3, "Unknown CMkvObject \n");
}

int CMkvObject::WriteHeader(CStream* stream) {
    return header.Write(stream);
}

int CMkvObject::WriteLength(CStream* stream) {
    return length.Write(stream);
}

void CMkvObject::SetLength(int64_t size) {
    const int64_t width = CMkvEbmlVariable::GetMinimumLength(static_cast<uint64_t>(size));
    length = CMkvEbmlVariable(static_cast<uint64_t>(size), width < 0 ? 8 : static_cast<uint64_t>(width));
}

int64_t CMkvObject::GetHeaderPosition() const {
    return position - static_cast<int64_t>(length.GetLength()) - static_cast<int64_t>(header.GetLength());
}

int64_t CMkvObject::GetLengthPosition() const {
    return position - static_cast<int64_t>(length.GetLength());
}

} // namespace Orvelle::Kiv
