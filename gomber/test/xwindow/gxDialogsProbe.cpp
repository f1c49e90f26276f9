// The application with no document window at launch: it runs one application
// menu command instead (HALVANE_PROBE_COMMAND, the source settings by default),
// as a menu item's command reaches it, or with "output_settings" opens a new
// document's output settings, with "riverlet_login" the streaming service's
// login dialog on its sign-in panel and with "riverlet_channels" the same
// dialog switched to its channel panel once shown, with "encoder_preset:NAME" the
// encoder presets window showing that preset (and traces which format's panel
// it embeds), and writes the window opened to the trace log, for the tests
// that look at that window on a display server. With HALVANE_PROBE_MOVIE
// naming a file, the encoder presets window's probe traces where the
// QuickTime panel's size fields and the Save As button are on the screen,
// and once a preset named "Probe Movie" exists writes three seconds of
// pictures and sound to that file with it, through its format's movie writer.
#include "HalvaneApp.h"
#include "gxProbeMain.h"
#include "gxBasket.h"
#include "RiverletLoginDialog.h"
#include "RiverletSession.h"

#include "eResources.h"
#include "eView.h"
#include "foundation/fdRunLoop.h"
#include "gxEncoderPresets.h"
#include "moFiles.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "moStream.h"
#include "eSash.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "zRect.h"
#include "zObserverHandler.h"
#include "zTrace.h"
#include "zXML.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kProbePreset = "Probe Movie";

// Three seconds at the preset's size and rate (25 fps when it names none):
// grey pictures with a moving ramp, and a 440 Hz tone. 0 or the first failure.
int write_movie(const char* presetName, const char* path) {
    gxEncoderPresets* store = gxEncoderPresets::Default();
    zString format;
    zRecord settings;
    if (!store || store->GetFormatNameForEncoderPreset(presetName, format) != 0 ||
        store->GetMediaRecordForName(presetName, settings) != 0)
        return -2;
    moMovie* movie = nullptr;
    if (moFiles::CreateMovieWithName(&movie, format.Str()) != 0 || !movie) return -3;
    int result = movie->CreateStreams(settings);
    moStream* video = nullptr;
    moStream* audio = nullptr;
    if (result == 0) result = movie->GetWriteStreamForType(int(kMoVideo), &video);
    if (result == 0) movie->GetWriteStreamForType(int(kMoAudio), &audio);
    int width = 0, height = 0;
    if (result == 0) {
        moMediaRecord pictures(video->EncodedFormat());
        width = pictures.Width();
        height = pictures.Height();
        pictures.SetInt32(kMoColourSpace, int(moColourSpace::k2vuy));
        pictures.SetInt32(kMoBytesPerRow, width * 2);
        result = width > 0 && height > 0 ? video->SetFormat(pictures) : -4;
    }
    if (result == 0 && audio) {
        moMediaRecord sound(static_cast<int>(kMoAudio));
        sound.SetInt32(kMoSampleRate, 48000);
        sound.SetInt32(kMoChannels, 2);
        sound.SetInt32(kMoBitsPerSample, 16);
        sound.SetInt64(kMoTimescale, 48000);
        result = audio->SetFormat(sound);
    }
    if (result == 0) result = movie->BeginWriting(nullptr);
    zRecord output, errors;
    if (result == 0) {
        moOutputAccessor out(&output);
        out.SetOutputEnabled(true);
        out.SetOutputType(moOutputAccessor::kFileRecording);
        out.SetURL(path);
        out.SetOutputUniqueID(11);
        result = movie->UpdateOutput(moOutputAccessor(&output), nullptr, errors, kMoOutputUpdateAdd);
    }
    constexpr int kFrames = 75;
    long long soundFrames = 0;
    for (int n = 0; result == 0 && n < kFrames; ++n) {
        std::vector<uint8_t> picture(size_t(width) * 2 * size_t(height));
        for (size_t i = 0; i < picture.size(); i += 2) {
            picture[i] = 128;
            picture[i + 1] = uint8_t((i / 2 + size_t(n) * 7) & 0xff);
        }
        result = video->WriteSample(picture.data(), unsigned(picture.size()), n * 100LL, 1, 100, errors);
        if (result != 0 || !audio) continue;
        const long long end = (n + 1) * 48000LL / 25;
        std::vector<int16_t> pcm(size_t(end - soundFrames) * 2);
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = int16_t(6000 * std::sin(2 * M_PI * 440 * double(soundFrames + long(i / 2)) / 48000));
        result = audio->WriteSample(pcm.data(), unsigned(pcm.size() * 2), soundFrames,
                                    unsigned(end - soundFrames), end - soundFrames, errors);
        soundFrames = end;
    }
    const int finished = movie->FinishWriting();
    if (result == 0) result = finished;
    if (video) video->Release();
    if (audio) audio->Release();
    movie->Release();
    return result;
}

