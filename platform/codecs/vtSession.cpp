#include "codecs/vtSession.h"

#include "codecs/cdPixels.h"
#include "corevideo/pxMemory.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

using namespace cdPixels;

namespace {

constexpr uint32_t Four(const char (&text)[5]) {
    return pxFourCC(text);
}

AVCodecID DecoderFor(uint32_t codecType) {
    switch (codecType) {
    case Four("avc1"):
        return AV_CODEC_ID_H264;
    case Four("ap4h"):
    case Four("ap4x"):
    case Four("apch"):
    case Four("apcn"):
    case Four("apcs"):
    case Four("apco"):
        return AV_CODEC_ID_PRORES;
    case Four("dvc "):
    case Four("dvcp"):
    case Four("dvpp"):
    case Four("dv5n"):
    case Four("dv5p"):
    case Four("dvh1"):
    case Four("dvh2"):
    case Four("dvh3"):
    case Four("dvh5"):
    case Four("dvh6"):
    case Four("dvhp"):
    case Four("dvhq"):
        return AV_CODEC_ID_DVVIDEO;
    case Four("jpeg"):
    case Four("dmb1"):
        return AV_CODEC_ID_MJPEG;
    case Four("h263"):
        return AV_CODEC_ID_H263;
    case Four("mp1v"):
        return AV_CODEC_ID_MPEG1VIDEO;
    case Four("mp2v"):
        return AV_CODEC_ID_MPEG2VIDEO;
    case Four("mp4v"):
        return AV_CODEC_ID_MPEG4;
    default:
        return AV_CODEC_ID_NONE;
    }
}

// The decoder-specific information inside an ES descriptor (tag 3 → 4 → 5).
std::vector<uint8_t> DecoderSpecificInfo(const std::vector<uint8_t>& esds) {
    size_t at = esds.size() >= 4 ? 4 : esds.size(); // version and flags
    auto readLength = [&](size_t& pos, size_t& length) {
        length = 0;
        for (int i = 0; i < 4 && pos < esds.size(); ++i) {
            const uint8_t byte = esds[pos++];
            length = length << 7 | (byte & 0x7F);
            if (!(byte & 0x80)) return true;
        }
        return false;
    };
    while (at + 2 <= esds.size()) {
        const uint8_t tag = esds[at++];
        size_t length = 0;
        if (!readLength(at, length)) break;
        if (tag == 3) {
            if (at + 3 > esds.size()) break;
            const uint8_t flags = esds[at + 2];
            at += 3;
            if (flags & 0x80) at += 2;
            if (flags & 0x40) {
                if (at >= esds.size()) break;
                at += 1 + esds[at];
            }
            if (flags & 0x20) at += 2;
        } else if (tag == 4) {
            at += 13;
        } else if (tag == 5) {
            if (length > esds.size() - at) break;
            return std::vector<uint8_t>(esds.begin() + long(at), esds.begin() + long(at + length));
        } else {
            if (length > esds.size() - at) break;
            at += length;
        }
    }
    return {};
}

// The matrix a decoded picture names (from its stream's VUI or container), as
// the buffer attachment's value; null when the stream does not say.
const char* MatrixOf(AVColorSpace space) {
    switch (space) {
    case AVCOL_SPC_BT709:
        return kVtYCbCrMatrix709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return kVtYCbCrMatrix601;
    default:
        return nullptr;
    }
}

// The memory of decoded pictures, ours and the decoder's, handed out again
// once a picture goes, by every session of the process: a fresh mapping for
// every picture (or for every session that opens) paid its page faults and
// the kernel's zero-fill each time. Blocks kept unused go after a few seconds
// or when more than a bound would be kept.
class BlockPool {
public:
    static constexpr size_t kKeptBytes = size_t(256) << 20;
    static constexpr auto kKeptFor = std::chrono::seconds(5);

    // The process's pool; never destroyed, since buffers may outlive every session.
    static BlockPool& Shared() {
        static BlockPool* pool = new BlockPool;
        return *pool;
    }

    unsigned char* Take(size_t size) {
        {
            std::lock_guard<std::mutex> hold(fLock);
            for (auto kept = fFree.rbegin(); kept != fFree.rend(); ++kept)
                if (kept->size == size) {
                    unsigned char* block = kept->block;
                    fKeptBytes -= size;
                    fFree.erase(std::next(kept).base());
                    return block;
                }
        }
        return pxAllocateBlock(size);
    }

