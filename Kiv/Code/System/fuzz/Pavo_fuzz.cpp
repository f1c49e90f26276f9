// Feeds arbitrary bytes to the Pavo file reader as a file: the header, then
// frame records one after another as the container reader walks them. A
// header and frames that read must write and read back the same.
#include "CMemoryStream.h"
#include "Media/Pavo/CPavoFrame.h"
#include "Media/Pavo/CPavoParameter.h"
#include "Media/Pavo/CPavoReader.h"
#include "Media/Pavo/CPavoTrack.h"
#include "Media/Pavo/CPavoWriter.h"
#include "RObject.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace Orvelle::Kiv;

namespace {

void Check(bool condition) {
    if (!condition) abort();
}

bool SameDouble(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The reader's tracks and parameters written again by a writer of its version.
RObject<CPavoReader> Rewritten(CPavoReader* reader, CMemoryStream* out) {
    RObject<CPavoWriter> writer(new CPavoWriter(reader->GetVersion()));
    for (int i = 0; i < reader->GetTrackCount(); i++) {
        RObject<CPavoTrack> track(reader->GetTrack(i));
        Check(writer->AddTrack(track) == 0);
    }
    for (int i = 0; i < reader->GetParameterCount(); i++) {
        RObject<CPavoParameter> parameter(reader->GetParameter(i));
        Check(writer->AddParameter(parameter) == 0);
    }
    Check(writer->WriteHeader(out) >= 0);
    Check(out->Seek(0, CStream::Begin) == 0);
    RObject<CPavoReader> again(new CPavoReader());
    Check(again->ReadHeader(out) >= 0);
    Check(again->GetTrackCount() == reader->GetTrackCount());
    Check(again->GetParameterCount() == (reader->GetVersion() >= 3 ? reader->GetParameterCount() : 0));
    for (int i = 0; i < reader->GetTrackCount(); i++) {
        RObject<CPavoTrack> a(reader->GetTrack(i));
        RObject<CPavoTrack> b(again->GetTrack(i));
        Check(a->GetType() == b->GetType() && a->GetFormat() == b->GetFormat());
        Check(a->GetParameterCount() == b->GetParameterCount());
        Check(a->GetSize() == b->GetSize());
        Check(SameDouble(a->GetRate(), b->GetRate()));
    }
    return again;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    RObject<CMemoryStream> stream(new CMemoryStream());
    if (size > 0) stream->Write(data, static_cast<int>(size));
    stream->Seek(0, CStream::Begin);
    RObject<CPavoReader> reader(new CPavoReader());
    if (reader->ReadHeader(stream) < 0) return 0;
    const bool versioned = reader->GetVersion() >= 1 && reader->GetVersion() <= 4;
    RObject<CMemoryStream> copy(new CMemoryStream());
    RObject<CPavoReader> again;
    if (versioned) again = Rewritten(reader, copy);

    int64_t position = stream->GetPosition();
    for (int frames = 0; frames < 10000; frames++) {
        // A payload running past the end of the data made the last record (the container reader
        // refuses its data); the next one may lie past what a memory stream can address.
        if (position > stream->GetLength()) break;
        Check(stream->Seek(position, CStream::Begin) == 0);
        CPavoFrame* read = nullptr;
        const int result = reader->ReadFrame(stream, read);
        RObject<CPavoFrame> frame(read);
        if (result < 0) break;
        Check(frame->GetLength() >= 0);
        // Every record moves the walk forward: a file cannot hold the reader in place.
        Check(frame->GetPosition() + frame->GetLength() > position);
        position = frame->GetPosition() + frame->GetLength();
        RObject<CPavoTrack> track(frame->GetTrack());
        // Only video and audio records are written; a metadata track's frames are passed over.
        if (!versioned || track->GetType() == CPavoTrack::MetaKind) continue;

        // The record alone (no payload) through a writer, read back by the rewritten header's tracks.
        RObject<CMemoryStream> record(new CMemoryStream());
        RObject<CPavoWriter> writer(new CPavoWriter(reader->GetVersion()));
        Check(writer->WriteFrame(record, frame) == 0);
        Check(record->GetLength() == 4 + frame->GetSize());
        Check(record->Seek(0, CStream::Begin) == 0);
        CPavoFrame* back = nullptr;
        Check(again->ReadFrame(record, back) == 0);
        RObject<CPavoFrame> reread(back);
        Check(SameDouble(reread->GetDisplayTime(), frame->GetDisplayTime()));
        Check(SameDouble(reread->GetDecodeTime(), frame->GetDecodeTime()));
        Check(SameDouble(reread->GetDuration(), frame->GetDuration()));
        Check(reread->GetLength() == frame->GetLength());
        Check(reread->GetParameterCount() == frame->GetParameterCount());
    }
    return 0;
}
