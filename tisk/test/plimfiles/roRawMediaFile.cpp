// A movie-file plug-in for the file renderer's tests: it opens "*.rawmedia"
// manifests whose lines name raw tracks that ffmpeg wrote:
//   vido <width> <height> <path>   '2vuy' frames (uyvy422), one sample a frame
//   audo <rate> <channels> <path>  16-bit samples, one sample a thirtieth of a second
//   none                           a track whose stream cannot be made
//   stop                           the end of the readable tracks (-1255)
// Times are samples (timescale 30). A seek past the end answers -2001.
#include "jigXIPluginInfo.h"
#include "moAppFunctions.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moStream.h"
#include "moXIMovieFile.h"
#include "xCUnknown.h"
#include "zRecord.h"
#include "zString.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#define RAWMEDIA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Track {
    std::string kind, path;
    int a = 0, b = 0;
};

class RawStream : public moStream {
public:
    explicit RawStream(const Track& track) : m_track(track) {
        std::ifstream in(track.path, std::ios::binary);
        m_bytes.assign(std::istreambuf_iterator<char>(in), {});
        if (track.kind == "vido") {
            m_format = moMediaRecord(static_cast<int>(kMoVideo));
            m_format.SetInt32(kMoWidth, track.a);
            m_format.SetInt32(kMoHeight, track.b);
            m_format.SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::k2vuy));
            m_rowBytes = track.a * 2;
            m_sampleBytes = m_rowBytes * track.b;
            m_rows = track.b;
        } else {
            m_format = moMediaRecord(static_cast<int>(kMoAudio));
            m_format.SetInt32(kMoSampleRate, track.a);
            m_format.SetInt32(kMoChannels, track.b);
            m_format.SetInt32(kMoBitsPerSample, 16);
            m_rowBytes = track.a / 30 * track.b * 2;
            m_sampleBytes = m_rowBytes;
            m_rows = 1;
        }
    }
    long long Timescale() const override { return 30; }
    long long Duration() const override { return Samples(); }
    long long CurrentSample() const override { return m_current; }
    long long SampleForTime(long long time) const override { return time; }
    int ID() const override { return 4000 + m_track.a; }
    int SetFormat(const moMediaRecord& format) override {
        m_outRowBytes = format.BytesPerRow();
        return 0;
    }
    int SeekToTime(long long time, unsigned) override {
        if (time < 0 || time >= Samples()) {
            m_rendered = false;
            return -2001;
        }
        m_current = time;
        m_rendered = true;
        return 0;
    }
    bool LastSeekRendered() const override { return m_rendered; }
    int ReadSample(void* buffer, unsigned size, unsigned* outSize, int) override {
        if (!m_rendered) return -2001;
        const int outRow = m_track.kind == "vido" && m_outRowBytes > 0 ? m_outRowBytes : m_rowBytes;
        if (static_cast<long long>(outRow) * m_rows > size) return -50;
        const char* from = m_bytes.data() + m_current * m_sampleBytes;
        for (int y = 0; y < m_rows; ++y)
            std::memcpy(static_cast<char*>(buffer) + y * outRow, from + y * m_rowBytes, m_rowBytes);
        if (outSize) *outSize = static_cast<unsigned>(outRow * m_rows);
        return 0;
    }
    int CanOutputFormat(moMediaRecord& format, bool) const override {
        return format.ColourSpace() == m_format.ColourSpace() ? 0 : -50;
    }
    const moMediaRecord& DisplayFormat() const override { return m_format; }
    const moMediaRecord& EncodedFormat() const override { return m_format; }

private:
    long long Samples() const {
        return m_sampleBytes ? static_cast<long long>(m_bytes.size()) / m_sampleBytes : 0;
    }

    Track m_track;
    std::string m_bytes;
    moMediaRecord m_format;
    int m_rowBytes = 0, m_sampleBytes = 0, m_rows = 0, m_outRowBytes = 0;
    long long m_current = 0;
    bool m_rendered = false;
};

