#include "mwMovieFile.h"

#include "moMediaIDs.h"
#include "moOutputAccessor.h"
#include "moUtils.h"
#include "mwMuxer.h"
#include "mwWriteMovie.h"
#include "zRecord.h"
#include "zString.h"

namespace {

constexpr int kNotMine = -1254;
constexpr int kNotSupported = -28;

} // namespace

int mwMovieFile::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "jigXIPluginInfo"))
        return GetInterface(static_cast<jigXIPluginInfo*>(this), out);
    if (CompareInterfaceName(name, "moXIMovieFile"))
        return GetInterface(static_cast<moXIMovieFile*>(this), out);
    return xCUnknown::Concrete_QueryInterface(name, out);
}

int mwMovieFile::Info(const char** name, const char** author, const char** rights) {
    if (name) *name = FormatName();
    if (author) *author = "Halvane";
    if (rights) *rights = "";
    return 0;
}

int mwMovieFile::Version(const char** text, unsigned* major, unsigned* minor, unsigned* bugfix) {
    if (text) *text = "1.0.0";
    if (major) *major = 1;
    if (minor) *minor = 0;
    if (bugfix) *bugfix = 0;
    return 0;
}

int mwMovieFile::LoadMovie(const char*, moMovie** out, const zRecord&, moAppFunctions&) {
    if (out) *out = nullptr;
    return kNotMine;
}

int mwMovieFile::CreateMovie(moMovie** out) {
    if (!out) return -22;
    *out = nullptr;
    switch (fFormat) {
    case mwFormat::Flash:
        *out = new mwWriteMovie(mwWriterKind::Flash);
        return 0;
    case mwFormat::QuickTime:
        *out = new mwWriteMovie(mwWriterKind::QuickTime);
        return 0;
    default:
        return kNotSupported;
    }
}

bool mwMovieFile::SupportsCreateMovie() const {
    return fFormat != mwFormat::WindowsMedia;
}

bool mwMovieFile::SupportsOutput(const zRecord& record) const {
    const moOutputAccessor output(&record);
    switch (output.OutputType()) {
    case moOutputAccessor::kFileRecording:
        return fFormat != mwFormat::WindowsMedia;
    case moOutputAccessor::kNetworkStream:
        return fFormat == mwFormat::Flash && !mwWriteMovie::PublishURL(output, nullptr).empty();
    default:
        return false;
    }
}

int mwMovieFile::GenerateDestinationSummaryString(zString& out, const moOutputAccessor& output,
                                                  mo_lookup_proc, const zRecord*, bool) {
    if (fFormat == mwFormat::WindowsMedia) return kNotSupported;
    const char* url = output.URL();
    if (!url || !*url) return -22;
    // The server or file only: never the credentials.
    out = mwRedactedURL(url).c_str();
    return 0;
}

int mwMovieFile::GenerateSummaryString(const zRecord& preset, zString& out, mo_lookup_proc lookup) {
    return moUtils::CreateEncoderSummary(preset, out, lookup);
}

int mwMovieFile::GetEstimatedBitRate(const zRecord& preset, int* out) {
    if (!out) return -22;
    long long bits = 0;
    for (int i = 0; i < preset.ChildCount(); ++i) {
        const zRecord* track = preset.Child(static_cast<unsigned>(i));
        if (!track || !track->AsBool(kMoEnabled, false)) continue;
        const int kind = track->AsInt32(kMoType, 0);
        if (kind != static_cast<int>(kMoVideo) && kind != static_cast<int>(kMoAudio)) continue;
        const int kbps = track->AsInt32(kMoTargetBitRate, kMoDefaultTargetBitRate);
        if (kbps > 0) bits += static_cast<long long>(kbps) * 1000;
    }
    *out = bits > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(bits);
    return 0;
}

unsigned mwMovieFile::FormatID() const {
    switch (fFormat) {
    case mwFormat::Flash:
        return 10;
    case mwFormat::QuickTime:
        return 11;
    default:
        return 12;
    }
}

const char* mwMovieFile::FormatName() const {
    switch (fFormat) {
    case mwFormat::Flash:
        return "Flash";
    case mwFormat::QuickTime:
        return "QuickTime";
    default:
        return "Windows Media";
    }
}
