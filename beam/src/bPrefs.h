#pragma once

class zRecord;

// A light view over the application's preferences record: built around the
// record for one operation, it brings an older layout up to date and hands out
// typed views of the standard groups. Every group is a direct child of the
// root, tagged with its name.
class bPrefs {
public:
    static constexpr int kVersion = 1;
    static constexpr int kMonitorRate = 0x6D6F6E2E; // 'mon.'

    // Registers the file names of the keys' ids (the show-model module's boot).
    static void RegisterKeyNames();

    class _base {
    public:
        zRecord* Group() const { return fGroup; }
        void SetGroup(zRecord* group) { fGroup = group; }

    protected:
        bool get_bool(unsigned id, bool def) const;
        int get_int(unsigned id, int def) const;
        int set_bool(unsigned id, bool value);
        int set_int(unsigned id, int value);
        zRecord* fGroup = nullptr;
    };

    class MRU : public _base {
    public:
        int Count() const;
        const char* FileByIndex(int index, const char* def) const;
        void RemoveFile(const char* path);
        int AddFile(const char* path, int maximum);
    };

    class General : public _base {
    public:
        bool CheckerboardBackground() const { return get_bool(kCheckerboard, true); }
        int SetCheckerboardBackground(bool v) { return set_bool(kCheckerboard, v); }
        bool OpenLastDocument(bool def) const { return get_bool(kOpenLast, def); }
        int SetOpenLastDocument(bool v) { return set_bool(kOpenLast, v); }
        bool FeedbackDetection() const { return get_bool(kFeedback, true); }
        int SetFeedbackDetection(bool v) { return set_bool(kFeedback, v); }
        int MaxReconnect() const { return get_int(kMaxReconnect, 3); }
        int SetMaxReconnect(int v) { return set_int(kMaxReconnect, v); }

        static constexpr unsigned kCheckerboard = 0x76704362u; // 'vpCb'
        static constexpr unsigned kOpenLast = 0x76704F4Cu;     // 'vpOL'
        static constexpr unsigned kFeedback = 0x76704642u;     // 'vpFB'
        static constexpr unsigned kMaxReconnect = 0x6D617852u; // 'maxR'
    };

    class Performance : public _base {
    public:
        // Always on: the stored key is kept only for older readers.
        bool DropShadows() const { return true; }
        int SetDropShadows(bool v) { return set_bool(kDropShadows, v); }
        bool IterpIcons() const { return true; }
        int SetIterpIcons(bool v) { return set_bool(kInterpIcons, v); }
        bool FPSPreview(bool def) const { return get_bool(kPreviewFPS, def); }
        int SetFPSPreview(bool v) { return set_bool(kPreviewFPS, v); }
        int VideoDisplayRate(int def) const { return get_int(kDisplayRate, def); }
        int SetVideoDisplayRate(int v) { return set_int(kDisplayRate, v); }
        int PresenterQuality(int def) const { return get_int(kPresenterQuality, def); }
        int SetPresenterQuality(int v) { return set_int(kPresenterQuality, v); }
        int PresenterFPS(int def) const { return get_int(kPresenterFPS, def); }
        int SetPresenterFPS(int v) { return set_int(kPresenterFPS, v); }
        bool LiveIconState(bool def) const { return get_bool(kLiveIconState, def); }
        int SetLiveIconState(bool v) { return set_bool(kLiveIconState, v); }
        int LiveIconRate(int def) const { return get_int(kLiveIconRate, def); }
        int SetLiveIconRate(int v) { return set_int(kLiveIconRate, v); }
        static unsigned ModifyGridDataSourceOptions(unsigned options) { return options | 1u | 2u; }

        static constexpr unsigned kDropShadows = 0x76705053u;      // 'vpPS'
        static constexpr unsigned kInterpIcons = 0x76705049u;      // 'vpPI'
        static constexpr unsigned kPreviewFPS = 0x76705050u;       // 'vpPP'
        static constexpr unsigned kDisplayRate = 0x76704452u;      // 'vpDR'
        static constexpr unsigned kPresenterQuality = 0x76705071u; // 'vpPq'
        static constexpr unsigned kPresenterFPS = 0x76705066u;     // 'vpPf'
        static constexpr unsigned kLiveIconState = 0x76704953u;    // 'vpIS'
        static constexpr unsigned kLiveIconRate = 0x76704952u;     // 'vpIR'
    };