    void Give(unsigned char* block, size_t size) {
        if (block == nullptr) return;
        std::vector<unsigned char*> gone;
        {
            const auto now = std::chrono::steady_clock::now();
            std::lock_guard<std::mutex> hold(fLock);
            fFree.push_back({block, size, now});
            fKeptBytes += size;
            while (!fFree.empty() && (fKeptBytes > kKeptBytes || now - fFree.front().given > kKeptFor)) {
                gone.push_back(fFree.front().block);
                fKeptBytes -= fFree.front().size;
                fFree.pop_front();
            }
        }
        for (unsigned char* old : gone)
            pxFreeBlock(old);
    }

    // A buffer of the format over a block of the pool; null where the format
    // or size has no packed rows of 8-bit samples.
    static pxBufferRef Buffer(int width, int height, uint32_t format) {
        const AVPixelFormat direct = DirectFormat(format);
        const int row = direct != AV_PIX_FMT_NONE ? av_image_get_linesize(direct, width, 0) : -1;
        if (row <= 0 || height <= 0) return nullptr;
        const int bytesPerRow = (row + pxRowAlignment - 1) / pxRowAlignment * pxRowAlignment;
        const size_t size = size_t(bytesPerRow) * size_t(height);
        unsigned char* block = Shared().Take(size);
        if (block == nullptr) return nullptr;
        pxBufferRef buffer = nullptr;
        if (pxBufferCreateWithBytes(width, height, format, block, bytesPerRow, &BlockPool::Release,
                                    reinterpret_cast<void*>(uintptr_t(size)), &buffer) != 0)
            return nullptr; // the release call-back gave the block back
        return buffer;
    }

