#include "mwWriteMovie.h"

#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moOutputAccessor.h"
#include "mwErrors.h"
#include "mwExportPanel.h"
#include "mwMuxer.h"
#include "mwSink.h"
#include "mwWriteStream.h"
#include "zString.h"
#include "zTrace.h"

#include <netdb.h>
#include <strings.h>

#include <cstring>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr int kDefaultTimeoutMs = 10000;

bool StartsWithNoCase(const char* text, const char* prefix) {
    return text && strncasecmp(text, prefix, strlen(prefix)) == 0;
}

bool IsRTMP(const char* url) {
    return StartsWithNoCase(url, "rtmp://") || StartsWithNoCase(url, "rtmps://") ||
           StartsWithNoCase(url, "rtmpt://") || StartsWithNoCase(url, "rtmpe://") ||
           StartsWithNoCase(url, "rtmpte://") || StartsWithNoCase(url, "rtmpts://");
}

void Note(const char* format, const char* name, const std::string& where, int code) {
    if (zTrace* trace = zTrace::Default()) trace->TraceNote(format, name, where.c_str(), code);
}

// Extra arguments of the connect command, as the streaming service's keys give them.
std::string ConnectArguments(const zRecord& record) {
    static const char* const kNames[] = {"type", "application", "streamNamePrefix", "sessionId"};
    std::string args;
    for (const char* name : kNames) {
        const std::string key = std::string("rtmp_connection_param_") + name;
        if (!record.ExistsName(key.c_str())) continue;
        const char* value = record.AsCString(key.c_str(), "");
        // A blank would end the argument; such a value cannot be sent.
        if (strchr(value, ' ')) continue;
        args += (args.empty() ? "" : " ") + std::string("NS:") + name + ":" + value;
    }
    return args.empty() ? args : "O:1 " + args + " O:0";
}

} // namespace

mwWriteMovie::mwWriteMovie(mwWriterKind kind) : fKind(kind) {}

int mwWriteMovie::Concrete_QueryInterface(const char* name, void** out) {
    if (fKind == mwWriterKind::QuickTime && CompareInterfaceName(name, "moXIExportGUI"))
        return mwExportPanel::QueryExportGUI(out);
    return moBaseWriteMovie::Concrete_QueryInterface(name, out);
}

mwWriteMovie::~mwWriteMovie() {
    if (!fFinished) FinishWriting();
    for (unsigned i = 0; i < WriteStreamCount(); ++i)
        static_cast<mwWriteStream*>(WriteStreamAt(i))->Detach();
}

int mwWriteMovie::CreateWriteStream(moMediaRecord& format, moStream** out) {
    if (!out) return kErrBadArgument;
    *out = nullptr;
    const int kind = format.MediaType();
    for (unsigned i = 0; i < WriteStreamCount(); ++i)
        if (WriteStreamAt(i)->EncodedFormat().MediaType() == kind) return kErrNotSupported; // one of each
    if (kind == static_cast<int>(kMoVideo)) {
        auto* stream = new mwVideoStream(this, format);
        const int r = stream->Open();
        if (r != 0) {
            stream->Release();
            return r;
        }
        *out = stream;
        return 0;
    }
    if (kind == static_cast<int>(kMoAudio)) {
        auto* stream = new mwAudioStream(this, format);
        const int r = stream->Open();
        if (r != 0) {
            stream->Release();
            return r;
        }
        *out = stream;
        return 0;
    }
    return kErrNotSupported;
}

int mwWriteMovie::BeginWriting(const zRecord*) {
    return WriteStreamCount() ? 0 : kErrNoTracks;
}

int mwWriteMovie::FinishWriting() {
    if (fFinished) return 0;
    int result = 0;
    for (unsigned i = 0; i < WriteStreamCount(); ++i) {
        const int r = static_cast<mwWriteStream*>(WriteStreamAt(i))->Flush();
        if (result == 0 && r != 0) result = r;
    }
    WriteLock();
    for (auto& sink : fSinks) {
        const int before = sink->Error();
        const int r = sink->Finish();
        if (result == 0 && before == 0 && r != 0) result = r;
    }
    fSinks.clear();
    fFinished = true;
    WriteUnlock();
    return result;
}

unsigned mwWriteMovie::CountTracks() const {
    return WriteStreamCount();
}

int mwWriteMovie::TrackInformation(unsigned index, moMediaRecord& out) {
    moStream* stream = WriteStreamAt(index);
    if (!stream) return kErrOutputIndex;
    out = stream->EncodedFormat();
    return 0;
}