class DialogsProbeApp : public HalvaneApp {
public:
    int OpenEmptyDocument(bool) override {
        const char* command = std::getenv("HALVANE_PROBE_COMMAND");
        if (!command || !*command) command = "cmd_open_source_settings";
        eWindowManager* windows = WindowManager();
        const int before = windows ? windows->LastWindowID() : 0;
        int opened = 0;
        if (std::strcmp(command, "output_settings") == 0) {
            // A document's output settings, the document without a window of its own.
            gxBasket* basket = create_initalized_document();
            if (basket && OpenOutputSettingsWindow(basket, nullptr, nullptr) == 0)
                opened = static_cast<int>(basket->fOutputSettingsWindowID);
        } else if (std::strcmp(command, "riverlet_login") == 0 ||
                   std::strcmp(command, "riverlet_channels") == 0) {
            // The dialog as its caller opens it: its own description, two outputs and a session.
            zString path;
            zRecord description;
            if (eResources::Default()->GetResourcePath(RiverletLoginDialog::kGuiFile, path) == 0 &&
                zXML::ParseFile(zXML::kAttributes, &description, path.Str()) == 0)
                if (eWindow* made =
                        NewWindow("dialog_alert", "gui_request", nullptr, 0, false, &description)) {
                    static zRecord outputs;
                    static RiverletSession* session = new RiverletSession;
                    made->EmbedGlass(new RiverletLoginDialog(*Purse(), nullptr, 0, outputs, *session, false,
                                                             true, false, false));
                    made->Show(true);
                    opened = made->WindowID();
                    // The events answer (here an empty one) switches the shown dialog to its channel panel.
                    if (std::strcmp(command, "riverlet_channels") == 0 && made->Sash()) {
                        auto* answer = new zRecord;
                        answer->SetInt32(zRecord::kWhatID, int(RiverletLoginDialog::kEventsAnswer));
                        zObserverHandler::PostNotification(made->Sash()->ObserverID(), answer, 0);
                    }
                }
        } else if (std::strncmp(command, "encoder_preset:", 15) == 0) {
            if (OpenEncoderPresetWindow(command + 15, false, nullptr) == 0) opened = EncoderPresetWindowID();
            eWindow* made = windows && opened ? windows->WindowByID(opened) : nullptr;
            eSash* sash = made ? made->Sash() : nullptr;
            for (const char* panel : {"quicktime_gui", "encoder_settings_panel"})
                if (sash && sash->ViewFindByName(panel))
                    zTrace::Default()->TraceNote("probe panel: %s\n", panel);
            if (const char* movie = std::getenv("HALVANE_PROBE_MOVIE"); movie && *movie && opened)
                watch_presets_window(opened, movie);
        } else if (windows) {
            // A menu item's command with no window to take it goes to the application.
            windows->Cmd_Execute(0, command);
            // The first window made (a window may open a dialog of its own at once).
            for (int i = 0; eWindow* w = windows->WindowByIdx(i); ++i)
                if (w->WindowID() > before && (opened == 0 || w->WindowID() < opened)) opened = w->WindowID();
        }
        eWindow* made = windows && opened ? windows->WindowByID(opened) : nullptr;
        if (!made) {
            zTrace::Default()->TraceNote("probe window failed: %s\n", command);
            return -1;
        }
        const zRect frame = made->ContentRect();
        zTrace::Default()->TraceNote("probe window open: %s %d %d %d\n", command, made->WindowID(),
                                     frame.right - frame.left + 1, frame.bottom - frame.top + 1);
        return 0;
    }

private:
    // Traces where the views are whenever they move, and writes the movie
    // once the preset the test saves exists.
    void watch_presets_window(int windowID, const std::string& movie) {
        fWatch = std::make_unique<fdTimer>(
            [this, windowID, movie, last = std::map<std::string, std::string>(), written = false]() mutable {
                eWindow* window = WindowManager() ? WindowManager()->WindowByID(windowID) : nullptr;
                eSash* sash = window ? window->Sash() : nullptr;
                for (const char* name : {"video_width", "video_height", "saveas"}) {
                    eView* view = sash ? sash->ViewFindByName(name) : nullptr;
                    zRect screen;
                    if (!view || WindowManager()->ConvertToScreen(windowID, &screen, view->Frame()) != 0)
                        continue;
                    char text[160];
                    std::snprintf(text, sizeof text, "view %s screen %d %d %d %d", name, screen.left,
                                  screen.top, screen.right, screen.bottom);
                    if (last[name] == text) continue;
                    last[name] = text;
                    zTrace::Default()->TraceNote("%s\n", text);
                }
                gxEncoderPresets* store = gxEncoderPresets::Default();
                if (written || !store || !store->GetPresetForName(kProbePreset)) return;
                written = true;
                zTrace::Default()->TraceNote("probe movie written: %d\n",
                                             write_movie(kProbePreset, movie.c_str()));
            });
        fWatch->Schedule(fdRunLoop::Main(), 0.1, 0.1);
    }

    std::unique_ptr<fdTimer> fWatch;
};

} // namespace

int main(int argc, char** argv) {
    return RunProbeApp(argc, argv, "halvane_dialogs_probe.txt",
                       []() -> HalvaneApp* { return new DialogsProbeApp; });
}