    // The decoder's pictures over blocks of the pool, laid out as libavcodec
    // lays out its own: the same row alignment and padding, all planes in one
    // block. Memory taken again is not cleared: the decoder writes every
    // sample of a picture before showing it.
    static int DecoderPicture(AVCodecContext* context, AVFrame* frame, int flags) {
        if (context->codec == nullptr || !(context->codec->capabilities & AV_CODEC_CAP_DR1) ||
            context->codec_type != AVMEDIA_TYPE_VIDEO || frame->width <= 0 || frame->height <= 0)
            return avcodec_default_get_buffer2(context, frame, flags);
        const AVPixelFormat format = AVPixelFormat(frame->format);
        int width = frame->width, height = frame->height;
        int strideAlign[AV_NUM_DATA_POINTERS] = {};
        avcodec_align_dimensions2(context, &width, &height, strideAlign);
        int linesize[4] = {};
        for (bool unaligned = true; unaligned;) {
            if (av_image_fill_linesizes(linesize, format, width) < 0)
                return avcodec_default_get_buffer2(context, frame, flags);
            width += width & ~(width - 1); // the next try with the lowest set bit doubled
            unaligned = false;
            for (int i = 0; i < 4; ++i)
                unaligned |= strideAlign[i] > 0 && linesize[i] % strideAlign[i] != 0;
        }
        const ptrdiff_t strides[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
        size_t planes[4] = {};
        if (av_image_fill_plane_sizes(planes, format, height, strides) < 0)
            return avcodec_default_get_buffer2(context, frame, flags);
        // Each plane padded as libavcodec pads it, for reads past its end.
        constexpr size_t kPad = 16 + 64 + 63;
        size_t offsets[4] = {}, size = 0;
        for (int i = 0; i < 4 && planes[i] != 0; ++i) {
            offsets[i] = size;
            size += (planes[i] + kPad + 63) / 64 * 64;
        }
        unsigned char* block = Shared().Take(size);
        if (block == nullptr) return AVERROR(ENOMEM);
        frame->buf[0] = av_buffer_create(block, size, &BlockPool::FreeDecoderPicture,
                                         reinterpret_cast<void*>(uintptr_t(size)), 0);
        if (frame->buf[0] == nullptr) {
            Shared().Give(block, size);
            return AVERROR(ENOMEM);
        }
        for (int i = 0; i < 4; ++i) {
            frame->data[i] = planes[i] != 0 ? block + offsets[i] : nullptr;
            frame->linesize[i] = planes[i] != 0 ? linesize[i] : 0;
        }
        frame->extended_data = frame->data;
        return 0;
    }

private:
    struct Kept {
        unsigned char* block;
        size_t size;
        std::chrono::steady_clock::time_point given;
    };

    static void Release(void* size, void* bytes) {
        Shared().Give(static_cast<unsigned char*>(bytes), size_t(reinterpret_cast<uintptr_t>(size)));
    }
    static void FreeDecoderPicture(void* size, uint8_t* bytes) {
        Shared().Give(bytes, size_t(reinterpret_cast<uintptr_t>(size)));
    }

    std::mutex fLock;
    std::deque<Kept> fFree; // oldest first
    size_t fKeptBytes = 0;
};

// A picture of libavcodec into a new pixel buffer of the format, over the
// pool's memory when it has a pool and the format allows.
int FrameToBuffer(Converter& converter, const AVFrame* frame, uint32_t pixelFormat, pxBufferRef* out,
                  bool pooled = false) {
    *out = nullptr;
    pxBufferRef buffer = pooled ? BlockPool::Buffer(frame->width, frame->height, pixelFormat) : nullptr;
    if (buffer == nullptr) {
        const int result = pxBufferCreate(frame->width, frame->height, pixelFormat, &buffer);
        if (result != 0) return result;
    }
    pxBufferLockBaseAddress(buffer, 0);
    uint8_t* rows = static_cast<uint8_t*>(pxBufferGetBaseAddress(buffer));
    const int bytesPerRow = pxBufferGetBytesPerRow(buffer);
    const AVPixelFormat direct = DirectFormat(pixelFormat);
    bool converted = false;
    if (direct != AV_PIX_FMT_NONE) {
        uint8_t* target[4] = {rows, nullptr, nullptr, nullptr};
        const int strides[4] = {bytesPerRow, 0, 0, 0};
        converted = converter.Convert(frame->data, frame->linesize, AVPixelFormat(frame->format), target,
                                      strides, direct, frame->width, frame->height);
    } else if (PlanarFormat(pixelFormat) != AV_PIX_FMT_NONE) {
        AVFrame* planar = av_frame_alloc();
        if (planar != nullptr) {
            planar->format = PlanarFormat(pixelFormat);
            planar->width = frame->width;
            planar->height = frame->height;
            if (av_frame_get_buffer(planar, 0) == 0 &&
                converter.Convert(frame->data, frame->linesize, AVPixelFormat(frame->format), planar->data,
                                  planar->linesize, AVPixelFormat(planar->format), frame->width,
                                  frame->height)) {
                Pack(planar, pixelFormat, rows, bytesPerRow, frame->width, frame->height);
                converted = true;
            }
            av_frame_free(&planar);
        }
    }
    pxBufferUnlockBaseAddress(buffer, 0);
    if (!converted) {
        pxBufferRelease(buffer);
        return pxErrUnsupportedFormat;
    }
    // Y'CbCr samples pass through unchanged, so they keep the picture's matrix.
    const AVPixFmtDescriptor* target =
        av_pix_fmt_desc_get(direct != AV_PIX_FMT_NONE ? direct : PlanarFormat(pixelFormat));
    const char* matrix = MatrixOf(frame->colorspace);
    if (matrix != nullptr && target != nullptr && (target->flags & AV_PIX_FMT_FLAG_RGB) == 0)
        pxBufferSetAttachment(buffer, kVtYCbCrMatrixKey, matrix, std::strlen(matrix),
                              pxAttachmentShouldPropagate);
    *out = buffer;
    return 0;
}

// A pixel buffer into a libavcodec picture of the given format (allocated here).
int BufferToFrame(Converter& converter, pxBufferRef buffer, AVFrame* frame) {
    const uint32_t pixelFormat = pxBufferGetPixelFormat(buffer);
    const int width = pxBufferGetWidth(buffer), height = pxBufferGetHeight(buffer);
    if (av_frame_get_buffer(frame, 0) < 0) return vtErrAllocationFailed;
    if (pxBufferLockBaseAddress(buffer, pxLockReadOnly) != 0) return vtErrInvalidArgument;
    const uint8_t* rows = static_cast<const uint8_t*>(pxBufferGetBaseAddress(buffer));
    const int bytesPerRow = pxBufferGetBytesPerRow(buffer);
    bool converted = false;
    const AVPixelFormat direct = DirectFormat(pixelFormat);
    if (rows != nullptr && direct != AV_PIX_FMT_NONE) {
        const uint8_t* source[4] = {rows, nullptr, nullptr, nullptr};
        const int strides[4] = {bytesPerRow, 0, 0, 0};
        converted = converter.Convert(source, strides, direct, frame->data, frame->linesize,
                                      AVPixelFormat(frame->format), width, height);
    } else if (rows != nullptr && PlanarFormat(pixelFormat) != AV_PIX_FMT_NONE) {
        AVFrame* planar = av_frame_alloc();
        if (planar != nullptr) {
            planar->format = PlanarFormat(pixelFormat);
            planar->width = width;
            planar->height = height;
            if (av_frame_get_buffer(planar, 0) == 0) {
                Unpack(rows, bytesPerRow, pixelFormat, planar, width, height);
                converted = converter.Convert(planar->data, planar->linesize, AVPixelFormat(planar->format),
                                              frame->data, frame->linesize, AVPixelFormat(frame->format),
                                              width, height);
            }
            av_frame_free(&planar);
        }
    }
    pxBufferUnlockBaseAddress(buffer, pxLockReadOnly);
    return converted ? 0 : pxErrUnsupportedFormat;
}

std::atomic<int> systemMinorVersion{15};

// Threads that convert decoded pictures: a few, beside the decoder's own.
int ConversionThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores >= 4 ? 4 : cores > 1 ? int(cores) : 1;
}

} // namespace

