#pragma once
// What the MXF reader tests share: ffmpeg's and ffprobe's view of a file,
// and every sample of every track of a container reader with its bytes,
// taken as a player takes them.
#include "CString.h"
#include "Media/CAudioSample.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mxf/CMxfMetadata.h"
#include "MediaTestFiles.h"
#include "RObject.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/md5.h>
}

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace MxfReadTest {

using namespace Orvelle::Kiv;
using MediaTest::RunCommand;

inline std::string Md5(const unsigned char* bytes, int length) {
    uint8_t digest[16];
    av_md5_sum(digest, bytes, length);
    char text[33];
    for (int i = 0; i < 16; ++i)
        snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The hash of each packet ffmpeg copies out of the stream, in file order.
inline std::vector<std::string> FrameHashes(const std::string& path, const std::string& stream) {
    std::vector<std::string> hashes;
    for (const std::string& line :
         Lines(RunCommand("ffmpeg -v error -i '" + path + "' -map 0:" + stream + " -c copy -f framemd5 -"))) {
        if (line[0] == '#') continue;
        // stream, dts, pts, duration, size, hash[, side data]
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 6 && std::getline(fields, field, ','); ++i) {
        }
        field.erase(0, field.find_first_not_of(' '));
        hashes.push_back(field);
    }
    return hashes;
}

inline std::string Probe(const std::string& path, const std::string& entries) {
    std::string out = RunCommand("ffprobe -v error " + entries + " -of default=nw=1:nk=1 '" + path + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

inline std::string Property(CContainerReader* reader, const char* key) {
    unsigned char text[64] = {};
    const int length = reader->GetProperty(key, sizeof text - 1, text);
    return length > 0 ? std::string(reinterpret_cast<char*>(text), static_cast<size_t>(length))
                      : std::string();
}

struct VideoFrame {
    std::string md5;
    std::string timeCode;
};

struct Tracks {
    std::vector<VideoFrame> video;
    std::vector<std::vector<unsigned char>> audio;
    std::vector<int64_t> audioFrames;
    // The hash of each sound sample's bytes, track by track.
    std::vector<std::vector<std::string>> audioSamples;
};

inline VideoFrame TakeVideo(CContainerReader* reader, CVideoSample* sample) {
    VideoFrame frame;
    EXPECT_EQ(reader->ReadVideoData(0, sample), 0);
    RObject<CLockedDataReference> data(sample->GetLockedDataReference());
    // A picture that failed to load has a length but no bytes.
    if (data != nullptr && data->GetData() != nullptr) frame.md5 = Md5(data->GetData(), data->GetLength());
    RObject<CMetadata> metadata(sample->GetMetadata());
    RObject<CMetadataElement> code(metadata != nullptr ? metadata->GetElement(CMxfTimeCodeMetadata::TypeId)
                                                       : nullptr);
    RObject<CMetadataElement> inner(code != nullptr ? code->GetElement() : nullptr);
    if (inner != nullptr) {
        uint8_t h = 0, m = 0, s = 0, f = 0;
        static_cast<CTimeCodeMetadata*>(inner.ObjectPointer())->GetTimeCode(h, m, s, f);
        char text[16];
        snprintf(text, sizeof text, "%02x:%02x:%02x:%02x", h & 0x3F, m & 0x7F, s & 0x7F, f & 0x3F);
        frame.timeCode = text;
    }
    return frame;
}

// Every sample of every track with its bytes, taken as a player takes them:
// from whichever track has one, so no queue stays full.
inline Tracks ReadAll(CContainerReader* reader) {
    Tracks tracks;
    const int audioCount = reader->GetAudioMediaCount();
    tracks.audio.resize(static_cast<size_t>(audioCount));
    tracks.audioFrames.resize(static_cast<size_t>(audioCount));
    tracks.audioSamples.resize(static_cast<size_t>(audioCount));
    std::vector<bool> ended(static_cast<size_t>(audioCount) + 1, false);
    ended[0] = reader->GetVideoMediaCount() == 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        bool open = false, took = false;
        for (int m = 0; m <= audioCount; ++m) {
            if (ended[static_cast<size_t>(m)]) continue;
            open = true;
            if (m == 0) {
                if (!reader->IsVideoReady(0)) continue;
                CVideoSample* read = nullptr;
                EXPECT_EQ(reader->ReadVideoSample(0, read), 0);
                RObject<CVideoSample> sample(read);
                took = true;
                if (sample == nullptr) {
                    ended[0] = true;
                } else
                    tracks.video.push_back(TakeVideo(reader, sample));
                continue;
            }
            const int a = m - 1;
            if (!reader->IsAudioReady(a)) continue;
            CAudioSample* read = nullptr;
            EXPECT_EQ(reader->ReadAudioSample(a, read), 0);
            RObject<CAudioSample> sample(read);
            took = true;
            if (sample == nullptr) {
                ended[static_cast<size_t>(m)] = true;
                continue;
            }
            tracks.audioFrames[static_cast<size_t>(a)] += sample->GetDuration();
            EXPECT_EQ(reader->ReadAudioData(a, sample.ObjectPointer()), 0);
            RObject<CLockedDataReference> data(sample->GetLockedDataReference());
            tracks.audioSamples[static_cast<size_t>(a)].push_back(
                data != nullptr ? Md5(data->GetData(), data->GetLength()) : std::string());
            if (data != nullptr)
                tracks.audio[static_cast<size_t>(a)].insert(tracks.audio[static_cast<size_t>(a)].end(),
                                                            data->GetData(),
                                                            data->GetData() + data->GetLength());
        }
        if (!open) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the tracks did not end within 120 s";
            break;
        }
        if (!took) reader->WaitForMedia(100);
    }
    return tracks;
}

} // namespace MxfReadTest
