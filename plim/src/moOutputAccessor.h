#pragma once

#include "zRecord.h"

class zString;

// Output type ('mOyp'): 1 file recording, 2 network stream; the application
// uses further values.
using mo_output = int;
// Streaming transport ('mtra'): 1 and 2 announce to an RTSP server, 3 unicast,
// 4 multicast, 6 RTSP served by the application on port 7070, 7 RTMP.
using mo_transport = int;

// The binding both output views share: a pointer to a record they never own.
// A const record is bound for reading.
class moRecordView {
public:
    moRecordView() = default;
    explicit moRecordView(zRecord* record) : fRecord(record) {}
    explicit moRecordView(const zRecord* record) : fRecord(const_cast<zRecord*>(record)) {}
    explicit moRecordView(zRecord& record) : fRecord(&record) {}
    explicit moRecordView(const zRecord& record) : fRecord(const_cast<zRecord*>(&record)) {}
    // Binds to the same record.
    moRecordView(const moRecordView& other) = default;

    void set(zRecord* record) { fRecord = record; }
    void set(const zRecord* record) { fRecord = const_cast<zRecord*>(record); }
    zRecord* Record() const { return fRecord; }

    // Debug print of the record; prints nothing (never the password).
    void Print() const;

protected:
    // The bound record becomes a copy of source (variables, children, record
    // id); nothing when unbound, without a source or when it is the same record.
    void CopyFrom(const zRecord* source);

    zRecord* fRecord = nullptr;
};

// A typed view over an output record (one destination of a movie). It owns
// nothing: it reads and writes the bound record's variables with fixed
// defaults. The record's owner guards it; the view has no lock.
class moOutputAccessor : public moRecordView {
public:
    static constexpr unsigned int kOutputType = z4CC("mOyp");
    static constexpr unsigned int kOutputEnabled = z4CC("mOen");
    static constexpr unsigned int kURL = z4CC("mURL");
    static constexpr unsigned int kLocation = z4CC("mloc");
    static constexpr unsigned int kUsername = z4CC("musr");
    static constexpr unsigned int kPassword = z4CC("mpas");
    static constexpr unsigned int kNetTimeout = z4CC("mtmO");
    static constexpr unsigned int kTransport = z4CC("mtra");
    static constexpr unsigned int kBranding = z4CC("mObr");
    static constexpr unsigned int kStreamingAction = z4CC("mSSa");
    static constexpr unsigned int kVideoDataPort = z4CC("mVdP");
    static constexpr unsigned int kAudioDataPort = z4CC("mAdP");
    static constexpr unsigned int kMulticastVideoAddress = z4CC("mVMA");
    static constexpr unsigned int kMulticastAudioAddress = z4CC("mAMA");
    static constexpr unsigned int kMulticastTTL = z4CC("mAMT");
    static constexpr unsigned int kPresetName = z4CC("mPRS");
    static constexpr unsigned int kWMPullPort = z4CC("mWMp");
    static constexpr unsigned int kWMPullConnections = z4CC("mWpC");
    static constexpr unsigned int kWMPushAutoRemove = z4CC("mWaR");
    static constexpr unsigned int kAutoIncrementFileName = z4CC("mAiF");
    static constexpr unsigned int kHintFile = z4CC("moHf");
    static constexpr unsigned int kIndexASF = z4CC("mWIf");
    static constexpr unsigned int kDisplayGroupName = z4CC("moGN");
    static constexpr unsigned int kDisplayName = z4CC("moDN");
    static constexpr unsigned int kAVCDecoderConfigRecord = z4CC("aDCr");
    // Variables kept by name.
    static constexpr const char* kUniqueIDName = "unique_id";
    static constexpr const char* kGUIDName = "output_guid";
    static constexpr const char* kSDKDescriptionName = "output_sdk_description";
    static constexpr const char* kFlashStreamingDelayName = "flash_streaming_delay";

    static constexpr mo_output kFileRecording = 1;
    static constexpr mo_output kNetworkStream = 2;

    using moRecordView::moRecordView;
    moOutputAccessor() = default;
    // Binds to the same record.
    moOutputAccessor(const moOutputAccessor& other) = default;

    // The bound record becomes a copy of the given one (variables, children,
    // record id); nothing when unbound or the same record.
    moOutputAccessor& operator=(const zRecord& record);
    // This record becomes a copy of the other's; nothing when either is
    // unbound or both are the same accessor.
    moOutputAccessor& operator=(const moOutputAccessor& other);

