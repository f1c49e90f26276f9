// Any bytes as the preferences file, read as the program reads it at start:
// the file parsed, brought up to date and its standard groups read. What the
// program then saves must read back with the same settings, or the next start
// would take the saved file for a damaged one and fall back to the defaults.
#include "bPrefs.h"
#include "ePrefs.h"

#include "zBoot.h"
#include "zBuffer.h"
#include "zBufferStream.h"
#include "zRecord.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Add(std::string& out, const char* name, long long value) {
    out += name;
    out += '=';
    out += std::to_string(value);
    out += '\n';
}

void Add(std::string& out, const char* name, const char* value) {
    out += name;
    out += '=';
    out += value ? value : "<null>";
    out += '\n';
}

// Every setting the program reads from the file, as it reads it.
std::string Settings(zRecord& record) {
    bPrefs prefs(&record);
    std::string out;
    Add(out, "version", record.AsInt32("version", -1));

    bPrefs::General general;
    prefs.GetGeneral(general);
    Add(out, "checkerboard", general.CheckerboardBackground());
    Add(out, "open_last", general.OpenLastDocument(false));
    Add(out, "feedback", general.FeedbackDetection());
    Add(out, "reconnect", general.MaxReconnect());

    bPrefs::Performance performance;
    prefs.GetPerformance(performance);
    Add(out, "preview_fps", performance.FPSPreview(false));
    Add(out, "display_rate", performance.VideoDisplayRate(-1));
    Add(out, "presenter_quality", performance.PresenterQuality(-1));
    Add(out, "presenter_fps", performance.PresenterFPS(-1));
    Add(out, "live_icons", performance.LiveIconState(false));
    Add(out, "live_icon_rate", performance.LiveIconRate(-1));

    bPrefs::Update update;
    prefs.GetUpdate(update);
    char buffer[64];
    Add(out, "auto_check", update.AutoCheck(false));
    Add(out, "last_check", update.LastCheckTime1970(-1));
    Add(out, "seen_version", update.SeenServerVersion("<none>", &buffer));
    Add(out, "download_url", update.DirectDownloadURL("<none>", &buffer));

    bPrefs::Advanced advanced;
    prefs.GetAdvanced(advanced);
    Add(out, "high_quality", advanced.HighQuality(false));
    Add(out, "capture_size", advanced.CaptureDeviceSize(-1));
    Add(out, "deinterlace", advanced.DeviceDeinterlacing(-1));
    Add(out, "no_yuv", advanced.DisableYUVTexturing(false));
    Add(out, "gpu_compression", advanced.UseGPUCompression(false));
    Add(out, "multitexturing", advanced.MultitexturingEnabled(false));
    Add(out, "no_vsync", advanced.DisableVerticalSync(false));
    Add(out, "dialog_checkbox", prefs.GetDialogCheckbox("dont_show_again"));

    bPrefs::MRU mru;
    prefs.GetMRU(mru);
    for (int i = 0; i < mru.Count(); ++i)
        Add(out, "mru", mru.FileByIndex(i, "<none>"));
    return out;
}

// The file's text as the program writes it.
std::string Saved(const zRecord& record) {
    zBuffer buffer;
    zBufferStream stream(buffer, 4096);
    unsigned size = 0;
    if (ePrefs::WritePrefs(stream, record) != 0 || stream.StreamSize(&size) != 0) abort();
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), size);
}

int Read(const void* data, size_t size, zRecord& record) {
    zBuffer buffer(const_cast<void*>(data), static_cast<unsigned>(size), false);
    zBufferStream stream(buffer, 4096);
    return ePrefs::ReadPrefs(stream, record);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Opened documents are also told to the desktop's recent list: a private one.
    static char data[] = "/tmp/bprefs_fuzz_XXXXXX";
    if (mkdtemp(data)) setenv("XDG_DATA_HOME", data, 1);
    zBoot::Startup();
    bPrefs::RegisterKeyNames();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    zRecord loaded;
    if (Read(data, size, loaded) != 0) {
        // A damaged file leaves the defaults, nothing half read.
        if (loaded.VariableCount() != 0 || loaded.HasChildren()) abort();
        return 0;
    }
    Settings(loaded);

    // A setting changed and a document opened, as the program does before it saves.
    bPrefs::General general;
    bPrefs(&loaded).GetGeneral(general);
    general.SetMaxReconnect(7);
    bPrefs::MRU mru;
    bPrefs(&loaded).GetMRU(mru);
    mru.AddFile("/home/user/Shows/Morning.show", 10);
    zRecord group;
    group.SetCString("last_folder", "/home/user/Shows");
    ePrefs::SetGroup(loaded, "panels", group);
    const std::string changed = Settings(loaded);

    const std::string saved = Saved(loaded);
    zRecord again;
    if (Read(saved.data(), saved.size(), again) != 0) abort();
    if (Settings(again) != changed) abort();
    zRecord panels;
    if (ePrefs::GetGroup(again, "panels", panels) != 0) abort();
    if (std::strcmp(panels.AsCString("last_folder", ""), "/home/user/Shows") != 0) abort();
    return 0;
}
