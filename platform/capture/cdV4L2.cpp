// Cameras of the V4L2 interface (/dev/video*), through libv4l2 so that cameras sending compressed
// pictures offer the formats the library decodes them to.

#include "capture/cdBackend.h"

#include <dirent.h>
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

namespace cd {

namespace {

uint32_t layerFormat(uint32_t v4l2) {
    switch (v4l2) {
    case V4L2_PIX_FMT_YUYV:
        return kPixelYUYV;
    case V4L2_PIX_FMT_UYVY:
        return kPixelUYVY;
    case V4L2_PIX_FMT_RGB24:
        return kPixelRGB24;
    case V4L2_PIX_FMT_BGR24:
        return kPixelBGR24;
    case V4L2_PIX_FMT_ABGR32:
    case V4L2_PIX_FMT_XBGR32:
        return kPixelBGRA; // bytes B, G, R, A
    default:
        return 0;
    }
}

int xioctl(int fd, unsigned long request, void* argument) {
    int r;
    do
        r = v4l2_ioctl(fd, request, argument);
    while (r < 0 && errno == EINTR);
    return r;
}

FrameRateRange rangeOf(uint32_t numerator, uint32_t denominator, uint32_t maxNumerator,
                       uint32_t maxDenominator) {
    FrameRateRange range;
    range.minFrameDuration = Time{int64_t(numerator), int32_t(denominator)};
    range.maxFrameDuration = Time{int64_t(maxNumerator), int32_t(maxDenominator)};
    range.maxFrameRate = numerator ? double(denominator) / numerator : 0;
    range.minFrameRate = maxNumerator ? double(maxDenominator) / maxNumerator : 0;
    return range;
}

void addRates(int fd, uint32_t pixelFormat, uint32_t w, uint32_t h, Format& format) {
    v4l2_frmivalenum interval{};
    interval.pixel_format = pixelFormat;
    interval.width = w;
    interval.height = h;
    for (interval.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index) {
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            if (interval.discrete.numerator && interval.discrete.denominator)
                format.frameRateRanges.push_back(
                    rangeOf(interval.discrete.numerator, interval.discrete.denominator,
                            interval.discrete.numerator, interval.discrete.denominator));
        } else {
            const v4l2_fract& fast = interval.stepwise.min;
            const v4l2_fract& slow = interval.stepwise.max;
            if (fast.numerator && fast.denominator && slow.numerator && slow.denominator)
                format.frameRateRanges.push_back(
                    rangeOf(fast.numerator, fast.denominator, slow.numerator, slow.denominator));
            break;
        }
    }
    if (format.frameRateRanges.empty()) format.frameRateRanges.push_back(rangeOf(1, 30, 1, 30));
}

class V4L2Backend : public Backend {
public:
    explicit V4L2Backend(std::string path) : fPath(std::move(path)) {}
    ~V4L2Backend() override { Stop(); }
    bool Open(std::string* error) override {
        if (fVanished) {
            if (error) *error = "The device is no longer connected.";
            return false;
        }
        const int fd = v4l2_open(fPath.c_str(), O_RDWR | O_NONBLOCK);
        if (fd < 0) {
            if (error) *error = fPath + ": " + std::strerror(errno);
            return false;
        }
        v4l2_close(fd);
        return true;
    }
    bool Start(const Format* picture, const Time& frameDuration, const Format*, Sinks sinks) override {
        std::lock_guard<std::mutex> hold(fControl);
        stop_locked();
        if (!picture || !sinks.picture || fVanished) return false;
        const int fd = v4l2_open(fPath.c_str(), O_RDWR | O_NONBLOCK);
        if (fd < 0) return false;
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = uint32_t(picture->width);
        format.fmt.pix.height = uint32_t(picture->height);
        format.fmt.pix.pixelformat = fourcc_of(picture->subType);
        format.fmt.pix.field = V4L2_FIELD_ANY;
        if (xioctl(fd, VIDIOC_S_FMT, &format) < 0 || layerFormat(format.fmt.pix.pixelformat) == 0) {
            v4l2_close(fd);
            return false;
        }
        v4l2_streamparm parameters{};
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (frameDuration.timescale > 0 && frameDuration.value > 0) {
            parameters.parm.capture.timeperframe.numerator = uint32_t(frameDuration.value);
            parameters.parm.capture.timeperframe.denominator = uint32_t(frameDuration.timescale);
            xioctl(fd, VIDIOC_S_PARM, &parameters); // a camera with a fixed rate refuses; it keeps its own
        }
        v4l2_requestbuffers request{};
        request.count = 4;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        if (xioctl(fd, VIDIOC_REQBUFS, &request) < 0 || request.count == 0) {
            v4l2_close(fd);
            return false;
        }
        fBuffers.clear();
        for (uint32_t i = 0; i < request.count; ++i) {
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            b.index = i;
            void* at = MAP_FAILED;
            if (xioctl(fd, VIDIOC_QUERYBUF, &b) == 0)
                at = v4l2_mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, b.m.offset);
            if (at == MAP_FAILED || xioctl(fd, VIDIOC_QBUF, &b) < 0) {
                if (at != MAP_FAILED) v4l2_munmap(at, b.length);
                unmap();
                v4l2_close(fd);
                return false;
            }
            fBuffers.push_back({at, b.length});
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd, VIDIOC_STREAMON, &type) < 0) {
            unmap();
            v4l2_close(fd);
            return false;
        }
        fFd = fd;
        fRun = true;
        const int w = int(format.fmt.pix.width), h = int(format.fmt.pix.height);
        const int stride = int(format.fmt.pix.bytesperline);
        const uint32_t layer = layerFormat(format.fmt.pix.pixelformat);
        fThread = std::thread(
            [this, w, h, stride, layer, sink = sinks.picture] { read(w, h, stride, layer, sink); });
        return true;
    }
    void Stop() override {
        std::lock_guard<std::mutex> hold(fControl);
        stop_locked();
    }
    void Vanish() override {
        fVanished = true;
        Stop();
    }

