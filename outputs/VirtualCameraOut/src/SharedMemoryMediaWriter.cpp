#include "SharedMemoryMediaWriter.h"

#include "KivcoreVideoUtil.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "vcfSharedMemory.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

constexpr uint32_t k2vuy = z4CC("2vuy");
constexpr uint32_t kRGB = z4CC("rgb ");
constexpr uint32_t kYuvs = z4CC("yuvs");
constexpr uint32_t kAudioSlotExtra = 88;
constexpr uint32_t kVideoSlotExtra = 100;

uint32_t ImageSize(const uint8_t* payload) {
    return vcf::GetU32(payload + 12);
}
uint32_t PayloadRowBytes(const uint8_t* payload) {
    return vcf::GetU32(payload + 16);
}

} // namespace

SharedMemoryTransformer::SharedMemoryTransformer(int width, int height, uint32_t sourcePixels,
                                                 int sourceRowBytes, const uint8_t* videoPayload)
    : fWidth(width), fHeight(height), fSourcePixels(sourcePixels), fSourceRowBytes(sourceRowBytes),
      fPayload(videoPayload) {}

int SharedMemoryTransformer::GetMediaSample(vcf::MediaSampleCallback&, void* context, uint8_t* buffer,
                                            int capacity, int* length) {
    const uint32_t image = ImageSize(fPayload);
    const int rowBytes = static_cast<int>(PayloadRowBytes(fPayload));
    if (static_cast<long long>(vcf::kVideoPayloadSize) + image > capacity) return -1;
    std::memcpy(buffer, fPayload, vcf::kVideoPayloadSize);
    uint8_t* slot = buffer + vcf::kVideoPayloadSize;
    // A source too small for one whole image is not read: the image stays black.
    const auto* frame = static_cast<const SharedMemoryFrame*>(context);
    const void* source = frame ? frame->bytes : nullptr;
    const int pixelBytes = fSourcePixels == k2vuy ? 2 : 4;
    if (!source || fSourceRowBytes < fWidth * pixelBytes ||
        static_cast<long long>(frame->count) < static_cast<long long>(fSourceRowBytes) * fHeight)
        source = nullptr;
    if (source && fSourcePixels == k2vuy)
        Orvelle::Kiv::KivcoreVideoUtil::FastCopyYUV(source, fWidth, fHeight, fSourceRowBytes, slot, rowBytes);
    else if (source && fSourcePixels == kRGB)
        Orvelle::Kiv::KivcoreVideoUtil::ConvertRGB32To2VUY(source, fSourceRowBytes, fWidth, fHeight, slot,
                                                           rowBytes);
    else
        std::memset(slot, 0, image);
    *length = vcf::kVideoPayloadSize + static_cast<int>(image);
    return 0;
}

int SharedMemoryMediaWriter::RowBytes(int width) {
    return moColourSpace::BytesPerRow(width, kYuvs, false);
}

SharedMemoryMediaWriter::SharedMemoryMediaWriter(const char* restrictions) {
    vcf::ChannelNames& names = vcf::ChannelNames::Instance();
    try {
        fRights = std::make_unique<vcf::SharedMemoryHeader>(names.Name(vcf::ChannelNames::kRights), true);
        vcf::MediaRights rights;
        rights.SetModulesName(restrictions);
        if (fRights->Send(rights) != 0) fail();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "SharedMemoryMediaWriter: %s\n", e.what());
        fail();
    }
    try {
        fHeader = std::make_unique<vcf::SharedMemoryHeader>(names.Name(vcf::ChannelNames::kHeader), true);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "SharedMemoryMediaWriter: %s\n", e.what());
        fail();
    }
}

SharedMemoryMediaWriter::~SharedMemoryMediaWriter() {
    fTransformer.reset();
    fVideoPayload.reset();
    fAudioPayload.reset();
    fHeader.reset();
    fVideo.reset();
    fAudio.reset();
    fRights.reset();
}

void SharedMemoryMediaWriter::fail() {
    fError = kErrSharedMemory;
}

// 0, kSkipped (without wait only) or -1. Callers hold fFormatLock.
int SharedMemoryMediaWriter::write_headers(bool wait) {
    if (!fHeader) return -1;
    vcf::MediaHeader header;
    if (fVideoPayload) header.Add(fVideoType);
    if (fAudioPayload) header.Add(fAudioType);
    const int sent = wait ? fHeader->Send(header) : fHeader->Send(header, 0);
    if (sent == 0) fHeadersDue = false;
    return sent;
}