    class Update : public _base {
    public:
        bool AutoCheck(bool def) const { return get_bool(kAutoCheck, def); }
        int SetAutoCheck(bool v) { return set_bool(kAutoCheck, v); }
        long long LastCheckTime1970(long long def) const;
        int SetLastCheckTime1970(long long v);
        // Copy the text into the caller's 64-byte buffer and return it, or the default.
        const char* SeenServerVersion(const char* def, char (*buffer)[64]) const;
        int SetSeenServerVersion(const char* v);
        const char* DirectDownloadURL(const char* def, char (*buffer)[64]) const;
        int SetDirectDownloadURL(const char* v);

        static constexpr unsigned kAutoCheck = 0x76705541u;   // 'vpUA'
        static constexpr unsigned kLastCheck = 0x7670554Cu;   // 'vpUL'
        static constexpr unsigned kSeenVersion = 0x76705553u; // 'vpUS'
        static constexpr unsigned kDownloadURL = 0x76704455u; // 'vpDU'
    };

    class Advanced : public _base {
    public:
        bool HighQuality(bool def) const { return get_bool(kHighQuality, def); }
        int SetHighQuality(bool v) { return set_bool(kHighQuality, v); }
        int CaptureDeviceSize(int def) const { return get_int(kCaptureSize, def); }
        int SetCaptureDeviceSize(int v) { return set_int(kCaptureSize, v); }
        int DeviceDeinterlacing(int def) const { return get_int(kDeinterlace, def); }
        int SetDeviceDeinterlacing(int v) { return set_int(kDeinterlace, v); }
        bool DisableYUVTexturing(bool def) const { return get_bool(kNoYUV, def); }
        int SetDisableYUVTexturing(bool v) { return set_bool(kNoYUV, v); }
        bool UseGPUCompression(bool def) const { return get_bool(kGPUCompression, def); }
        int SetUseGPUCompression(bool v) { return set_bool(kGPUCompression, v); }
        bool MultitexturingEnabled(bool def) const { return get_bool(kMultitexturing, def); }
        int SetMultitexturingEnabled(bool v) { return set_bool(kMultitexturing, v); }
        bool DisableVerticalSync(bool def) const { return get_bool(kNoVSync, def); }
        int SetDisableVerticalSync(bool v) { return set_bool(kNoVSync, v); }

        static constexpr unsigned kHighQuality = 0x76705056u;    // 'vpPV'
        static constexpr unsigned kCaptureSize = 0x76704353u;    // 'vpCS'
        static constexpr unsigned kDeinterlace = 0x76704449u;    // 'vpDI'
        static constexpr unsigned kNoYUV = 0x76702D59u;          // 'vp-Y'
        static constexpr unsigned kGPUCompression = 0x76704743u; // 'vpGC'
        static constexpr unsigned kMultitexturing = 0x704D5478u; // 'pMTx'
        static constexpr unsigned kNoVSync = 0x76704456u;        // 'vpDV'
    };

    explicit bPrefs(zRecord* record);
    virtual ~bPrefs() = default;

    zRecord* Record() const { return fRecord; }
    zRecord* find_by_name(const char* name, bool create);
    void GetMRU(MRU& view) { view.SetGroup(find_by_name("mru", true)); }
    void GetGeneral(General& view) { view.SetGroup(find_by_name("general", true)); }
    void GetPerformance(Performance& view) { view.SetGroup(find_by_name("performance", true)); }
    void GetUpdate(Update& view) { view.SetGroup(find_by_name("update", true)); }
    void GetAdvanced(Advanced& view) { view.SetGroup(find_by_name("advanced", true)); }

    void GetNamedRecord(const char* name, zRecord& out);
    void SetNamedRecord(const char* name, const zRecord& record);
    void SetChildRecord(const char* groupName, const char* childTag, const zRecord& record);
    bool GetDialogCheckbox(const char* key);
    void SetDialogCheckbox(const char* key, bool value);

protected:
    virtual void convert_v0_v1();
    static void do_replace(zRecord* group, const char* oldName, const char* newName);

private:
    void convert_versions();
    zRecord* fRecord;
};
