#pragma once

// What the media library's tests share for files made by real tools: a
// temporary folder of their own, running a command, whole-file reads and
// writes.
#include <string>
#include <vector>

namespace Orvelle::Kiv {
class CAssetReader2;
class CContainerReader;
class CIndexer;
} // namespace Orvelle::Kiv

namespace MediaTest {

// A folder of its own under the system's temporary folder (its name begins
// with prefix), removed with everything in it.
class TempFolder {
public:
    explicit TempFolder(const char* prefix = "media");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string Path(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

// Runs a shell command (its error output joined to its output); fails the
// calling test, with the output, when it does not exit 0.
std::string RunCommand(const std::string& command);
// The file an outside tool's fixed command makes at "$OUT" (quoted in the command), made once for
// the build tree rather than once per test process (halvane_test::FixtureFile) and copied to
// path, so that a test may change its copy; fails the calling test when the command fails. The
// command names no file of a test's own folder: its inputs are other such files or none.
void MadeFile(const std::string& command, const std::string& path);
// The same file itself, to be read only: its path, empty (the calling test failed) when the
// command failed.
std::string SharedMadeFile(const std::string& command, const std::string& extension);
std::vector<unsigned char> ReadFile(const std::string& path);
// A file of the real samples other projects made (shared/media-samples beside the checkout, or the
// folder HALVANE_MEDIA_SAMPLES names), by its path in that folder ("mp4/sample.mp4"); read only.
// Fails the calling test when the file is not there.
std::string SampleFile(const std::string& name);
// The folder of those samples: HALVANE_MEDIA_SAMPLES, or shared/media-samples found up from the
// test program; empty when there is none.
std::string SamplesFolder();
void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);

// What ffprobe finds in a file's first video and audio streams.
struct Probe {
    std::string videoCodec, audioCodec;
    int frames = 0;
    double videoDuration = 0, audioDuration = 0;
    int sampleRate = 0, channels = 0;
};
// Counts the video frames by decoding them.
Probe ProbeFile(const std::string& path);

// A MOV (by the name's ".mov") or MP4 reader set on the file (the caller's reference).
Orvelle::Kiv::CContainerReader* OpenFile(const std::string& path);
// An indexer begun on the reader and waited for (up to 60 s) until it has
// finished (the caller's reference); fails the calling test unless it is done.
Orvelle::Kiv::CIndexer* IndexReader(Orvelle::Kiv::CContainerReader* reader);
// An indexer begun on the file and waited for (up to 60 s) until it has
// finished (the caller's reference); fails the calling test unless it is done.
Orvelle::Kiv::CIndexer* IndexFile(const std::string& path);
// An asset reader made for the file and waited for (up to 60 s) until its
// index is finished (the caller's reference, null when none could be made);
// fails the calling test unless it is.
Orvelle::Kiv::CAssetReader2* OpenIndexed(const std::string& path);

} // namespace MediaTest