void SharedMemoryMediaWriter::send_due_headers() {
    std::lock_guard<std::mutex> hold(fFormatLock);
    if (fHeadersDue && write_headers(true) != 0) fail();
}

int SharedMemoryMediaWriter::SetVideoFormat(const moMediaRecord& format) {
    return set_video_format(format, true);
}

int SharedMemoryMediaWriter::SetVideoFormatNow(const moMediaRecord& format) {
    return set_video_format(format, false);
}

int SharedMemoryMediaWriter::set_video_format(const moMediaRecord& format, bool wait) {
    if (int error = fError.load()) return error;
    // The audio side may hold the lock while it waits for the header's readers.
    std::unique_lock<std::mutex> hold(fFormatLock, std::defer_lock);
    if (wait)
        hold.lock();
    else if (!hold.try_lock())
        return kBusy;
    fPictureDue = false; // its ring goes
    fVideoFormat = format;
    const int width = std::max(format.Width(), 0);
    const int height = std::max(format.Height(), 0);
    const uint32_t rowBytes = static_cast<uint32_t>(RowBytes(width));
    const uint64_t image = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(height);
    if (image + kVideoSlotExtra > 0x7FFFFFFFu) {
        fail();
        return 0;
    }
    auto payload = std::make_unique<uint8_t[]>(vcf::kVideoPayloadSize);
    vcf::PutU32(payload.get(), static_cast<uint32_t>(width));
    vcf::PutU32(payload.get() + 4, static_cast<uint32_t>(height));
    vcf::PutU32(payload.get() + 8, kYuvs);
    vcf::PutU32(payload.get() + 12, static_cast<uint32_t>(image));
    vcf::PutU32(payload.get() + 16, rowBytes);
    vcf::PutF64(payload.get() + 20, static_cast<double>(format.AsFloat(kMoFPS, 0.0f)));
    fTransformer = std::make_unique<SharedMemoryTransformer>(
        width, height, static_cast<uint32_t>(format.ColourSpace()), format.BytesPerRow(), payload.get());
    fVideoPayload = std::move(payload);
    fVideoType.length = vcf::kVideoPayloadSize;
    fVideoType.data = fVideoPayload.get();
    fVideo.reset();
    try {
        fVideo = std::make_unique<vcf::SharedMemoryServer>(
            vcf::ChannelNames::Instance().Name(vcf::ChannelNames::kVideo),
            static_cast<uint32_t>(image) + kVideoSlotExtra, true);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "SharedMemoryMediaWriter: %s\n", e.what());
        fail();
    }
    // Readers learn the new format before any picture of it is published.
    fHeadersDue = true;
    const int sent = write_headers(wait);
    if (sent == vcf::IChannel::kSkipped) return kUnfinished;
    if (sent != 0) fail();
    return 0;
}

int SharedMemoryMediaWriter::SetAudioFormat(const moMediaRecord& format) {
    if (int error = fError.load()) return error;
    std::lock_guard<std::mutex> hold(fFormatLock);
    fAudioFormat = format;
    const uint32_t channels = static_cast<uint32_t>(std::max(format.Channels(), 0));
    const uint32_t rate = static_cast<uint32_t>(std::max(format.SampleRate(), 0));
    const uint32_t bits = static_cast<uint32_t>(std::max(format.BitsPerSample(), 0));
    const uint64_t perSecond = static_cast<uint64_t>(channels) * rate * (bits / 8);
    if (perSecond / 2 + kAudioSlotExtra > 0x7FFFFFFFu) {
        fail();
        return 0;
    }
    auto payload = std::make_unique<uint8_t[]>(vcf::kAudioPayloadSize);
    vcf::PutU32(payload.get(), channels);
    vcf::PutU32(payload.get() + 4, rate);
    vcf::PutU32(payload.get() + 8, bits);
    vcf::PutU32(payload.get() + 12, static_cast<uint32_t>(perSecond));
    fAudioPayload = std::move(payload);
    fAudioType.length = vcf::kAudioPayloadSize;
    fAudioType.data = fAudioPayload.get();
    fAudio.reset();
    try {
        fAudio = std::make_unique<vcf::SharedMemoryServer>(
            vcf::ChannelNames::Instance().Name(vcf::ChannelNames::kAudio),
            static_cast<uint32_t>(perSecond / 2) + kAudioSlotExtra, true);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "SharedMemoryMediaWriter: %s\n", e.what());
        fail();
    }
    if (write_headers(true) != 0) fail();
    return 0;
}