unsigned mwWriteMovie::FormatID() const {
    return fKind == mwWriterKind::Flash ? 10 : 11;
}

const char* mwWriteMovie::FormatName() const {
    return fKind == mwWriterKind::Flash ? "Flash" : "QuickTime";
}

int mwWriteMovie::GetDescription(zRecord& out) {
    if (ArchiveTracksToRecord(out) != 0) {
        out.SetCString("format", FormatName());
        out.SetInt32("format_id", static_cast<int>(FormatID()));
    }
    return 0;
}

int mwWriteMovie::GetFileExtension(unsigned which, zString& out) {
    static const char* const kFlash[] = {"mp4", "mov", "flv"};
    if (fKind == mwWriterKind::QuickTime) {
        if (which != 0) return kErrNotSupported;
        out = "mov";
        return 0;
    }
    if (which >= 3) return kErrNotSupported;
    out = kFlash[which];
    return 0;
}

const char* mwWriteMovie::ContainerForPath(mwWriterKind kind, const char* path) {
    if (!path || !*path) return nullptr;
    if (kind == mwWriterKind::QuickTime) return "mov";
    const char* slash = strrchr(path, '/');
    const char* dot = strrchr(slash ? slash : path, '.');
    if (dot && strcasecmp(dot, ".mov") == 0) return "mov";
    if (dot && strcasecmp(dot, ".flv") == 0) return "flv";
    return "mp4";
}

std::string mwWriteMovie::PublishURL(const moOutputAccessor& output, bool* credentials) {
    if (credentials) *credentials = false;
    const char* base = output.URL();
    if (!IsRTMP(base)) return {};
    std::string url = base;
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    const char* location = output.LocationOnServer();
    if (location && *location) {
        url += '/';
        url += location[0] == '/' ? location + 1 : location;
    }
    const char* user = output.Username();
    const char* password = output.Password();
    if (user && *user) {
        // The address carries them as they stand: characters that end a part cannot be sent.
        if (strpbrk(user, ":@/") || (password && strpbrk(password, "@/"))) return {};
        const size_t host = url.find("://") + 3;
        std::string auth = user;
        if (password && *password) auth += std::string(":") + password;
        url.insert(host, auth + "@");
        if (credentials) *credentials = true;
    }
    return url;
}

int mwWriteMovie::begin_file(const moOutputAccessor& output, std::unique_ptr<mwSink>& out) {
    const char* path = output.URL();
    const char* container = ContainerForPath(fKind, path);
    if (!container) return kMwErrCannotCreateFile;
    mwMuxer::Target target;
    target.url = std::string("file:") + path;
    target.container = container;
    auto muxer = std::make_unique<mwMuxer>();
    const int r = muxer->Open(target);
    if (r < 0) {
        const int code = mwFileError(r, true);
        Note("%s: could not create the recording %s (%d)\n", FormatName(), path, code);
        return code;
    }
    mwSink::Identity identity{1, output.OutputUniqueID(), StatisticsObserver()};
    out = std::make_unique<mwSink>(identity, std::move(muxer), setup(), false);
    return 0;
}

int mwWriteMovie::begin_network(const moOutputAccessor& output, std::unique_ptr<mwSink>& out) {
    if (fKind != mwWriterKind::Flash) return kErrNotSupported;
    bool credentials = false;
    const std::string url = PublishURL(output, &credentials);
    if (url.empty())
        return credentials || (output.Username() && *output.Username()) ? kMwErrCannotAuthenticate
                                                                        : kMwErrCannotConnect;
    // Only the server part is ever logged: no credentials, no stream name.
    const std::string server = mwRedactedURL(output.URL());

    // A host that does not resolve is one we cannot connect to.
    char host[256] = {0};
    int port = -1;
    av_url_split(nullptr, 0, nullptr, 0, host, sizeof(host), &port, nullptr, 0, url.c_str());
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (!host[0] || getaddrinfo(host, nullptr, &hints, &found) != 0) {
        Note("%s: no server at %s (%d)\n", FormatName(), server, kMwErrCannotConnect);
        return kMwErrCannotConnect;
    }
    freeaddrinfo(found);

    mwMuxer::Target target;
    target.url = url;
    target.container = "flv";
    target.timeoutMs = output.MilliTimeout() > 0 ? output.MilliTimeout() : kDefaultTimeoutMs;
    target.options.emplace_back("rtmp_live", "live");
    const zRecord* record = output.Record();
    if (record) {
        const char* agent = record->AsCString("flash_user_agent", "");
        if (*agent) target.options.emplace_back("rtmp_flashver", agent);
        const std::string args = ConnectArguments(*record);
        if (!args.empty()) target.options.emplace_back("rtmp_conn", args);
    }
    auto muxer = std::make_unique<mwMuxer>();
    const int r = muxer->Open(target);
    if (r < 0) {
        const int code = mwNetworkOpenError(r, muxer->Interrupted(), credentials);
        Note("%s: could not publish to %s (%d)\n", FormatName(), server, code);
        return code;
    }
    Note("%s: publishing to %s (%d)\n", FormatName(), server, 0);
    mwSink::Identity identity{2, output.OutputUniqueID(), StatisticsObserver()};
    out = std::make_unique<mwSink>(identity, std::move(muxer), setup(), true);
    return 0;
}

