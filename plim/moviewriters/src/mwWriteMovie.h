#pragma once

// A writing movie of the movie-writer plug-ins: H.264 and AAC write streams
// whose packets go to every running output, a recording (MP4, MOV or FLV
// file) and an RTMP publish at the same time.
#include "moBaseWriteMovie.h"
#include "mwPacket.h"

#include <memory>
#include <vector>

class mwSink;

enum class mwWriterKind { Flash, QuickTime };

class mwWriteMovie : public moBaseWriteMovie {
public:
    explicit mwWriteMovie(mwWriterKind kind);
    ~mwWriteMovie() override;

    // A QuickTime writer also answers "moXIExportGUI": its presets' settings panel.
    int Concrete_QueryInterface(const char* name, void** out) override;
    int CreateWriteStream(moMediaRecord& format, moStream** out) override;
    int BeginWriting(const zRecord* settings) override;
    int FinishWriting() override;
    unsigned CountTracks() const override;
    int TrackInformation(unsigned index, moMediaRecord& out) override;
    unsigned FormatID() const override;
    const char* FormatName() const override;
    int GetDescription(zRecord& out) override;
    int GetFileExtension(unsigned which, zString& out) override;
    int BeginOutput(const moOutputAccessor& output, const zRecord* settings, zRecord& result) override;
    int EndOutput(const moOutputAccessor& output, moOutputAccessor& stored, zRecord& result) override;
    // An output enabled again resumes on a key frame.
    int UpdateOutput(const moOutputAccessor& output, const zRecord* settings, zRecord& result,
                     mo_output_update update) override;

    // From a write stream: hands the packets to every output. The first
    // output failure is answered and named in the error record.
    int Deliver(const std::vector<mwPacketRef>& packets, zRecord& errorRecord);

    // Whether a file output of this writer takes that path, and as which container.
    static const char* ContainerForPath(mwWriterKind kind, const char* path);
    // The RTMP address of a network output, with credentials when it has them;
    // empty when the output gives no usable address.
    static std::string PublishURL(const moOutputAccessor& output, bool* credentials);

private:
    mwSetup setup() const;
    int begin_file(const moOutputAccessor& output, std::unique_ptr<mwSink>& out);
    int begin_network(const moOutputAccessor& output, std::unique_ptr<mwSink>& out);
    void set_stream_ids(int type, unsigned id);

    mwWriterKind fKind;
    std::vector<std::unique_ptr<mwSink>> fSinks;
    bool fFinished = false;
};
