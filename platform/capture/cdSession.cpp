#include "capture/cdBackend.h"
#include "capture/cdCapture.h"
#include "foundation/fdRunLoop.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace cd {

// ---- video data output

struct VideoDataOutput::Impl {
    std::mutex lock;
    VideoDataOutputDelegate* delegate = nullptr;
    Queue* queue = nullptr;
    // The picture handed to the delegate; a new one is made only while none is being worked on.
    PixelBuffer buffer;
    std::vector<unsigned char> pixels;
    std::atomic<bool> busy{false};
    bool hasAspect = false;
    float aspectH = 1, aspectV = 1;

    void Deliver(const unsigned char* src, int stride, uint32_t format, int w, int h, const Time& when) {
        std::lock_guard<std::mutex> hold(lock);
        if (!delegate || !queue) return;
        VideoDataOutputDelegate* target = delegate;
        if (busy.exchange(true)) {
            queue->Async([target] { target->didDropSampleBuffer(); });
            return;
        }
        const int outStride = w * 4;
        pixels.resize(size_t(outStride) * size_t(h));
        if (!ConvertToBGRA(format, src, stride, w, h, pixels.data(), outStride)) {
            busy = false;
            return;
        }
        buffer.width = w;
        buffer.height = h;
        buffer.bytesPerRow = outStride;
        buffer.pixelFormat = kPixelBGRA;
        buffer.base = pixels.data();
        buffer.dataSize = pixels.size();
        buffer.hasAspect = hasAspect;
        buffer.aspectH = aspectH;
        buffer.aspectV = aspectV;
        queue->Async([this, target, when] {
            SampleBuffer sample;
            sample.presentationTime = when;
            sample.image = &buffer;
            target->didOutputSampleBuffer(sample);
            busy = false;
        });
    }
};

VideoDataOutput::VideoDataOutput() : fImpl(std::make_unique<Impl>()) {}
VideoDataOutput::~VideoDataOutput() = default;

void VideoDataOutput::setSampleBufferDelegate(VideoDataOutputDelegate* delegate, Queue* queue) {
    std::lock_guard<std::mutex> hold(fImpl->lock);
    fImpl->delegate = delegate;
    fImpl->queue = queue;
}

// ---- audio data output

struct AudioDataOutput::Impl {
    StreamDescription settings;
    std::mutex lock;
    AudioDataOutputDelegate* delegate = nullptr;
    Queue* queue = nullptr;
    StreamDescription converterInput;
    std::unique_ptr<AudioConverter> converter;

    void Deliver(const StreamDescription& in, const void* data, size_t length, const Time& when) {
        std::lock_guard<std::mutex> hold(lock);
        if (!delegate || !queue || in.bytesPerFrame == 0) return;
        std::shared_ptr<std::vector<unsigned char>> block;
        if (in == settings) {
            block = std::make_shared<std::vector<unsigned char>>(
                static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + length);
        } else {
            if (!converter || !(converterInput == in)) {
                int status = 0;
                converter = AudioConverter::Make(in, settings, &status);
                converterInput = in;
                if (!converter) return;
            }
            const int frames = int(length / in.bytesPerFrame);
            // Room for a rate change upwards and what the resampler held back.
            const size_t capacity =
                (size_t(double(frames) * settings.sampleRate / in.sampleRate) + 64) * settings.bytesPerFrame;
            block = std::make_shared<std::vector<unsigned char>>(capacity);
            size_t produced = 0;
            if (converter->Convert(&data, 1, frames, block->data(), capacity, &produced) != 0 ||
                produced == 0)
                return;
            block->resize(produced);
        }
        AudioDataOutputDelegate* target = delegate;
        const StreamDescription out = settings;
        queue->Async([target, block, out, when] {
            SampleBuffer sample;
            sample.presentationTime = when;
            sample.description = out;
            sample.data = block->data();
            sample.length = block->size();
            target->didOutputSampleBuffer(sample);
        });
    }
};

AudioDataOutput::AudioDataOutput(const StreamDescription& settings) : fImpl(std::make_unique<Impl>()) {
    fImpl->settings = settings;
}
AudioDataOutput::~AudioDataOutput() = default;

void AudioDataOutput::setSampleBufferDelegate(AudioDataOutputDelegate* delegate, Queue* queue) {
    std::lock_guard<std::mutex> hold(fImpl->lock);
    fImpl->delegate = delegate;
    fImpl->queue = queue;
}

// ---- session

struct Session::Impl {
    mutable std::recursive_mutex lock;
    std::vector<DeviceRef> inputs;
    VideoDataOutput* video = nullptr;
    std::vector<AudioDataOutput*> audio;
    bool running = false;
    std::function<void(bool)> observer;

    void tell(bool state, const std::shared_ptr<Impl>& self) {
        if (!observer) return;
        std::weak_ptr<Impl> weak = self;
        fdRunLoop::Main()->Post([weak, state] {
            std::shared_ptr<Impl> alive = weak.lock();
            if (!alive) return;
            std::function<void(bool)> target;
            {
                std::lock_guard<std::recursive_mutex> hold(alive->lock);
                target = alive->observer;
            }
            if (target) target(state);
        });
    }
    bool start_locked(const std::shared_ptr<Impl>& self);
    void stop_locked() {
        for (DeviceRef& d : inputs)
            if (d->backend()) d->backend()->Stop();
        running = false;
    }
};