    // Getters answer the table's default when the variable is missing and the
    // unbound default when no record is bound; setters do nothing unbound.
    // Texts are the record's own (valid until the variable changes), null
    // when missing.
    mo_output OutputType() const;
    void SetOutputType(mo_output type);
    bool OutputEnabled() const;
    // Also tags the record "output", whatever the flag.
    void SetOutputEnabled(bool enabled);
    const char* URL() const;
    void SetURL(const char* url);
    const char* LocationOnServer() const;
    void SetLocationOnServer(const char* location);
    const char* Username() const;
    void SetUsername(const char* name);
    const char* Password() const;
    void SetPassword(const char* password);
    int MilliTimeout() const;
    void SetMilliTimeout(int ms);
    mo_transport StreamingTransport() const;
    void SetStreamingTransport(mo_transport transport);
    const char* OutputBranding() const;
    void SetOutputBranding(const char* branding);
    int StreamingAction() const;
    void SetStreamingAction(int action);
    int VideoDataPort() const;
    void SetVideoDataPort(int port);
    int AudioDataPort() const;
    void SetAudioDataPort(int port);
    const char* MulticastVideoAddress() const;
    void SetMulticastVideoAddress(const char* address);
    const char* MulticastAudioAddress() const;
    void SetMulticastAudioAddress(const char* address);
    int MulticastTTL() const;
    void SetMulticastTTL(int ttl);
    const char* PresetName() const;
    void SetPresetName(const char* name);
    int GetWindowsMediaPullPort() const;
    void SetWindowsMediaPullPort(int port);
    int GetMaxWMPullConnections() const;
    void SetMaxWMPullConnections(int count);
    bool GetAutoRemovePushConnection() const;
    void SetAutoRemovePushConnection(bool remove);
    bool AutoIncrementFileName() const;
    void SetAutoIncrementFileName(bool number);
    bool HintFile() const;
    void SetHintFile(bool hint);
    bool IndexASFFile() const;
    void SetIndexASFFile(bool index);
    const char* OutputDisplayGroupName() const;
    void SetOutputDisplayGroupName(const char* name);
    const char* OutputDisplayName() const;
    void SetOutputDisplayName(const char* name);
    unsigned int OutputUniqueID() const;
    void SetOutputUniqueID(unsigned int id);
    const char* OutputGUID() const;
    void SetOutputGUID(const char* guid);
    const char* OutputSDKDescription() const;
    void SetOutputSDKDescription(const char* description);
    int FlashStreamingDelay() const;
    void SetFlashStreamingDelay(int delay);

    // Branding and name both present and exactly equal.
    bool IsOutputBranding(const char* name) const;
    // A network stream announced to an RTSP server (transport 1, 2 or 6).
    bool IsRTSPAnnounceTransport() const;
    // The host of the URL (parsed again with "ftp://" in front when it has no
    // scheme); false when unbound, without a URL or without a host.
    bool GetHostname(zString& out) const;
    // The port of the URL; 554 when none, when unbound or for port 21.
    int GetRTSPPort() const;

    static int DefaultAudioDataPort() { return 5432; }
    static int DefaultVideoDataPort() { return 5434; }
    static int DefaultMulticastTTL() { return 15; }

    // Binds out to the first child of outputs of that type: 0. Otherwise
    // -1023 (out unchanged), or with create a new child of that type appended
    // to outputs (which owns it): 0.
    static int FindOutputForType(zRecord& outputs, moOutputAccessor& out, mo_output type, bool create);
    // Registers the output record names with the process-wide string ids.
    static void RegisterVariableNames();
};

// The same kind of view over the texts a writer embeds in its stream or file.
// All strings; null when missing or unbound.
class moOutputAnnotations : public moRecordView {
public:
    static constexpr unsigned int kTitle = z4CC("mMTi");
    static constexpr unsigned int kAuthor = z4CC("mMAu");
    static constexpr unsigned int kInfo = z4CC("mMIn");
    static constexpr unsigned int kCopyright = z4CC("mMCo");

    using moRecordView::moRecordView;
    moOutputAnnotations() = default;
    moOutputAnnotations(const moOutputAnnotations& other) = default;

    moOutputAnnotations& operator=(const zRecord& record);
    moOutputAnnotations& operator=(const moOutputAnnotations& other);

    const char* Title() const;
    void SetTitle(const char* title);
    const char* Author() const;
    void SetAuthor(const char* author);
    const char* Info() const;
    void SetInfo(const char* info);
    const char* Copyright() const;
    void SetCopyright(const char* copyright);

    static void RegisterVariableNames();
};