bool vtDecoderExists(uint32_t codecType) {
    const AVCodecID id = DecoderFor(codecType);
    return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr;
}

struct vtDecompressionSession {
    struct Job {
        std::vector<uint8_t> bytes;
        int64_t presentationTime = 0, decodeTime = 0, duration = 0;
        unsigned flags = 0;
        void* sourceFrame = nullptr;
        bool drain = false;
    };
    struct InFlight {
        void* sourceFrame;
        int64_t presentationTime;
        int64_t duration;
        unsigned flags;
    };

    // A frame's call-back, waiting for its picture to be converted and for
    // the frames before it to be called back.
    struct Output {
        InFlight entry{};
        int status = 0;
        unsigned info = 0;
        AVFrame* picture = nullptr; // to convert
        pxBufferRef image = nullptr;
        bool ready = false;
    };

    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    uint32_t pixelFormat = 0;
    bool intraOnly = false; // pictures need no later frames
    vtDecompressionOutputCallback callback = nullptr;
    void* callbackContext = nullptr;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<Job> jobs;
    uint64_t drainsAsked = 0, drainsDone = 0;
    bool stopping = false, invalid = false;
    bool working = false; // a job is out of the queue and not done
    std::thread worker;

    // Worker-thread state.
    std::map<int64_t, InFlight> inFlight;
    int64_t nextSequence = 0;

    // Pictures are converted on a few threads at once, each picture on one
    // (its bytes are those of a conversion on one thread), and called back
    // one at a time in the order the decoder gave them.
    std::mutex outputLock;
    std::condition_variable outputChanged;
    std::condition_variable toConvertChanged;    // the conversion threads wait only on this
    std::deque<std::unique_ptr<Output>> outputs; // decode order
    std::deque<Output*> toConvert;
    bool delivering = false, closing = false;
    // Worker-thread state, joined by the destructor once the worker is done.
    std::vector<std::thread> converters;
    bool convertersTried = false;
    Converter converter; // the worker's own, when no thread could be made

    void Deliver(const InFlight& entry, int status, const AVFrame* picture) {
        auto output = std::make_unique<Output>();
        output->entry = entry;
        output->status = status;
        if (status == 0 && picture != nullptr && !(entry.flags & vtDecodeDoNotOutputFrame)) {
            StartConverters();
            if (!converters.empty()) {
                output->picture = av_frame_clone(picture);
                if (output->picture == nullptr) output->status = vtErrAllocationFailed;
            } else if (FrameToBuffer(converter, picture, pixelFormat, &output->image, true) != 0) {
                output->status = vtErrBadData;
            }
        } else if (status == 0) {
            output->info |= vtInfoFrameDropped;
        }
        output->ready = output->picture == nullptr;
        {
            std::unique_lock<std::mutex> guard(outputLock);
            // A few pictures ahead of the call-backs, no more.
            const size_t ahead = 2 * converters.size() + 1;
            outputChanged.wait(guard, [this, ahead] { return outputs.size() < ahead; });
            if (!output->ready) {
                toConvert.push_back(output.get());
                toConvertChanged.notify_one();
            }
            outputs.push_back(std::move(output));
        }
        CallBackReady();
    }

