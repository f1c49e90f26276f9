#include "Media/Audio/CAc3ContainerReader.h"

#include "CByteArray.h"
#include "CStream.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CContainerDataReference.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "Media/Mpeg2/Mpeg2AacStreams.h"
#include "Media/Mpeg2/Mpeg2AudioStreams.h"
#include "Media/Mpeg4/CMpeg4Ac3SpecificBox.h"
#include "RObject.h"
#include "Result.h"

#include <vector>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool ac3ReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CAc3ContainerReader>(ComponentKind::ContainerReader);

constexpr int kAc3HeaderBytes = 6;
constexpr int kAc3Frames = 1536;

bool IsAc3SyncByte(unsigned char byte) {
    return byte == 0x0B || byte == 0x77;
}

int Ac3Bsid(const unsigned char* header) {
    return header[5] >> 3;
}

// Looks for a sync word (0B 77, or 77 0B in a byte-swapped file) in bytes,
// one attempt per byte that does not start one (a second byte that fails is
// consumed with its first). The offset of the word, -1 when the attempts
// run out first, or RESULT_END_OF_STREAM when the bytes do.
int FindAc3Sync(const unsigned char* bytes, int length, int attempts) {
    int at = 0;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (at >= length) return RESULT_END_OF_STREAM;
        const unsigned char first = bytes[at];
        if (first != 0x0B && first != 0x77) {
            ++at;
            continue;
        }
        if (at + 1 >= length) return RESULT_END_OF_STREAM;
        if ((first == 0x0B && bytes[at + 1] == 0x77) || (first == 0x77 && bytes[at + 1] == 0x0B)) return at;
        at += 2;
    }
    return -1;
}

// The bytes from position up to the whole search window and a header behind it.
int ReadAc3Window(CStream* stream, int64_t position, std::vector<unsigned char>& window) {
    window.assign(2 * CAc3ContainerReader::kSyncAttempts + 8, 0);
    const int result =
        CRawAudioContainerReader::ReadAt(stream, position, window.data(), static_cast<int>(window.size()));
    if (result < 0) return result;
    window.resize(static_cast<size_t>(result));
    return 0;
}

} // namespace

CAc3ContainerReader::CAc3ContainerReader()
    : CRawAudioContainerReader(ComponentID, FourCharCode("ac-3"), FourCharCode("ec-3")) {}

void CAc3ContainerReader::SwapWords(unsigned char* bytes, int length) {
    for (int i = 0; i + 1 < length; i += 2) {
        const unsigned char first = bytes[i];
        bytes[i] = bytes[i + 1];
        bytes[i + 1] = first;
    }
}

int CAc3ContainerReader::GetFrameLength(const unsigned char* header, int& frames) {
    frames = 0;
    const int bsid = Ac3Bsid(header);
    if (bsid == 6 || bsid == 8) {
        // The AC-3 size table wants the byte behind the six; the length does not depend on it.
        const unsigned char padded[7] = {header[0], header[1], header[2], header[3], header[4], header[5], 0};
        int rate = 0, channels = 0;
        frames = kAc3Frames;
        return CMpeg2Ac3Sample::GetFrameLength(padded, rate, channels);
    }
    if (bsid == 16) {
        int rate = 0, channels = 0;
        return CMpeg2Ec3Sample::GetFrameLength(header, rate, channels, frames);
    }
    return 0;
}

int CAc3ContainerReader::Validate(CStream* probed) {
    if (probed == nullptr) return RESULT_ARGUMENT_NULL;
    std::vector<unsigned char> window;
    int result = ReadAc3Window(probed, 0, window);
    if (result < 0) return result;
    const int at = FindAc3Sync(window.data(), static_cast<int>(window.size()), kSyncAttempts);
    if (at == -1) return 0;
    if (at < 0) return at;
    if (static_cast<size_t>(at) + kAc3HeaderBytes > window.size()) return RESULT_END_OF_STREAM;
    unsigned char header[kAc3HeaderBytes];
    std::copy(window.begin() + at, window.begin() + at + kAc3HeaderBytes, header);
    if (header[0] == 0x77) SwapWords(header, kAc3HeaderBytes);
    int frames = 0;
    const int length = GetFrameLength(header, frames);
    if (length == 0) return 0;
    unsigned char next[2];
    if ((result = ReadAt(probed, at + static_cast<int64_t>(length), next, 2)) < 0) return result;
    if (result < 2) return RESULT_END_OF_STREAM;
    if (!IsAc3SyncByte(next[0]) || !IsAc3SyncByte(next[1])) return 0;
    return at == 0 ? 128 : 64;
}

