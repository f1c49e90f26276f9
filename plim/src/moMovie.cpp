#include "moMovie.h"

#include <memory>

#include "moMediaRecord.h"

moMovie::~moMovie() = default;

int moMovie::CreateStreams(const zRecord&) {
    return kErrNotSupported;
}

int moMovie::GetWriteStreamForType(int, moStream**) {
    return kErrNotSupported;
}

int moMovie::CreateWriteStream(moMediaRecord&, moStream**) {
    return kErrNotSupported;
}

int moMovie::CreateReadStream(unsigned, moStream**) {
    return kErrNotSupported;
}

int moMovie::CreateDiskFile(const char*) {
    return kErrNotSupported;
}

int moMovie::ExecuteRPC(zRecord&, zRecord&) {
    return 0;
}

int moMovie::StatisticsControl(zRecord&, zRecord&) {
    return 0;
}

int moMovie::BeginWritingFromDestination(const zRecord&, const zRecord*, zRecord&) {
    return kErrNotSupported;
}

int moMovie::UpdateOutput(const moOutputAccessor&, const zRecord*, zRecord&, mo_output_update) {
    return kErrNotSupported;
}

bool moMovie::IsOutputActive(mo_output) {
    return false;
}

int moMovie::BeginWriting(const zRecord*) {
    return kErrNotSupported;
}

int moMovie::FinishWriting() {
    return kErrNotSupported;
}

int moMovie::QueryInterface(const char* name, void** out) {
    return Concrete_QueryInterface(name, out);
}

int moMovie::AddRef() {
    return Concrete_AddRef();
}

int moMovie::Release() {
    return Concrete_Release();
}

int moMovie::ArchiveTracksToRecord(zRecord& out) {
    const unsigned count = CountTracks();
    if (count == 0) return kErrNoTracks;
    const char* name = FormatName();
    out.SetCString(zRecord::kXMLTagID, "movie");
    out.SetCString("format_name", name ? name : "");
    out.SetInt32("format_id", static_cast<int>(FormatID()));
    for (unsigned i = 0; i < count; ++i) {
        auto track = std::make_unique<moMediaRecord>();
        track->SetCString(zRecord::kXMLTagID, "track");
        TrackInformation(i, *track);
        // A track filled by assignment would have taken its source's tag.
        track->SetCString(zRecord::kXMLTagID, "track");
        out.AddChild(track.release());
    }
    return 0;
}
