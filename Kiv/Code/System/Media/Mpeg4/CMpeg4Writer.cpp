#include "Media/Mpeg4/CMpeg4Writer.h"

#include "CBinaryWriter.h"
#include "CBufferedStream.h"
#include "CFileDescriptorStream.h"
#include "CStream.h"
#include "Console.h"
#include "Media/Mpeg4/CMpeg4Box.h"
#include "Media/Mpeg4/CMpeg4Movie.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

CMpeg4Writer::CMpeg4Writer(uint32_t timeScale)
    : CObject(0), timeScale(timeScale), fileType(new CMpeg4FileType()), movie(new CMpeg4Movie(timeScale)) {}

CMpeg4Writer::~CMpeg4Writer() {
    ReleaseReference(fileType);
    ReleaseReference(movie);
    ReleaseReference(wide);
    ReleaseReference(mediaData);
}

int CMpeg4Writer::SetDataCompression(uint32_t code) {
    dataCompression = code;
    return 0;
}

CMpeg4FileType* CMpeg4Writer::GetFileType() {
    return AddReference(fileType);
}

CMpeg4Movie* CMpeg4Writer::GetMovie() {
    return AddReference(movie);
}

int CMpeg4Writer::MovieToWrite(CMpeg4Movie** out) {
    return movie->Compress(dataCompression, out);
}

int CMpeg4Writer::WriteMovieBox(CStream* stream, CMpeg4Movie* box) {
    CBinaryWriter writer(stream, CBinary::BigEndian);
    int result = box->Write(&writer);
    // Later writes treat a compressed substitute's place as the movie's own.
    if (result >= 0 && box != movie) movie->SetWrittenPosition(box->GetPosition());
    return result < 0 ? result : 0;
}

int CMpeg4Writer::MediaToFile(CStream* stream) {
    int result = FlushMediaData(stream);
    if (result < 0) return result;
    // A buffered stream writes its blocks back in one piece each, and a
    // reader may see the first pages of a write before its last ones: the
    // movie must not share a write with media it lists. The media goes out
    // first, on its own; the movie follows in a later write.
    result = stream->Control(CBufferedStream::ControlWriteBack, 0, nullptr);
    return result == RESULT_NOT_SUPPORTED ? 0 : result;
}

int CMpeg4Writer::WriteMovie(CStream* stream) {
    if (stream == nullptr) return RESULT_NULL_POINTER;
    int result = MediaToFile(stream);
    if (result < 0) return result;
    CMpeg4Movie* box = nullptr;
    result = MovieToWrite(&box);
    if (result < 0) return result;
    if (box->GetPosition() >= 0) result = stream->Seek(box->GetPosition(), CStream::Begin);
    if (result >= 0) result = WriteMovieBox(stream, box);
    box->Release();
    return result;
}

int CMpeg4Writer::RewriteMovie(CStream* stream) {
    if (stream == nullptr) return RESULT_NULL_POINTER;
    int result = MediaToFile(stream);
    if (result < 0) return result;
    CMpeg4Movie* box = nullptr;
    result = MovieToWrite(&box);
    if (result < 0) return result;
    if (box->GetPosition() >= 0) {
        int64_t here = stream->GetPosition();
        CBinaryWriter writer(stream, CBinary::BigEndian);
        result = stream->Seek(box->GetPosition() + 4, CStream::Begin);
        if (result >= 0) result = writer.WriteFour(FourCharCode("skip"));
        if (result >= 0) result = stream->Seek(here, CStream::Begin);
    }
    if (result >= 0) result = WriteMovieBox(stream, box);
    box->Release();
    return result;
}

int CMpeg4Writer::SetPosition(int64_t position) {
    if (position < mediaCursor) return RESULT_ARGUMENT_OUT_OF_RANGE;
    mediaCursor = position;
    return 0;
}

int CMpeg4Writer::WriteFileType(CStream* stream) {
    if (stream == nullptr) return RESULT_NULL_POINTER;
    if (fileType->GetPosition() >= 0) {
        int result = stream->Seek(fileType->GetPosition(), CStream::Begin);
        if (result < 0) return result;
    }
    CBinaryWriter writer(stream, CBinary::BigEndian);
    return fileType->Write(&writer);
}

int CMpeg4Writer::WriteSkip(CStream* stream, int64_t end, bool headerOnly) {
    if (stream == nullptr) return RESULT_NULL_POINTER;
    int64_t count = end - stream->GetPosition();
    if (count < 8) {
        Console::SystemLog(1, "CMpeg4Writer::WriteSkip: insufficient space reserved (%lld)\n",
                           static_cast<long long>(count));
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    }
    CBinaryWriter writer(stream, CBinary::BigEndian);
    CMpeg4SkipBox* box = new CMpeg4SkipBox(static_cast<uint64_t>(count));
    int result = headerOnly ? box->CMpeg4Box::Write(&writer) : box->Write(&writer);
    box->Release();
    return result;
}