    // The conversion threads, made with the first picture; without them the
    // worker converts.
    void StartConverters() {
        if (convertersTried) return;
        convertersTried = true;
        try {
            for (int i = 0; i < ConversionThreads(); ++i)
                converters.emplace_back([this] { Convert(); });
        } catch (const std::system_error&) {
        }
    }

    // A conversion thread: takes the oldest picture waiting.
    void Convert() {
        Converter converter;
        std::unique_lock<std::mutex> guard(outputLock);
        for (;;) {
            toConvertChanged.wait(guard, [this] { return closing || !toConvert.empty(); });
            if (toConvert.empty()) return;
            Output* output = toConvert.front();
            toConvert.pop_front();
            guard.unlock();
            if (FrameToBuffer(converter, output->picture, pixelFormat, &output->image, true) != 0)
                output->status = vtErrBadData;
            av_frame_free(&output->picture);
            guard.lock();
            output->ready = true;
            guard.unlock();
            CallBackReady();
            guard.lock();
        }
    }

    // Calls back the frames ready at the head, on one thread at a time.
    void CallBackReady() {
        std::unique_lock<std::mutex> guard(outputLock);
        if (delivering) return; // the thread calling back sees what became ready
        delivering = true;
        while (!outputs.empty() && outputs.front()->ready) {
            std::unique_ptr<Output> output = std::move(outputs.front());
            outputs.pop_front();
            outputChanged.notify_all();
            guard.unlock();
            callback(callbackContext, output->entry.sourceFrame, output->status, output->info, output->image,
                     output->entry.presentationTime, output->entry.duration);
            pxBufferRelease(output->image);
            guard.lock();
        }
        delivering = false;
        outputChanged.notify_all();
    }

    void WaitForCallBacks() {
        std::unique_lock<std::mutex> guard(outputLock);
        outputChanged.wait(guard, [this] { return outputs.empty() && !delivering; });
    }

    // Takes every picture ready; a frame that failed in a decoder thread reports
    // its error once, and the pictures behind it still come.
    void ReceiveAll() {
        for (int errors = 0; errors < 64;) {
            const int received = avcodec_receive_frame(context, frame);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
            if (received < 0) {
                ++errors;
                continue;
            }
            const auto found = inFlight.find(frame->reordered_opaque);
            if (found != inFlight.end()) {
                const InFlight entry = found->second;
                inFlight.erase(found);
                Deliver(entry, 0, frame);
            }
            av_frame_unref(frame);
        }
    }

    void Decode(Job& job) {
        const int64_t sequence = nextSequence++;
        inFlight[sequence] = {job.sourceFrame, job.presentationTime, job.duration, job.flags};
        int result = av_new_packet(packet, int(job.bytes.size()));
        if (result == 0) {
            std::memcpy(packet->data, job.bytes.data(), job.bytes.size());
            packet->pts = job.presentationTime;
            packet->dts = job.decodeTime;
            packet->duration = job.duration;
            context->reordered_opaque = sequence;
            result = avcodec_send_packet(context, packet);
            av_packet_unref(packet);
        }
        if (result < 0 && result != AVERROR(EAGAIN)) {
            const auto found = inFlight.find(sequence);
            if (found != inFlight.end()) {
                const InFlight entry = found->second;
                inFlight.erase(found);
                Deliver(entry, vtErrBadData, nullptr);
            }
        }
        ReceiveAll();
        if (intraOnly) DeliverFailures(); // each frame comes out of its own call
    }

    // Frames the decoder did not give back: their call-backs report the failure.
    void DeliverFailures() {
        std::map<int64_t, InFlight> left;
        left.swap(inFlight);
        for (const auto& [sequence, entry] : left)
            Deliver(entry, vtErrBadData, nullptr);
    }

    void Drain() {
        avcodec_send_packet(context, nullptr);
        ReceiveAll();
        avcodec_flush_buffers(context);
        DeliverFailures();
        WaitForCallBacks();
    }