class RawMovie : public moMovie {
public:
    RawMovie(std::string path, std::vector<Track> tracks)
        : m_path(std::move(path)), m_tracks(std::move(tracks)) {}
    unsigned CountTracks() const override { return static_cast<unsigned>(m_tracks.size()); }
    int CreateReadStream(unsigned track, moStream** out) override {
        if (track >= m_tracks.size()) return -50;
        const Track& t = m_tracks[track];
        if (t.kind == "stop") return -1255;
        if (t.kind == "none") return -43;
        *out = new RawStream(t);
        return 0;
    }
    int TrackInformation(unsigned, moMediaRecord&) override { return -28; }
    unsigned FormatID() const override { return 77; }
    const char* FormatName() const override { return "RawMedia"; }
    int GetDescription(zRecord& out) override {
        out.SetCString("file_path", m_path.c_str());
        return 0;
    }
    int GetFileExtension(unsigned, zString&) override { return -28; }

private:
    std::string m_path;
    std::vector<Track> m_tracks;
};

class MovieFile : public moXIMovieFile, public xCUnknown {
public:
    XCUNKNOWN_FORWARD_IUNKNOWN
    int Concrete_QueryInterface(const char* name, void** out) override {
        if (name && std::strcmp(name, "moXIMovieFile") == 0)
            return GetInterface(static_cast<moXIMovieFile*>(this), out);
        return xCUnknown::Concrete_QueryInterface(name, out);
    }
    int LoadMovie(const char* path, moMovie** out, const zRecord&, moAppFunctions&) override {
        const std::string p = path ? path : "";
        if (p.size() < 9 || p.compare(p.size() - 9, 9, ".rawmedia") != 0) return -1254;
        std::ifstream in(p);
        if (!in) return -43;
        std::vector<Track> tracks;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            Track t;
            words >> t.kind;
            if (t.kind == "vido" || t.kind == "audo") words >> t.a >> t.b >> t.path;
            if (!t.kind.empty()) tracks.push_back(t);
        }
        if (tracks.empty()) return -39;
        *out = new RawMovie(p, std::move(tracks));
        return 0;
    }
    int CreateMovie(moMovie**) override { return -28; }
    bool SupportsCreateMovie() const override { return false; }
    bool SupportsOutput(const zRecord&) const override { return false; }
    int GenerateDestinationSummaryString(zString&, const moOutputAccessor&, mo_lookup_proc, const zRecord*,
                                         bool) override {
        return -28;
    }
    int GenerateSummaryString(const zRecord&, zString&, mo_lookup_proc) override { return -28; }
    int GetEstimatedBitRate(const zRecord&, int*) override { return -28; }
    unsigned FormatID() const override { return 77; }
    const char* FormatName() const override { return "RawMedia"; }
};

class PluginInfo : public jigXIPluginInfo, public xCUnknown {
public:
    PluginInfo() : m_file(new MovieFile) {}
    ~PluginInfo() override { m_file->Concrete_Release(); }
    XCUNKNOWN_FORWARD_IUNKNOWN
    int Concrete_QueryInterface(const char* name, void** out) override {
        if (name && std::strcmp(name, "jigXIPluginInfo") == 0)
            return GetInterface(static_cast<jigXIPluginInfo*>(this), out);
        if (name && std::strcmp(name, "moXIMovieFile") == 0)
            return m_file->Concrete_QueryInterface(name, out);
        return xCUnknown::Concrete_QueryInterface(name, out);
    }
    int Info(const char** name, const char** author, const char** rights) override {
        if (name) *name = "RawMedia";
        if (author) *author = "File renderer tests";
        if (rights) *rights = "No rights reserved";
        return 0;
    }
    int Version(const char** text, unsigned* major, unsigned* minor, unsigned* bugfix) override {
        if (text) *text = "1.0.0";
        if (major) *major = 1;
        if (minor) *minor = 0;
        if (bugfix) *bugfix = 0;
        return 0;
    }

private:
    MovieFile* m_file;
};

} // namespace

RAWMEDIA_EXPORT int jigPlugin_Startup(void** context) {
    *context = new PluginInfo;
    return 0;
}

RAWMEDIA_EXPORT void jigPlugin_Shutdown(void* context) {
    if (context) static_cast<PluginInfo*>(context)->Release();
}

RAWMEDIA_EXPORT int jigPlugin_QueryInterface(void* context, const char* name, void** out) {
    return static_cast<PluginInfo*>(context)->Concrete_QueryInterface(name, out);
}
