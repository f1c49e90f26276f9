#pragma once

#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

// The coded IDs of the elements the writer and the reading walk name.
namespace MkvId {
inline constexpr uint64_t Segment = 0x18538067;
inline constexpr uint64_t SeekHead = 0x114D9B74;
inline constexpr uint64_t Seek = 0x4DBB;
inline constexpr uint64_t SeekId = 0x53AB;
inline constexpr uint64_t SeekPosition = 0x53AC;
inline constexpr uint64_t Info = 0x1549A966;
inline constexpr uint64_t TimecodeScale = 0x2AD7B1;
inline constexpr uint64_t Duration = 0x4489;
inline constexpr uint64_t MuxingApp = 0x4D80;
inline constexpr uint64_t WritingApp = 0x5741;
inline constexpr uint64_t Tracks = 0x1654AE6B;
inline constexpr uint64_t TrackEntry = 0xAE;
inline constexpr uint64_t Cues = 0x1C53BB6B;
inline constexpr uint64_t CuePoint = 0xBB;
inline constexpr uint64_t CueTime = 0xB3;
inline constexpr uint64_t CueTrack = 0xF7;
inline constexpr uint64_t CueClusterPosition = 0xF1;
inline constexpr uint64_t Cluster = 0x1F43B675;
inline constexpr uint64_t Timecode = 0xE7;
inline constexpr uint64_t SimpleBlock = 0xA3;
inline constexpr uint64_t BlockGroup = 0xA0;
inline constexpr uint64_t Block = 0xA1;
inline constexpr uint64_t BlockDuration = 0x9B;
inline constexpr uint64_t CodecPrivate = 0x63A2;
inline constexpr uint64_t Void = 0xEC;
} // namespace MkvId

// Gives up the reference a member holds and clears it.
template <typename T> void MkvDrop(T*& pointer) {
    ReleaseReference(pointer);
    pointer = nullptr;
}

} // namespace Orvelle::Kiv