    void Run() {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            changed.wait(guard, [this] { return stopping || !jobs.empty(); });
            if (jobs.empty() && stopping) return;
            Job job = std::move(jobs.front());
            jobs.pop_front();
            working = true;
            guard.unlock();
            if (job.drain)
                Drain();
            else
                Decode(job);
            guard.lock();
            working = false;
            if (job.drain) {
                ++drainsDone;
                changed.notify_all();
            }
        }
    }

    ~vtDecompressionSession() {
        {
            std::lock_guard<std::mutex> guard(lock);
            Job drain;
            drain.drain = true;
            jobs.push_back(std::move(drain));
            stopping = true;
        }
        changed.notify_all();
        if (worker.joinable()) worker.join();
        {
            std::lock_guard<std::mutex> guard(outputLock);
            closing = true;
        }
        outputChanged.notify_all();
        toConvertChanged.notify_all();
        for (std::thread& converter : converters)
            converter.join();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
};

int vtDecompressionSessionCreate(const vtFormatDescription& format, uint32_t pixelFormat, int threads,
                                 vtDecompressionOutputCallback callback, void* context,
                                 vtDecompressionSession** out) {
    if (out == nullptr || callback == nullptr) return vtErrInvalidArgument;
    *out = nullptr;
    const AVCodec* codec = avcodec_find_decoder(DecoderFor(format.codecType));
    if (codec == nullptr) return vtErrUnsupportedCodec;
    if (DirectFormat(pixelFormat) == AV_PIX_FMT_NONE && PlanarFormat(pixelFormat) == AV_PIX_FMT_NONE)
        return vtErrInvalidArgument;
    auto* session = new (std::nothrow) vtDecompressionSession;
    if (session == nullptr) return vtErrAllocationFailed;
    session->context = avcodec_alloc_context3(codec);
    session->packet = av_packet_alloc();
    session->frame = av_frame_alloc();
    if (session->context == nullptr || session->packet == nullptr || session->frame == nullptr) {
        delete session;
        return vtErrAllocationFailed;
    }
    session->context->width = format.width;
    session->context->height = format.height;
    session->context->thread_count = threads > 0 ? threads : 0;
    session->context->get_buffer2 = &BlockPool::DecoderPicture;
#if FF_API_THREAD_SAFE_CALLBACKS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    session->context->thread_safe_callbacks = 1; // the pool takes its lock
#pragma GCC diagnostic pop
#endif
    session->intraOnly =
        codec->id == AV_CODEC_ID_PRORES || codec->id == AV_CODEC_ID_DVVIDEO || codec->id == AV_CODEC_ID_MJPEG;
    // Slice threads keep every intra frame in the call that takes it.
    if (session->intraOnly) session->context->thread_type = FF_THREAD_SLICE;
    std::vector<uint8_t> extradata = format.avcC;
    if (extradata.empty() && !format.esds.empty()) extradata = DecoderSpecificInfo(format.esds);
    if (!extradata.empty()) {
        session->context->extradata =
            static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (session->context->extradata == nullptr) {
            delete session;
            return vtErrAllocationFailed;
        }
        std::memcpy(session->context->extradata, extradata.data(), extradata.size());
        session->context->extradata_size = int(extradata.size());
    }
    if (avcodec_open2(session->context, codec, nullptr) < 0) {
        delete session;
        return vtErrUnsupportedCodec;
    }
    session->pixelFormat = pixelFormat;
    session->callback = callback;
    session->callbackContext = context;
    session->worker = std::thread([session] { session->Run(); });
    *out = session;
    return 0;
}

int vtDecompressionSessionDecodeFrame(vtDecompressionSession* session, const uint8_t* data, size_t length,
                                      int64_t presentationTime, int64_t decodeTime, int64_t duration,
                                      unsigned flags, void* sourceFrame) {
    if (session == nullptr || (data == nullptr && length > 0)) return vtErrInvalidArgument;
    vtDecompressionSession::Job job;
    job.bytes.assign(data, data + length);
    job.presentationTime = presentationTime;
    job.decodeTime = decodeTime;
    job.duration = duration;
    job.flags = flags;
    job.sourceFrame = sourceFrame;
    {
        std::lock_guard<std::mutex> guard(session->lock);
        if (session->invalid) return vtErrInvalidSession;
        session->jobs.push_back(std::move(job));
    }
    session->changed.notify_all();
    return 0;
}

