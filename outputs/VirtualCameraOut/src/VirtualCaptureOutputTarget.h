#pragma once

#include "OutputTarget.h"
#include "zString.h"

#include <cstddef>
#include <memory>

class SharedMemoryMediaWriter;

// The output target of the output system "virtual-capture": the program video
// and audio go into the shared-memory channels that the virtual camera and
// the virtual microphone read. One target serves every destination of the
// system while it lives; a connection owns one channel writer and a thread of
// its own. Readers that hold the channel cost the camera pictures, never the
// thread that hands them over, which also feeds the recording and the
// broadcast: every wait of a picture for the readers is done on the own
// thread (sound and its format are still written on the handing thread,
// waiting for their readers as before).
// A '2vuy' picture is copied once, by the handing thread straight into the ring
// while the own thread is idle, and the handed buffer is not kept; pictures
// handed over while that thread is busy (or 'rgb ' ones, which it converts)
// are copied to wait for it.
class VirtualCaptureOutputTarget : public OutputTarget {
public:
    // Pictures that wait for the camera's thread; a newer one pushes the oldest out.
    static constexpr size_t kWaitingPictures = 3;

    VirtualCaptureOutputTarget(OutputTargetFactory* factory, const char* restrictions);
    ~VirtualCaptureOutputTarget() override;

    // Takes the enabled tracks of an encoder preset's media record.
    void ConfigureFromPreset(const zRecord& media);

    int CanOutputFormat(moMediaRecord& format, bool flag) override;
    int SetFormat(const moMediaRecord& format) override;
    bool SupportsOutputSystem(const char* name) const override;
    bool OutputsAudio() const override { return fOutputsAudio; }
    bool OutputsVideo() const override { return true; }
    int Create(const std::vector<const create_record*>& records, zRecord& error) override;
    int Destroy(const char* guid) override;
    int Connect(const char* guid, const zRecord& destination, zRecord& error) override;
    int Disconnect(const char* guid, zRecord& error) override;
    int VideoBufferProduced(Buffer* buffer) override;
    int AudioBufferProduced(Buffer* buffer, long long time, unsigned frames) override;

    bool IsConnected() const { return fWriter != nullptr; }

protected:
    // The channel writer of a new connection.
    virtual std::unique_ptr<SharedMemoryMediaWriter> make_writer(const char* restrictions);

private:
    class VideoSender;
    // Ends the connection's sender thread, then its writer.
    void end_connection();

    bool fOutputsAudio = false;
    bool fVideoFormatSent = false;
    bool fAudioFormatSent = false;
    std::unique_ptr<SharedMemoryMediaWriter> fWriter;
    std::unique_ptr<VideoSender> fVideoSender; // writes through fWriter: goes first
    zString fRestrictions;
};
