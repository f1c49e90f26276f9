#include "Mpeg4ReaderTestFiles.h"

#include "CMemoryStream.h"
#include "Media/Mpeg4/CMpeg4DataInformation.h"
#include "Media/Mpeg4/CMpeg4Movie.h"
#include "Media/Mpeg4/CMpeg4SampleDescriptions.h"
#include "Media/Mpeg4/CMpeg4Writer.h"
#include "RObject.h"

#include <gtest/gtest.h>

using namespace Orvelle::Kiv;

namespace Mpeg4Test {

namespace {

void AddDescription(CMpeg4Media* media, const BuiltTrack& built) {
    if (built.handler == Code("vide")) {
        RObject<CMpeg4ImageDescription> description(new CMpeg4ImageDescription(built.format));
        description->SetWidth(built.width);
        description->SetHeight(built.height);
        description->SetColorDepth(built.depth);
        EXPECT_GE(media->AddSampleDescription(description), 0);
    } else if (built.handler == Code("soun")) {
        RObject<CMpeg4SoundDescription> description(new CMpeg4SoundDescription(built.format));
        description->SetChannels(1);
        description->SetBitsPerSample(16);
        description->SetSampleRate(built.timeScale);
        EXPECT_GE(media->AddSampleDescription(description), 0);
    } else if (built.handler == Code("tmcd")) {
        RObject<CMpeg4TimeCodeDescription> description(new CMpeg4TimeCodeDescription());
        description->SetTimeScale(built.timeScale);
        description->SetFrameDuration(built.frameDuration);
        description->SetModulus(built.modulus);
        description->SetDropFrame(built.dropFrame);
        EXPECT_GE(media->AddSampleDescription(description), 0);
    } else {
        RObject<CMpeg4SampleDescription> description(new CMpeg4SampleDescription(built.format));
        EXPECT_GE(media->AddSampleDescription(description), 0);
    }
}

} // namespace

Bytes BuildFile(uint32_t movieScale, const std::vector<BuiltTrack>& tracks, uint32_t brand,
                const std::function<void(CMpeg4Movie*)>& edit) {
    RObject<CMpeg4Writer> writer(new CMpeg4Writer(movieScale));
    RObject<CMemoryStream> stream(new CMemoryStream());
    RObject<CMpeg4FileType> fileType(writer->GetFileType());
    fileType->SetBrand(brand);
    EXPECT_GE(writer->WriteFileType(stream), 0);
    EXPECT_GE(writer->BeginMediaData(stream), 0);
    RObject<CMpeg4Movie> movie(writer->GetMovie());
    for (size_t t = 0; t < tracks.size(); t++) {
        const BuiltTrack& built = tracks[t];
        RObject<CMpeg4Track> track(movie->NewTrack());
        RObject<CMpeg4Media> media(track->NewMedia(built.handler, built.timeScale));
        RObject<CMpeg4UrlDataReference> self(new CMpeg4UrlDataReference());
        self->SetSelfContained(true);
        EXPECT_GE(media->AddDataReference(self), 0);
        AddDescription(media, built);
        media->SetLanguage(built.language);
        for (size_t n = 0; n < built.samples.size(); n++) {
            const BuiltSample& s = built.samples[n];
            // A new description starts a new chunk: the table writer wants one.
            if (n > 0 && s.description != built.samples[n - 1].description) {
                const unsigned char pad = 0;
                EXPECT_GE(writer->WriteMediaData(stream, &pad, 1), 0);
            }
            const int64_t at = writer->GetPosition();
            Bytes payload = s.bytes;
            if (payload.empty()) {
                payload.assign(static_cast<size_t>(s.size) * s.count, static_cast<unsigned char>(n));
                if (!payload.empty()) payload[0] = static_cast<unsigned char>(t);
            }
            EXPECT_GE(writer->WriteMediaData(stream, payload.data(), static_cast<int>(payload.size())), 0);
            EXPECT_GE(media->AddSampleReferences(s.count, static_cast<uint64_t>(at), s.size, s.duration,
                                                 s.offset, s.sync ? 0x20 : 0, s.description),
                      0);
            EXPECT_GE(track->AddMediaSamples(0, s.count, s.duration, false), 0);
        }
        RObject<CMpeg4EditList> list(track->GetEditList());
        if (list != nullptr) {
            list->Entries().clear();
            for (const auto& [duration, mediaTime] : built.edits)
                list->Entries().push_back({duration, mediaTime, 0x10000});
        }
    }
    if (edit) edit(movie);
    EXPECT_GE(writer->EndMediaData(stream), 0);
    EXPECT_GE(writer->WriteMovie(stream), 0);
    return BytesOf(stream);
}

std::vector<BuiltSample> Frames(int count, uint32_t duration, int gop) {
    std::vector<BuiltSample> frames;
    for (int i = 0; i < count; i++)
        frames.push_back({static_cast<uint32_t>(100 + i), duration, 0, i % gop == 0});
    return frames;
}

} // namespace Mpeg4Test