int mwWriteMovie::BeginOutput(const moOutputAccessor& output, const zRecord*, zRecord&) {
    if (!output.Record()) return kErrBadArgument;
    if (fFinished) return kErrNotSupported;
    if (WriteStreamCount() == 0) return kErrNoTracks;
    const int type = output.OutputType();
    std::unique_ptr<mwSink> sink;
    int r;
    if (type == moOutputAccessor::kFileRecording)
        r = begin_file(output, sink);
    else if (type == moOutputAccessor::kNetworkStream)
        r = begin_network(output, sink);
    else
        r = kErrNotSupported;
    if (r != 0) return r;
    // One output of each type: a new one replaces the old.
    for (auto it = fSinks.begin(); it != fSinks.end(); ++it)
        if ((*it)->Ident().outputType == type) {
            (*it)->Finish();
            fSinks.erase(it);
            break;
        }
    fSinks.push_back(std::move(sink));
    set_stream_ids(type, output.OutputUniqueID());
    for (unsigned i = 0; i < WriteStreamCount(); ++i)
        static_cast<mwWriteStream*>(WriteStreamAt(i))->RequestKeyFrame();
    return 0;
}

int mwWriteMovie::EndOutput(const moOutputAccessor& output, moOutputAccessor&, zRecord&) {
    const int type = output.OutputType();
    for (auto it = fSinks.begin(); it != fSinks.end(); ++it) {
        if ((*it)->Ident().outputType != type) continue;
        std::unique_ptr<mwSink> sink = std::move(*it);
        fSinks.erase(it);
        set_stream_ids(type, 0);
        // A failure the writes already reported is not reported again.
        const int before = sink->Error();
        const int r = sink->Finish();
        return before == 0 ? r : 0;
    }
    return 0;
}

int mwWriteMovie::UpdateOutput(const moOutputAccessor& output, const zRecord* settings, zRecord& result,
                               mo_output_update update) {
    const int r = moBaseWriteMovie::UpdateOutput(output, settings, result, update);
    if (r == 0 && update == kMoOutputUpdateEnabled && output.OutputEnabled())
        for (unsigned i = 0; i < WriteStreamCount(); ++i)
            static_cast<mwWriteStream*>(WriteStreamAt(i))->RequestKeyFrame();
    return r;
}

void mwWriteMovie::set_stream_ids(int type, unsigned id) {
    for (unsigned i = 0; i < WriteStreamCount(); ++i)
        WriteStreamAt(i)->SetOutputUniqueID(type, static_cast<int>(id));
}

mwSetup mwWriteMovie::setup() const {
    mwSetup s;
    for (unsigned i = 0; i < WriteStreamCount(); ++i) {
        const mwTrackSetup& track = static_cast<mwWriteStream*>(WriteStreamAt(i))->Setup();
        if (WriteStreamAt(i)->EncodedFormat().MediaType() == static_cast<int>(kMoVideo))
            s.video = track;
        else
            s.audio = track;
    }
    return s;
}

int mwWriteMovie::Deliver(const std::vector<mwPacketRef>& packets, zRecord& errorRecord) {
    BeginStreamWrite();
    int result = 0;
    for (auto& sink : fSinks) {
        // A disabled output keeps its place but is sent nothing.
        if (!IsWritingType(sink->Ident().outputType)) continue;
        for (const mwPacketRef& packet : packets)
            sink->Push(packet);
        const int error = sink->Error();
        if (error != 0 && result == 0) {
            result = error;
            const bool network = sink->Ident().outputType == moOutputAccessor::kNetworkStream;
            errorRecord.SetInt32(network ? "network_unique_id" : "file_unique_id",
                                 static_cast<int>(sink->Ident().uniqueID));
        }
    }
    EndStreamWrite();
    return result;
}