Session::Session() : fImpl(std::make_shared<Impl>()) {}

Session::~Session() {
    std::lock_guard<std::recursive_mutex> hold(fImpl->lock);
    fImpl->stop_locked();
    fImpl->observer = nullptr;
}

bool Session::addInput(const DeviceRef& device, std::string* error) {
    if (!device) {
        if (error) *error = "No device.";
        return false;
    }
    if (!device->isConnected()) {
        if (error) *error = "The device is no longer connected.";
        return false;
    }
    if (device->backend() && !device->backend()->Open(error)) return false;
    std::lock_guard<std::recursive_mutex> hold(fImpl->lock);
    fImpl->inputs.push_back(device);
    return true;
}

void Session::addOutput(VideoDataOutput* output) {
    std::lock_guard<std::recursive_mutex> hold(fImpl->lock);
    fImpl->video = output;
}

void Session::addOutput(AudioDataOutput* output) {
    std::lock_guard<std::recursive_mutex> hold(fImpl->lock);
    if (std::find(fImpl->audio.begin(), fImpl->audio.end(), output) == fImpl->audio.end())
        fImpl->audio.push_back(output);
}

void Session::removeOutput(AudioDataOutput* output) {
    std::lock_guard<std::recursive_mutex> hold(fImpl->lock);
    fImpl->audio.erase(std::remove(fImpl->audio.begin(), fImpl->audio.end(), output), fImpl->audio.end());
}

void Session::startRunning() {
    std::lock_guard<std::recursive_mutex> hold(fImpl->lock);
    if (fImpl->running) return;
    fImpl->running = fImpl->start_locked(fImpl);
    if (fImpl->running) fImpl->tell(true, fImpl);
}

bool Session::Impl::start_locked(const std::shared_ptr<Impl>& self) {
    bool any = false;
    for (DeviceRef& d : inputs) {
        // A format or rate changed while running takes effect at once: delivery starts again.
        std::weak_ptr<Impl> weak = self;
        d->setChangeObserver([weak] {
            std::shared_ptr<Impl> alive = weak.lock();
            if (!alive) return;
            std::lock_guard<std::recursive_mutex> hold(alive->lock);
            if (!alive->running) return;
            for (DeviceRef& input : alive->inputs)
                if (input->backend()) input->backend()->Stop();
            alive->start_locked(alive);
        });
        if (!d->backend() || !d->isConnected()) continue;
        const bool pictures = d->hasMediaType(kMediaVideo) || d->hasMediaType(kMediaMuxed);
        const bool sound = d->hasMediaType(kMediaAudio) || d->hasMediaType(kMediaMuxed);
        Sinks sinks;
        const Format* picture = nullptr;
        const Format* soundFormat = nullptr;
        const int active = d->activeFormatIndex();
        if (pictures && video && active >= 0 && active < int(d->formats().size())) {
            picture = &d->formats()[size_t(active)];
            VideoDataOutput::Impl* out = video->impl();
            {
                std::lock_guard<std::mutex> outHold(out->lock);
                out->hasAspect = picture->pixelAspectH > 0 && picture->pixelAspectV > 0;
                out->aspectH = out->hasAspect ? float(picture->pixelAspectH) : 1.f;
                out->aspectV = out->hasAspect ? float(picture->pixelAspectV) : 1.f;
            }
            sinks.picture = [out](const unsigned char* p, int stride, uint32_t f, int w, int h,
                                  const Time& t) { out->Deliver(p, stride, f, w, h, t); };
        }
        if (sound && !audio.empty()) {
            if (d->hasMediaType(kMediaAudio) && active >= 0 && active < int(d->formats().size()))
                soundFormat = &d->formats()[size_t(active)];
            std::vector<AudioDataOutput::Impl*> outs;
            for (AudioDataOutput* a : audio)
                outs.push_back(a->impl());
            sinks.sound = [outs](const StreamDescription& s, const void* data, size_t length, const Time& t) {
                for (AudioDataOutput::Impl* o : outs)
                    o->Deliver(s, data, length, t);
            };
        }
        if (!sinks.picture && !sinks.sound) continue;
        any = d->backend()->Start(picture, d->activeVideoMinFrameDuration(), soundFormat, sinks) || any;
    }
    return any;
}

void Session::stopRunning() {
    std::lock_guard<std::recursive_mutex> hold(fImpl->lock);
    if (!fImpl->running) return;
    fImpl->stop_locked();
    fImpl->tell(false, fImpl);
}

bool Session::isRunning() const {
    std::lock_guard<std::recursive_mutex> hold(fImpl->lock);
    return fImpl->running;
}

void Session::setRunningObserver(std::function<void(bool)> observer) {
    std::lock_guard<std::recursive_mutex> hold(fImpl->lock);
    fImpl->observer = std::move(observer);
}

} // namespace cd
