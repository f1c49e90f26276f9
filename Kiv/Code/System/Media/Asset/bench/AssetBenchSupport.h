#pragma once

// What the asset benchmarks share: a media file made by ffmpeg in a temporary
// folder that goes at exit, the file indexed to its end, and ffmpeg's time
// for the same work with its start-up taken off.

#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Indexer/CIndexer.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace Orvelle::Kiv::AssetBench {

// Runs `ffmpeg -v quiet -y <input> <path>` for a file named fileName in a new
// temporary folder (prefix.XXXXXX) and answers its path; aborts when that fails.
inline std::string MakeFile(const char* prefix, const char* fileName, const std::string& input) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + ".XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    static const std::string folder = pattern;
    std::atexit([] { std::filesystem::remove_all(folder); });
    const std::string path = pattern + "/" + fileName;
    const std::string command = "ffmpeg -v quiet -y " + input + " " + path;
    if (std::system(command.c_str()) != 0) std::abort();
    return path;
}

// Seconds of 1080p25 H.264 with B-frames (a moving test picture) in an MP4
// file made once, with the decompressor that reads it registered.
inline const std::string& HdH264File(int seconds) {
    static const std::string file = [seconds] {
        const std::string path =
            MakeFile("kivh264bench", "hd.mp4",
                     "-f lavfi -i testsrc2=size=1920x1080:rate=25 -t " + std::to_string(seconds) +
                         " -c:v libx264 -preset veryfast -bf 2 -g 50 -pix_fmt yuv420p");
        ComponentCatalogue::Register(ComponentKind::VideoDecompressor, FourCharCode("VTBX"), "VideoToolbox");
        return path;
    }();
    return file;
}

// The file at path read by container and indexed to its end.
inline CIndexer* IndexToEnd(CContainerReader* container, const std::string& path) {
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    container->SetContext(context);
    CIndexer* indexer = CIndexer::Create(container);
    if (indexer->Begin(true) != 0) std::abort();
    while (indexer->GetState() == CIndexer::StateIdle || indexer->GetState() == CIndexer::StateRun)
        indexer->WaitForIndex(100);
    return indexer;
}

// Times each run of `ffmpeg <options> -i <file><output> -f null -` less that
// of the same run stopped by firstFrame (e.g. "-frames:a 1") after its first
// frame, so the figure leaves ffmpeg's start-up out. Answers the mean of the
// runs' times in seconds; wholeRuns, where given, gets that of the whole runs.
inline double TimeFfmpeg(benchmark::State& state, const std::string& options, const std::string& file,
                         const std::string& output, const std::string& firstFrame,
                         double* wholeRuns = nullptr) {
    const std::string head = "ffmpeg -v quiet " + options + " -i " + file + output;
    const std::string command = head + " -f null -";
    const std::string startup = head + " " + firstFrame + " -f null -";
    double total = 0, whole = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto a = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
        const auto b = std::chrono::steady_clock::now();
        if (std::system(startup.c_str()) != 0) state.SkipWithError("ffmpeg failed");
        const auto c = std::chrono::steady_clock::now();
        const double seconds = std::max(0.0, std::chrono::duration<double>((b - a) - (c - b)).count());
        state.SetIterationTime(seconds);
        total += seconds;
        whole += std::chrono::duration<double>(b - a).count();
        ++runs;
    }
    if (wholeRuns != nullptr) *wholeRuns = runs > 0 ? whole / runs : 0;
    return runs > 0 ? total / runs : 0;
}

} // namespace Orvelle::Kiv::AssetBench