int CMpeg4Writer::WriteFree(CStream* stream, int64_t count) {
    if (count == 0) return 0;
    if (stream == nullptr) return RESULT_NULL_POINTER;
    if (count < 8) {
        Console::SystemLog(1, "CMpeg4Writer::WriteFree: insufficient space reserved (%lld)\n",
                           static_cast<long long>(count));
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    }
    CBinaryWriter writer(stream, CBinary::BigEndian);
    CMpeg4SkipBox* box = new CMpeg4SkipBox(static_cast<uint64_t>(count), FourCharCode("free"));
    int result = box->Write(&writer);
    box->Release();
    return result;
}

int CMpeg4Writer::BeginMediaData(CStream* stream) {
    if (mediaData != nullptr) return 0;
    if (stream == nullptr) return RESULT_NULL_POINTER;
    CBinaryWriter writer(stream, CBinary::BigEndian);
    CMpeg4Box* newWide = new CMpeg4Box(FourCharCode("wide"));
    int result = newWide->Write(&writer);
    if (result < 0) {
        newWide->Release();
        return result;
    }
    CMpeg4MediaData* newData = new CMpeg4MediaData();
    result = newData->Write(&writer);
    if (result < 0) {
        newWide->Release();
        newData->Release();
        return result;
    }
    wide = newWide;
    mediaData = newData;
    mediaCursor = stream->GetPosition();
    return 0;
}

namespace {
// Bytes of media gathered before they go to the stream in one write.
constexpr size_t kGatherBytes = 1 << 20;
// Media this far behind the cursor has left the stream's own buffers; it is
// handed to the device in steps (see `behind`).
constexpr int64_t kBehindLag = int64_t{32} << 20;
} // namespace

void CMpeg4Writer::WriteBehind(CStream* stream) {
    behind.Advance(stream, mediaCursor - kBehindLag);
}

int CMpeg4Writer::FlushMediaData(CStream* stream) {
    if (pending.empty()) return 0;
    if (stream == nullptr) return RESULT_NULL_POINTER;
    int result = stream->GetPosition() == pendingStart ? 0 : stream->Seek(pendingStart, CStream::Begin);
    if (result >= 0) result = stream->Write(pending.data(), static_cast<int>(pending.size()));
    // What could not be written is dropped: the caller ends the recording.
    pending.clear();
    if (result < 0) return result;
    WriteBehind(stream);
    return 0;
}

int CMpeg4Writer::WriteMediaData(CStream* stream, const unsigned char* bytes, int count) {
    if (mediaData == nullptr) return RESULT_UNEXPECTED;
    if (stream == nullptr) return RESULT_NULL_POINTER;
    if (count < 0 || (count > 0 && bytes == nullptr)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    // A gap (an aligned chunk start) or a full buffer ends the gathered run.
    if (!pending.empty() && (pendingStart + static_cast<int64_t>(pending.size()) != mediaCursor ||
                             pending.size() + count > kGatherBytes)) {
        int result = FlushMediaData(stream);
        if (result < 0) return result;
    }
    if (static_cast<size_t>(count) >= kGatherBytes) {
        int result = stream->GetPosition() == mediaCursor ? 0 : stream->Seek(mediaCursor, CStream::Begin);
        if (result >= 0) result = stream->Write(bytes, count);
        if (result < 0) return result;
        mediaCursor += count;
        WriteBehind(stream);
        return count;
    } else {
        if (pending.empty()) pendingStart = mediaCursor;
        pending.insert(pending.end(), bytes, bytes + count);
    }
    mediaCursor += count;
    return count;
}

int CMpeg4Writer::EndMediaData(CStream* stream) {
    if (mediaData == nullptr) return 0;
    if (stream == nullptr) return RESULT_NULL_POINTER;
    int result = FlushMediaData(stream);
    if (result < 0) return result;
    int64_t length = mediaCursor - mediaData->GetPosition();
    if (length < (int64_t{1} << 32)) {
        mediaData->SetSize(static_cast<uint64_t>(length));
        result = stream->Seek(mediaData->GetPosition(), CStream::Begin);
    } else {
        mediaData->SetSize(static_cast<uint64_t>(mediaCursor - wide->GetPosition()));
        result = stream->Seek(wide->GetPosition(), CStream::Begin);
    }
    if (result < 0) return result;
    CBinaryWriter writer(stream, CBinary::BigEndian);
    result = mediaData->Write(&writer);
    if (result < 0) return result;
    result = stream->Seek(mediaCursor, CStream::Begin);
    ReleaseReference(wide);
    ReleaseReference(mediaData);
    wide = nullptr;
    mediaData = nullptr;
    return result;
}

} // namespace Orvelle::Kiv