private:
    static uint32_t fourcc_of(uint32_t layer) {
        switch (layer) {
        case kPixelYUYV:
            return V4L2_PIX_FMT_YUYV;
        case kPixelUYVY:
            return V4L2_PIX_FMT_UYVY;
        case kPixelRGB24:
            return V4L2_PIX_FMT_RGB24;
        case kPixelBGR24:
            return V4L2_PIX_FMT_BGR24;
        default:
            return V4L2_PIX_FMT_XBGR32;
        }
    }
    void unmap() {
        for (auto& [at, length] : fBuffers)
            v4l2_munmap(at, length);
        fBuffers.clear();
    }
    void stop_locked() {
        fRun = false;
        if (fThread.joinable()) fThread.join();
        if (fFd >= 0) {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            xioctl(fFd, VIDIOC_STREAMOFF, &type);
            unmap();
            v4l2_close(fFd);
            fFd = -1;
        }
    }
    void read(int w, int h, int stride, uint32_t layer, const decltype(Sinks::picture)& sink) {
        while (fRun) {
            pollfd p{fFd, POLLIN, 0};
            const int ready = poll(&p, 1, 100);
            if (ready < 0 && errno != EINTR) return;
            if (ready <= 0) continue;
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            if (xioctl(fFd, VIDIOC_DQBUF, &b) < 0) {
                if (errno == EAGAIN) continue;
                return; // the camera went away
            }
            if (b.index < fBuffers.size() && b.bytesused >= size_t(stride) * size_t(h)) {
                const Time when{int64_t(b.timestamp.tv_sec) * 1000000 + b.timestamp.tv_usec, 1000000};
                sink(static_cast<const unsigned char*>(fBuffers[b.index].first), stride, layer, w, h, when);
            }
            xioctl(fFd, VIDIOC_QBUF, &b);
        }
    }

    std::string fPath;
    std::mutex fControl;
    int fFd = -1;
    std::vector<std::pair<void*, size_t>> fBuffers;
    std::atomic<bool> fRun{false};
    std::atomic<bool> fVanished{false};
    std::thread fThread;
};

} // namespace

std::vector<DeviceRef> ScanV4L2Devices() {
    std::vector<std::string> paths;
    if (DIR* dev = opendir("/dev")) {
        while (dirent* entry = readdir(dev))
            if (std::strncmp(entry->d_name, "video", 5) == 0)
                paths.push_back(std::string("/dev/") + entry->d_name);
        closedir(dev);
    }
    std::sort(paths.begin(), paths.end());
    std::vector<DeviceRef> out;
    for (const std::string& path : paths) {
        const int fd = v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK);
        if (fd < 0) continue;
        v4l2_capability caps{};
        const bool ok = xioctl(fd, VIDIOC_QUERYCAP, &caps) == 0;
        const uint32_t device =
            (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
        if (!ok || !(device & V4L2_CAP_VIDEO_CAPTURE) || !(device & V4L2_CAP_STREAMING)) {
            v4l2_close(fd);
            continue;
        }
        std::vector<Format> formats;
        v4l2_fmtdesc description{};
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        for (description.index = 0; xioctl(fd, VIDIOC_ENUM_FMT, &description) == 0; ++description.index) {
            const uint32_t layer = layerFormat(description.pixelformat);
            if (!layer) continue;
            v4l2_frmsizeenum size{};
            size.pixel_format = description.pixelformat;
            for (size.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
                Format f;
                f.mediaType = kMediaVideo;
                f.subType = layer;
                f.name = reinterpret_cast<const char*>(description.description);
                if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                    f.width = int(size.discrete.width);
                    f.height = int(size.discrete.height);
                } else {
                    f.width = int(size.stepwise.max_width);
                    f.height = int(size.stepwise.max_height);
                }
                addRates(fd, description.pixelformat, uint32_t(f.width), uint32_t(f.height), f);
                formats.push_back(f);
                if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
            }
        }
        v4l2_close(fd);
        if (formats.empty()) continue;
        const std::string card = reinterpret_cast<const char*>(caps.card);
        const std::string bus = reinterpret_cast<const char*>(caps.bus_info);
        out.push_back(std::make_shared<Device>(
            "v4l2:" + bus + ":" + path, card, std::vector<uint32_t>{kMediaVideo}, formats,
            std::vector<std::string>{}, std::make_unique<V4L2Backend>(path)));
    }
    return out;
}

} // namespace cd