int CAc3ContainerReader::BeginIndex() {
    int result = OpenFile();
    if (result < 0) return result;
    std::vector<unsigned char> window;
    if ((result = ReadAc3Window(stream, 0, window)) < 0) return result;
    const int at = FindAc3Sync(window.data(), static_cast<int>(window.size()), kSyncAttempts);
    unsigned char header[8] = {};
    if (at >= 0 && static_cast<size_t>(at) + sizeof header <= window.size())
        std::copy(window.begin() + at, window.begin() + at + sizeof header, header);
    if (header[0] == 0x77 && header[1] == 0x0B) {
        swapped = true;
        SwapWords(header, sizeof header);
    } else if (header[0] == 0x0B && header[1] == 0x77) {
        swapped = false;
    } else {
        Console::SystemLog(1, "CAc3ContainerReader::BeginIndex: invalid sync word %04x\n",
                           header[0] << 8 | header[1]);
        return RESULT_ERROR;
    }

    RObject<CAudioProperties> made(new CAudioProperties());
    const int bsid = Ac3Bsid(header);
    int frames = 0;
    const int frameLength = GetFrameLength(header, frames);
    if (bsid == 6 || bsid == 8) {
        CMpeg4Ac3SpecificBox box;
        if ((result = CMpegContainerReader::GetAc3SpecificBox(header, sizeof header, box)) < 0) return result;
        if ((result = CMpegContainerReader::SetProperties(made, &box)) < 0) return result;
    } else if (bsid == 16) {
        int rate = 0, channels = 0;
        CMpeg2Ec3Sample::GetFrameLength(header, rate, channels, frames);
        RObject<CMpeg2Ec3Sample> frame(new CMpeg2Ec3Sample(header, sizeof header, rate, channels, frames));
        if ((result = CMpegContainerReader::SetProperties(made, frame.ObjectPointer())) < 0) return result;
    } else {
        Console::SystemLog(
            1, "CAc3ContainerReader::BeginIndex: unsupported bit stream identifier (bsid) %d\n", bsid);
        return RESULT_NOT_SUPPORTED;
    }
    if (frameLength == 0 || frames == 0) return RESULT_FORMAT_ERROR;

    const int64_t length = stream->GetLength();
    if (length < 0) return static_cast<int>(length);
    // Every frame is taken to be as long as the first.
    if ((result = made->SetDuration(length / frameLength * frames)) < 0) return result;
    if ((result = made->SetBitRate(static_cast<int64_t>(frameLength) * made->GetSampleRate() * 8 / frames)) <
        0)
        return result;
    ReleaseReference(properties);
    properties = made.SafeAcquire();
    nextFrame = at;
    return 0;
}

int CAc3ContainerReader::ReadAudioSample(int media, CAudioSample*& sample) {
    if (media != 0) return RESULT_INDEX_OUT_OF_RANGE;
    sample = nullptr;
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    CAutoLock lock(stream);
    unsigned char header[kAc3HeaderBytes];
    const int result = ReadAt(stream, nextFrame, header, kAc3HeaderBytes);
    if (result < kAc3HeaderBytes) return 0;
    if (header[0] == 0x77 && header[1] == 0x0B) {
        swapped = true;
        SwapWords(header, kAc3HeaderBytes);
    } else if (header[0] == 0x0B && header[1] == 0x77) {
        swapped = false;
    } else {
        Console::SystemLog(2, "CAc3ContainerReader::ReadAudioSample: terminated by invalid sync word %04x\n",
                           header[0] << 8 | header[1]);
        return 0;
    }
    const int bsid = Ac3Bsid(header);
    if (bsid != 6 && bsid != 8 && bsid != 16) return RESULT_NOT_SUPPORTED;
    int frames = 0;
    const int frameLength = GetFrameLength(header, frames);
    // A header with no length would never move the reading on; a frame the
    // file cuts off has no sound to give.
    if (frameLength == 0) return 0;
    const int64_t length = stream->GetLength();
    if (length >= 0 && nextFrame + frameLength > length) return 0;
    const int64_t position = nextFrame;
    nextFrame += frameLength;
    return MakeSample(position, frameLength, frames, sample);
}

int CAc3ContainerReader::ReadAudioData(int media, CContainerDataReference* reference,
                                       CMemoryDataReference*& out) {
    out = nullptr;
    if (media != 0) return RESULT_INDEX_OUT_OF_RANGE;
    RObject<CByteArray> bytes;
    const int result = ReadData(stream, reference, *&bytes);
    if (result < 0) return result;
    if (swapped) SwapWords(bytes->GetData(), bytes->GetLength());
    out = new CBufferDataReference(bytes);
    return 0;
}

int ContainerReaderInventory::AddAc3ContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CAc3ContainerReader>(name);
}

} // namespace Orvelle::Kiv