int vtDecompressionSessionWaitForAsynchronousFrames(vtDecompressionSession* session) {
    if (session == nullptr) return vtErrInvalidArgument;
    std::unique_lock<std::mutex> guard(session->lock);
    vtDecompressionSession::Job drain;
    drain.drain = true;
    session->jobs.push_back(std::move(drain));
    const uint64_t ticket = ++session->drainsAsked;
    session->changed.notify_all();
    session->changed.wait(guard, [session, ticket] { return session->drainsDone >= ticket; });
    return 0;
}

void vtDecompressionSessionInvalidate(vtDecompressionSession* session) {
    if (session == nullptr) return;
    vtDecompressionSessionWaitForAsynchronousFrames(session);
    std::lock_guard<std::mutex> guard(session->lock);
    session->invalid = true;
}

void vtDecompressionSessionRelease(vtDecompressionSession* session) {
    delete session;
}

bool vtDecompressionSessionIsBusy(vtDecompressionSession* session) {
    if (session == nullptr) return false;
    {
        std::lock_guard<std::mutex> guard(session->lock);
        if (session->working || !session->jobs.empty()) return true;
    }
    std::lock_guard<std::mutex> guard(session->outputLock);
    return session->delivering || !session->outputs.empty();
}

bool vtDecompressionSessionUsesHardware(const vtDecompressionSession*) {
    return false;
}

struct vtCompressionSession {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    Converter converter;
    vtCompressionOutputCallback callback = nullptr;
    void* callbackContext = nullptr;
    std::mutex lock; // one call at a time
    int width = 0;
    int height = 0;
    int profile = 0;
    // The source frames of the pictures the encoder's threads hold, in the
    // order given: packets come back in that order.
    std::deque<void*> held;
    // The encoder was drained to its end: it is opened anew for more pictures.
    bool drained = false;

    ~vtCompressionSession() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
};

namespace {

// Opens the ProRes encoder for the session's size and profile. Pictures are
// coded on the encoder's frame threads, several at once, while the caller
// goes on (decoding the next ones).
bool OpenProResEncoder(vtCompressionSession* session) {
    avcodec_free_context(&session->context);
    const AVCodec* codec = avcodec_find_encoder_by_name("prores_ks");
    if (codec == nullptr) return false;
    session->context = avcodec_alloc_context3(codec);
    if (session->context == nullptr) return false;
    session->context->width = session->width;
    session->context->height = session->height;
    session->context->pix_fmt = session->profile == 4 ? AV_PIX_FMT_YUV444P10LE : AV_PIX_FMT_YUV422P10LE;
    session->context->time_base = {1, 600};
    session->context->thread_count = 0;
    session->context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    av_opt_set_int(session->context->priv_data, "profile", session->profile, 0);
    return avcodec_open2(session->context, codec, nullptr) >= 0;
}

// Calls back every packet the encoder has finished, each with its picture's source frame.
void DeliverPackets(vtCompressionSession* session) {
    while (!session->held.empty() && avcodec_receive_packet(session->context, session->packet) == 0) {
        void* sourceFrame = session->held.front();
        session->held.pop_front();
        session->callback(session->callbackContext, sourceFrame, 0, 0, session->packet->data,
                          size_t(session->packet->size));
        av_packet_unref(session->packet);
    }
}

} // namespace

int vtCompressionSessionCreate(int width, int height, uint32_t codecType,
                               vtCompressionOutputCallback callback, void* context,
                               vtCompressionSession** out) {
    if (out == nullptr || callback == nullptr || width <= 0 || height <= 0) return vtErrInvalidArgument;
    *out = nullptr;
    int profile = -1;
    switch (codecType) {
    case Four("apco"):
        profile = 0;
        break;
    case Four("apcs"):
        profile = 1;
        break;
    case Four("apcn"):
        profile = 2;
        break;
    case Four("apch"):
        profile = 3;
        break;
    case Four("ap4h"):
        profile = 4;
        break;
    default:
        return vtErrUnsupportedCodec;
    }
    if (avcodec_find_encoder_by_name("prores_ks") == nullptr) return vtErrUnsupportedCodec;
    auto* session = new (std::nothrow) vtCompressionSession;
    if (session == nullptr) return vtErrAllocationFailed;
    session->packet = av_packet_alloc();
    session->frame = av_frame_alloc();
    if (session->packet == nullptr || session->frame == nullptr) {
        delete session;
        return vtErrAllocationFailed;
    }
    session->width = width;
    session->height = height;
    session->profile = profile;
    if (!OpenProResEncoder(session)) {
        delete session;
        return vtErrUnsupportedCodec;
    }
    session->callback = callback;
    session->callbackContext = context;
    *out = session;
    return 0;
}