// The picture in the ring's next slot, unpublished: its length, or 0 when
// there is nothing to publish (no ring or frame rate; a picture the slot
// cannot hold counts as sent, as Send counts it).
int SharedMemoryMediaWriter::fill_video(const void* bytes, long long time, uint32_t count, long long& stop) {
    if (!fVideoPayload || !fVideo || !fTransformer) return 0;
    const float fps = fVideoFormat.AsFloat(kMoFPS, 0.0f);
    if (!(fps > 0.0f)) return 0; // no frame duration to stamp with
    const auto d = static_cast<long long>(10000000.0f / fps);
    const long long n = time / 100;
    SharedMemoryFrame frame{bytes, count};
    vcf::MediaSampleCallback sample(fTransformer.get(), &frame);
    sample.start = d * n;
    sample.stop = d * (n + 1);
    sample.mediaStart = n;
    sample.mediaStop = n + 1;
    sample.flags = sample.start == fLastVideoStop.load() ? vcf::kSampleContinues : vcf::kSampleBreaks;
    sample.type = fVideoType;
    sample.dataLength = ImageSize(fVideoPayload.get());
    sample.data = static_cast<const uint8_t*>(bytes);
    stop = sample.stop;
    const int length = fVideo->Fill(sample);
    if (length < 0) {
        fail();
        fLastVideoStop = -1;
        return 0;
    }
    if (length == 0) fLastVideoStop = stop;
    return length;
}

int SharedMemoryMediaWriter::WriteVideo(const void* bytes, long long time, uint32_t count) {
    if (int error = fError.load()) return error;
    send_due_headers();
    long long stop = 0;
    if (fError.load() != 0 || fill_video(bytes, time, count, stop) <= 0) return 0;
    fPictureDue = false;
    const int sent = fVideo->Publish(vcf::SharedMemoryServer::kReaderWaitMs);
    if (sent < 0) fail();
    // A picture left out (the readers held on) breaks the run of pictures.
    fLastVideoStop = sent == 0 ? stop : -1;
    return 0;
}

int SharedMemoryMediaWriter::WriteVideoNow(const void* bytes, long long time, uint32_t count) {
    if (int error = fError.load()) return error;
    long long stop = 0;
    if (fill_video(bytes, time, count, stop) <= 0) return 0;
    const int sent = fHeadersDue.load() ? vcf::IChannel::kSkipped : fVideo->Publish(0);
    if (sent == vcf::IChannel::kSkipped) {
        fPictureDue = true;
        fDueStop = stop;
        return kUnfinished;
    }
    fPictureDue = false;
    if (sent < 0) fail();
    fLastVideoStop = sent == 0 ? stop : -1;
    return 0;
}

int SharedMemoryMediaWriter::FinishVideo() {
    if (int error = fError.load()) return error;
    send_due_headers();
    if (!fPictureDue) return 0;
    fPictureDue = false;
    if (fError.load() != 0 || !fVideo) return 0;
    const int sent = fVideo->Publish(vcf::SharedMemoryServer::kReaderWaitMs);
    if (sent < 0) fail();
    fLastVideoStop = sent == 0 ? fDueStop : -1;
    return 0;
}

int SharedMemoryMediaWriter::WriteAudio(const void* bytes, long long time, uint32_t count, uint32_t frames) {
    if (fLastVideoStop.load() == 0) return 0;
    if (int error = fError.load()) return error;
    if (!fAudioPayload || !fAudio) return 0;
    const int rate = fAudioFormat.SampleRate();
    if (rate <= 0) return 0;
    const double u = 10000000.0 / rate;
    const auto duration = static_cast<long long>(std::floor(frames * u));
    const auto start = static_cast<long long>(std::floor(static_cast<double>(time) * u));
    vcf::MediaSample sample;
    sample.start = start;
    sample.stop = start + duration;
    sample.mediaStart = time;
    sample.mediaStop = time + frames;
    sample.flags = start - fLastAudioStop < 2 ? vcf::kSampleContinues : vcf::kSampleBreaks;
    sample.type = fAudioType;
    sample.dataLength = count;
    sample.data = static_cast<const uint8_t*>(bytes);
    const int sent = fAudio->Send(sample);
    if (sent < 0) fail();
    fLastAudioStop = sent == 0 ? sample.stop : -1;
    return 0;
}
