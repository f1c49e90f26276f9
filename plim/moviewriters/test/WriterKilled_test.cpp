// Recordings to disk killed mid-way (SIGKILL, as a crash ends them): what is
// left must be read by ffprobe, ffmpeg and the media library's own readers
// up to a few seconds before the kill. Each recording runs in a fresh copy of
// this program, fed in real time as the output consumers feed it.
#include "MwHarness.h"

#include "CString.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mpeg4/CMovContainerReader.h"
#include "Media/Mpeg4/CMpeg4ContainerReader.h"
#include "RObject.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>

using namespace mwtest;

namespace {

using Orvelle::Kiv::CAudioProperties;
using Orvelle::Kiv::CAudioSample;
using Orvelle::Kiv::CContainerDirectoryContext;
using Orvelle::Kiv::CContainerReader;
using Orvelle::Kiv::CString;
using Orvelle::Kiv::CVideoProperties;
using Orvelle::Kiv::CVideoSample;
using Orvelle::Kiv::RObject;

constexpr char kPathVariable[] = "MWTEST_KILLED_PATH";
constexpr char kFormatVariable[] = "MWTEST_KILLED_FORMAT";
constexpr int kSeconds = 10;

// Seconds of media our reader finds in the video and the sound of the file;
// empty when it cannot open it.
std::vector<double> SecondsReadByUs(const std::string& path) {
    const bool quickTime = path.size() > 4 && path.compare(path.size() - 4, 4, ".mov") == 0;
    RObject<CContainerReader> reader(
        quickTime ? static_cast<CContainerReader*>(new Orvelle::Kiv::CMovContainerReader())
                  : static_cast<CContainerReader*>(new Orvelle::Kiv::CMpeg4ContainerReader()));
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name.ObjectPointer()));
    if (context == nullptr || reader->SetContext(context.ObjectPointer()) < 0 || reader->BeginIndex() != 0)
        return {};
    std::vector<double> seconds;
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
    if (video == nullptr || audio == nullptr || video->GetTimeScale() <= 0 || audio->GetSampleRate() <= 0)
        return {};
    int64_t total = 0;
    for (;;) {
        CVideoSample* raw = nullptr;
        if (reader->ReadVideoSample(0, raw) < 0 || raw == nullptr) break;
        total += raw->GetDuration();
        raw->Release();
    }
    seconds.push_back(static_cast<double>(total) / static_cast<double>(video->GetTimeScale()));
    total = 0;
    for (;;) {
        CAudioSample* raw = nullptr;
        if (reader->ReadAudioSample(0, raw) < 0 || raw == nullptr) break;
        total += raw->GetDuration();
        raw->Release();
    }
    seconds.push_back(static_cast<double>(total) / audio->GetSampleRate());
    return seconds;
}

struct Recorder {
    std::string format;
    std::string path;
    int64_t killAtMs = 0;
    pid_t pid = -1;
    int report = -1;
    std::string pending;
    int64_t fedMs = 0;
    bool killed = false;
};

// This program again, running the case below as the recorder of one file.
void Spawn(Recorder& recorder) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fflush(nullptr);
    recorder.pid = fork();
    ASSERT_GE(recorder.pid, 0);
    if (recorder.pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        setenv(kPathVariable, recorder.path.c_str(), 1);
        setenv(kFormatVariable, recorder.format.c_str(), 1);
        execl("/proc/self/exe", "moviewriters_tests",
              "--gtest_filter=KilledRecording.KeepsAllButItsLastSecondsForEveryReader",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    recorder.report = fds[0];
}

} // namespace

// The recording a copy of this program makes until it is killed: it reports
// on standard output how much media it has handed in.
static void RecordUntilKilled(const char* path, const char* format) {
    ASSERT_NE(format, nullptr);
    ASSERT_TRUE(LoadWriters());
    Writer w;
    ASSERT_EQ(w.Create(format, Preset{}), 0);
    zRecord output, errors;
    FileOutput(output, path);
    ASSERT_EQ(w.Start(output, errors), 0);
    const auto start = std::chrono::steady_clock::now();
    const int frames = static_cast<int>(w.p.fps) * (kSeconds + 5);
    for (int n = 0; n < frames; ++n) {
        std::this_thread::sleep_until(
            start + std::chrono::microseconds(n * 1000000LL / static_cast<long long>(w.p.fps)));
        ASSERT_EQ(w.WriteFrame(n, errors), 0) << "frame " << n;
        std::printf("fed %lld\n", static_cast<long long>((n + 1) * 1000LL / static_cast<long long>(w.p.fps)));
        std::fflush(stdout);
    }
    ADD_FAILURE() << "never killed";
}