int vtCompressionSessionEncodeFrame(vtCompressionSession* session, pxBufferRef image,
                                    int64_t presentationTime, int64_t duration, void* sourceFrame) {
    if (session == nullptr || image == nullptr) return vtErrInvalidArgument;
    std::lock_guard<std::mutex> guard(session->lock);
    if (session->drained) {
        if (!OpenProResEncoder(session)) return vtErrUnsupportedCodec;
        session->drained = false;
    }
    AVCodecContext* context = session->context;
    if (pxBufferGetWidth(image) != context->width || pxBufferGetHeight(image) != context->height)
        return vtErrInvalidArgument;
    AVFrame* frame = session->frame;
    av_frame_unref(frame);
    frame->format = context->pix_fmt;
    frame->width = context->width;
    frame->height = context->height;
    int status = BufferToFrame(session->converter, image, frame);
    if (status != 0) return status;
    frame->pts = presentationTime;
    (void)duration;
    if (avcodec_send_frame(context, frame) < 0) {
        session->callback(session->callbackContext, sourceFrame, vtErrBadData, 0, nullptr, 0);
        return 0;
    }
    session->held.push_back(sourceFrame);
    DeliverPackets(session);
    return 0;
}

int vtCompressionSessionCompleteFrames(vtCompressionSession* session) {
    if (session == nullptr) return vtErrInvalidArgument;
    std::lock_guard<std::mutex> guard(session->lock);
    if (session->held.empty()) return 0;
    // The end of input makes the encoder's threads hand over every picture.
    avcodec_send_frame(session->context, nullptr);
    session->drained = true;
    DeliverPackets(session);
    // A picture the encoder lost is called back as failed, so no caller waits for it.
    for (void* sourceFrame : session->held)
        session->callback(session->callbackContext, sourceFrame, vtErrBadData, 0, nullptr, 0);
    session->held.clear();
    return 0;
}

void vtCompressionSessionRelease(vtCompressionSession* session) {
    delete session;
}

int vtPixelTransferImage(pxBufferRef source, uint32_t pixelFormat, pxBufferRef* out) {
    if (source == nullptr || out == nullptr) return vtErrInvalidArgument;
    *out = nullptr;
    const AVPixelFormat from = DirectFormat(pxBufferGetPixelFormat(source));
    const AVPixelFormat to = DirectFormat(pixelFormat);
    if (from == AV_PIX_FMT_NONE || to == AV_PIX_FMT_NONE) return pxErrUnsupportedFormat;
    const int width = pxBufferGetWidth(source), height = pxBufferGetHeight(source);
    pxBufferRef target = nullptr;
    int result = pxBufferCreate(width, height, pixelFormat, &target);
    if (result != 0) return result;
    Converter converter;
    pxBufferLockBaseAddress(source, pxLockReadOnly);
    pxBufferLockBaseAddress(target, 0);
    const uint8_t* in[4] = {static_cast<const uint8_t*>(pxBufferGetBaseAddress(source)), nullptr, nullptr,
                            nullptr};
    const int inStrides[4] = {pxBufferGetBytesPerRow(source), 0, 0, 0};
    uint8_t* outRows[4] = {static_cast<uint8_t*>(pxBufferGetBaseAddress(target)), nullptr, nullptr, nullptr};
    const int outStrides[4] = {pxBufferGetBytesPerRow(target), 0, 0, 0};
    const bool converted = converter.Convert(in, inStrides, from, outRows, outStrides, to, width, height);
    pxBufferUnlockBaseAddress(target, 0);
    pxBufferUnlockBaseAddress(source, pxLockReadOnly);
    if (!converted) {
        pxBufferRelease(target);
        return pxErrUnsupportedFormat;
    }
    *out = target;
    return 0;
}

int vtSystemMinorVersion() {
    return systemMinorVersion.load();
}

void vtSetSystemMinorVersion(int version) {
    systemMinorVersion.store(version);
}