TEST(KilledRecording, KeepsAllButItsLastSecondsForEveryReader) {
    // Started by the case itself as one file's recorder.
    if (const char* path = std::getenv(kPathVariable)) {
        RecordUntilKilled(path, std::getenv(kFormatVariable));
        return;
    }
    ASSERT_TRUE(LoadWriters());
    Folder folder;
    // Early, mid-way and late in a ten-second recording, for each file the writers make.
    std::vector<Recorder> recorders;
    for (const auto& [format, extension] :
         {std::pair<const char*, const char*>{"Flash", "mp4"}, {"Flash", "mov"}, {"QuickTime", "mov"}})
        for (int64_t at : {4000, 6500, 9000}) {
            Recorder r;
            r.format = format;
            r.killAtMs = at;
            r.path = folder.Path(std::string(format) + "-" + std::to_string(at) + "." + extension);
            recorders.push_back(r);
        }
    for (Recorder& r : recorders)
        Spawn(r);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    for (;;) {
        std::vector<pollfd> watched;
        std::vector<Recorder*> owners;
        for (Recorder& r : recorders) {
            if (r.killed || r.report < 0) continue;
            watched.push_back({r.report, POLLIN, 0});
            owners.push_back(&r);
        }
        if (watched.empty()) break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the recordings never reached their moments";
        if (poll(watched.data(), watched.size(), 1000) <= 0) continue;
        for (size_t i = 0; i < watched.size(); i++) {
            if (watched[i].revents == 0) continue;
            Recorder& r = *owners[i];
            char buffer[512];
            const ssize_t got = read(r.report, buffer, sizeof buffer);
            if (got <= 0) {
                // Ended before its moment; its exit status tells.
                close(r.report);
                r.report = -1;
                continue;
            }
            r.pending.append(buffer, static_cast<size_t>(got));
            size_t newline = 0;
            while ((newline = r.pending.find('\n')) != std::string::npos) {
                const std::string line = r.pending.substr(0, newline);
                r.pending.erase(0, newline + 1);
                if (line.compare(0, 4, "fed ") == 0) r.fedMs = std::atoll(line.c_str() + 4);
            }
            if (r.fedMs >= r.killAtMs) {
                ASSERT_EQ(kill(r.pid, SIGKILL), 0);
                r.killed = true;
            }
        }
    }
    for (Recorder& r : recorders) {
        int status = 0;
        ASSERT_EQ(waitpid(r.pid, &status, 0), r.pid);
        if (r.report >= 0) close(r.report);
        ASSERT_TRUE(WIFSIGNALED(status)) << r.path << " ended by itself: " << status << "\n" << r.pending;
    }

    for (const Recorder& r : recorders) {
        SCOPED_TRACE(r.path);
        // The encoders' pipeline adds to the two seconds a movie update may lag.
        const double kept = static_cast<double>(r.fedMs) / 1000.0 - 3.5;
        const double video = std::atof(Probe(r.path, "v:0")["duration"].c_str());
        const double sound = std::atof(Probe(r.path, "a:0")["duration"].c_str());
        EXPECT_GE(video, kept);
        EXPECT_GE(sound, kept);
        int status = -1;
        const std::string complaints =
            halvane_test::OutputOf("ffmpeg -nostdin -v error -i '" + r.path + "' -f null - 2>&1", &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(complaints, "");
        const std::vector<double> ours = SecondsReadByUs(r.path);
        ASSERT_EQ(ours.size(), 2u);
        EXPECT_GE(ours[0], kept);
        EXPECT_GE(ours[1], kept);
        std::printf(
            "killed %s after %.2f s fed: ffprobe video %.2f s, sound %.2f s; our reader video %.2f s, "
            "sound %.2f s\n",
            r.path.c_str(), static_cast<double>(r.fedMs) / 1000.0, video, sound, ours[0], ours[1]);
    }
}
