#include "LiveShowRig.h"

#include "FixtureFiles.h"

#include "vcfMediaRecords.h"
#include "vcfSharedMemory.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace liveshow {

namespace {

const std::string kBinary = HALVANE_BINARY_DIR;

std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::vector<uint8_t> Bytes(const std::string& command) {
    std::vector<uint8_t> out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    pclose(p);
    return out;
}

std::vector<double> Numbers(const std::string& text) {
    std::vector<double> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        char* end = nullptr;
        const double v = std::strtod(line.c_str(), &end);
        if (end != line.c_str()) out.push_back(v);
    }
    return out;
}

// Power of one frequency in a block (Goertzel).
double Power(const int16_t* samples, int count, double hz) {
    const double w = 2 * M_PI * hz / kToneRate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < count; ++i) {
        const double s = samples[i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

} // namespace

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path MakeTempFolder(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

std::string MakeClip(const fs::path& path, const std::string& pattern, int toneHz, int seconds) {
    const std::string d = std::to_string(seconds);
    // Made once for the build tree (the command alone decides the clip); each show works on a copy
    // of its own.
    std::string why;
    const std::string made = halvane_test::FixtureFile(
        "ffmpeg -nostdin -v error -y -f lavfi -i " + pattern + "=size=1280x720:rate=30:duration=" + d +
            " -f lavfi -i sine=frequency=" + std::to_string(toneHz) + ":sample_rate=48000:duration=" + d +
            " -c:v libx264 -preset ultrafast -crf 18 -pix_fmt yuv420p -g 30 -c:a aac -b:a 160k -ac 2 "
            "\"$OUT\"",
        ".mp4", &why);
    if (made.empty()) return "ffmpeg made no clip (package ffmpeg): " + why;
    std::error_code error;
    fs::copy_file(made, path, fs::copy_options::overwrite_existing, error);
    if (error) return "the clip could not be copied to " + path.string() + ": " + error.message();
    return {};
}

Decoded Decode(const fs::path& media) {
    Decoded d;
    const std::string q = Quote(media.string());
    const std::vector<uint8_t> raw =
        Bytes("ffmpeg -nostdin -v error -i " + q +
              " -map 0:v:0 -fps_mode passthrough -vf scale=" + std::to_string(kLumaWidth) + ":" +
              std::to_string(kLumaHeight) + ",format=gray -f rawvideo - 2>/dev/null");
    const size_t size = size_t(kLumaWidth) * kLumaHeight;
    for (size_t at = 0; at + size <= raw.size(); at += size)
        d.frames.emplace_back(raw.begin() + long(at), raw.begin() + long(at + size));
    d.times =
        Numbers(halvane_test::OutputOf("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time "
                                       "-of csv=p=0 " +
                                       q + " 2>/dev/null"));
    const std::vector<double> start = Numbers(halvane_test::OutputOf(
        "ffprobe -v error -select_streams a:0 -show_entries stream=start_time -of csv=p=0 " + q +
        " 2>/dev/null"));
    d.audioStart = start.empty() ? 0 : start[0];
    const std::vector<uint8_t> pcm = Bytes("ffmpeg -nostdin -v error -i " + q + " -map 0:a:0 -ac 1 -ar " +
                                           std::to_string(kToneRate) + " -f s16le - 2>/dev/null");
    d.audio.resize(pcm.size() / 2);
    std::memcpy(d.audio.data(), pcm.data(), d.audio.size() * 2);
    return d;
}

std::vector<double> PacketTimes(const fs::path& media) {
    std::vector<double> t = Numbers(halvane_test::OutputOf(
        "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 " +
        Quote(media.string()) + " 2>/dev/null"));
    std::sort(t.begin(), t.end());
    return t;
}

double Psnr(const Luma& a, const Luma& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double e = double(a[i]) - double(b[i]);
        sum += e * e;
    }
    const double mse = sum / double(a.size());
    return mse <= 0 ? 100.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

double BestPsnr(const Luma& picture, const std::vector<Luma>& clip) {
    double best = 0;
    for (const Luma& f : clip)
        best = std::max(best, Psnr(picture, f));
    return best;
}

std::vector<int> ToneWindows(const std::vector<int16_t>& audio, int toneA, int toneB) {
    std::vector<int> out;
    const int block = kToneRate / 10;
    for (size_t at = 0; at + size_t(block) <= audio.size(); at += size_t(block)) {
        const double a = Power(audio.data() + at, block, toneA), b = Power(audio.data() + at, block, toneB);
        // A full-scale tone gives about (block * 32767 / 2)^2; a tenth of a
        // percent of that is far above the codec's noise.
        const double floor = std::pow(block * 32767.0 / 2 * 0.03, 2);
        if (a > floor && a > 10 * b)
            out.push_back(toneA);
        else if (b > floor && b > 10 * a)
            out.push_back(toneB);
        else
            out.push_back(0);
    }
    return out;
}

double Mean(const Luma& picture) {
    double sum = 0;
    for (uint8_t v : picture)
        sum += v;
    return picture.empty() ? 0 : sum / double(picture.size());
}

bool WriteLumaPng(const Luma& picture, const fs::path& png) {
    if (picture.size() != size_t(kLumaWidth) * kLumaHeight) return false;
    const fs::path raw = fs::path(png).replace_extension(".gray");
    {
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
        if (!out) return false;
    }
    int status = -1;
    halvane_test::OutputOf("ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt gray -s " +
                               std::to_string(kLumaWidth) + "x" + std::to_string(kLumaHeight) + " -i " +
                               Quote(raw.string()) + " -frames:v 1 " + Quote(png.string()) + " 2>&1",
                           &status);
    fs::remove(raw);
    return status == 0;
}

std::string Program::Start(const fs::path& folder, const std::vector<std::string>& args,
                           const std::vector<std::pair<std::string, std::string>>& env) {
    fFolder = folder;
    fs::create_directories(folder / "config");
    const std::string failure = fDisplay.Start({"1600x1000x24", true, SIGKILL, 10000, {}});
    if (!failure.empty()) return failure;
    fBus = "unix:path=" + (folder / "bus").string();
    fBusDaemon = halvane_test::SpawnQuiet({"dbus-daemon", "--session", "--nofork", "--address=" + fBus},
                                          {{}, SIGKILL, -1, {}});
    if (!WaitUntil([&] { return fs::exists(folder / "bus"); }, 30))
        return "dbus-daemon did not start (package dbus-daemon)";
    // The programme sound goes to a file, as to a sound card that plays in real time.
    std::ofstream(folder / "asound.conf")
        << "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \""
        << (folder / "played.raw").string() << "\"\n  format \"raw\"\n}\n";
    std::vector<std::string> argv{kBinary + "/Halvane.app/Contents/Linux/Halvane"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::pair<std::string, std::string>> settings{
        {"DISPLAY", Display()},
        {"QT_QPA_PLATFORM", "xcb"},
        {"DBUS_SESSION_BUS_ADDRESS", fBus},
        {"XDG_CONFIG_HOME", (folder / "config").string()},
        {"XDG_DATA_HOME", (folder / "data").string()},
        {"XDG_RUNTIME_DIR", folder.string()},
        {"HOME", folder.string()},
        {"ALSA_CONFIG_PATH", (folder / "asound.conf").string()},
        {"HALVANE_TRACE_LOG_NAME", TracePath().string().substr(std::string("/tmp/").size())}};
    settings.insert(settings.end(), env.begin(), env.end());
    // Its file dialogs start in its own folder, never in the caller's.
    fProgram = halvane_test::SpawnQuiet(argv, {settings, SIGKILL, -1, folder.string()});
    if (fProgram <= 0) return "the program did not start";
    if (!WaitUntil([&] { return Trace().find("launch finished") != std::string::npos || !Running(); }, 120) ||
        !Running())
        return "the program did not finish its launch:\n" + Trace();
    return {};
}

bool Program::Running() {
    return fProgram > 0 && waitpid(fProgram, nullptr, WNOHANG) == 0;
}

void Program::Stop() {
    halvane_test::StopChild(fProgram, 15000);
    halvane_test::StopChild(fBusDaemon, 5000);
    fDisplay.Stop();
}

std::string Program::X(const std::string& command) const {
    // A window that never comes or never takes the focus ends the wait.
    return halvane_test::OutputOf("DISPLAY=" + Display() + " timeout 60 " + command + " 2>/dev/null");
}

std::map<std::string, std::string> Program::Send(const std::string& args) const {
    const std::string out = halvane_test::OutputOf("DBUS_SESSION_BUS_ADDRESS=" + Quote(fBus) + " " + kBinary +
                                                   "/bin/ae_send net.orvelle.halvane " + args + " 2>&1");
    std::map<std::string, std::string> values;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

std::string Program::ViewSetting(const std::string& view, const std::string& setting) const {
    auto answer = Send("core getd " + Quote("window:1/view:name=" + view + "/setting:" + setting));
    return answer["status"] == "0" ? answer["result"] : std::string();
}

Frame Program::ViewFrame(const std::string& view) const {
    Frame f;
    const std::string text = ViewSetting(view, "frame");
    int v[4];
    int n = 0;
    const char* p = text.c_str();
    while (*p && n < 4) {
        char* end = nullptr;
        const long x = std::strtol(p, &end, 10);
        if (end == p) {
            ++p;
            continue;
        }
        v[n++] = int(x);
        p = end;
    }
    if (n == 4) f = Frame{v[0], v[1], v[2], v[3]};
    return f;
}

std::string Program::Window(const std::string& titlePattern, int seconds) const {
    // A search that meets a window going away (a dialog closing) fails: it is asked again.
    std::string found;
    WaitUntil(
        [&] {
            const std::string out = X("xdotool search --onlyvisible --name " + Quote(titlePattern) + " | head -1");
            found = out.substr(0, out.find('\n'));
            return !found.empty();
        },
        seconds);
    return found;
}

bool Program::WritesTo(const fs::path& file) const {
    if (fProgram <= 0) return false;
    std::error_code error;
    const fs::path fds = "/proc/" + std::to_string(fProgram) + "/fd";
    for (const auto& entry : fs::directory_iterator(fds, error)) {
        std::error_code ignored;
        if (!fs::equivalent(fs::read_symlink(entry.path(), ignored), file, ignored)) continue;
        // The open flags, in octal: write only or read and write.
        const std::string info =
            ReadText(fs::path("/proc/" + std::to_string(fProgram) + "/fdinfo") / entry.path().filename());
        const size_t at = info.find("flags:");
        if (at == std::string::npos) continue;
        if ((std::strtoul(info.c_str() + at + 6, nullptr, 8) & 3) != 0) return true;
    }
    return false;
}

bool Program::Place(const std::string& window, int x, int y, int w, int h, const std::function<bool()>& done,
                    int seconds) const {
    const std::string place = "xdotool windowmove --sync " + window + " " + std::to_string(x) + " " +
                              std::to_string(y) + " windowsize --sync " + window + " " + std::to_string(w) +
                              " " + std::to_string(h);
    const std::string wanted = "WIDTH=" + std::to_string(w) + "\nHEIGHT=" + std::to_string(h) + "\n";
    const auto placed = [&] {
        X(place);
        auto checked = std::chrono::steady_clock::now();
        return WaitUntil(
            [&] {
                if (done()) return true;
                if (std::chrono::steady_clock::now() - checked > std::chrono::seconds(2)) {
                    if (X("xdotool getwindowgeometry --shell " + window).find(wanted) == std::string::npos)
                        X(place);
                    checked = std::chrono::steady_clock::now();
                }
                return false;
            },
            seconds);
    };
    // The program may have asked for its own frame just before it heard of the size, and the window
    // manager may not have dealt with that yet: given once more, the size goes behind that request.
    return placed() && placed();
}

int Program::ContentTop(const std::string& window) const {
    // The window's client area holds the menu bar above the root view.
    const std::string geometry = X("xdotool getwindowgeometry --shell " + window);
    const size_t at = geometry.find("HEIGHT=");
    if (at == std::string::npos) return 0;
    const int height = std::atoi(geometry.c_str() + at + 7);
    const Frame main = ViewFrame("main_gui");
    if (main.Empty()) return 0;
    return std::max(0, height - (main.bottom - main.top));
}

void Program::Click(const std::string& window, int x, int y, int button) const {
    X("xdotool windowactivate --sync " + window + " mousemove --window " + window + " " + std::to_string(x) +
      " " + std::to_string(y) + " click " + std::to_string(button));
}

void Program::ClickView(const std::string& window, const std::string& view) const {
    const Frame f = ViewFrame(view);
    Click(window, f.CentreX(), f.CentreY() + ContentTop(window));
}

void Program::Key(const std::string& window, const std::string& keys) const {
    X("xdotool windowactivate --sync " + window + " key --clearmodifiers " + keys);
}

bool Program::Screenshot(const std::string& window, const fs::path& png) const {
    X("import -window " + (window.empty() ? std::string("root") : window) + " " + Quote(png.string()));
    return fs::exists(png) && fs::file_size(png) > 0;
}

Luma Program::Region(const fs::path& png, const Frame& frame) {
    if (frame.Empty()) return {};
    const int w = frame.right - frame.left + 1, h = frame.bottom - frame.top + 1;
    std::vector<uint8_t> bytes =
        Bytes("convert " + Quote(png.string()) + " -crop " + std::to_string(w) + "x" + std::to_string(h) +
              "+" + std::to_string(frame.left) + "+" + std::to_string(frame.top) +
              " +repage -colorspace gray -depth 8 gray:-");
    return bytes;
}

Luma VirtualCameraFrame(const std::string& suffix, int* serial, std::string* why) {
    vcf::ChannelNames::Instance().SetSuffix(suffix.c_str());
    auto map = [](int index, size_t& size) -> const uint8_t* {
        const std::string name = std::string("/") + vcf::ChannelNames::Instance().Name(index);
        const int fd = shm_open(name.c_str(), O_RDONLY, 0);
        if (fd < 0) return nullptr;
        struct stat st;
        const uint8_t* bytes = nullptr;
        if (fstat(fd, &st) == 0 && st.st_size > 0) {
            size = size_t(st.st_size);
            void* at = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
            if (at != MAP_FAILED) bytes = static_cast<const uint8_t*>(at);
        }
        close(fd);
        return bytes;
    };
    size_t headerSize = 0, videoSize = 0;
    const uint8_t* header = map(vcf::ChannelNames::kHeader, headerSize);
    if (!header || headerSize < 12 + 56) {
        if (why) *why = "no header channel";
        if (header) munmap(const_cast<uint8_t*>(header), headerSize);
        return {};
    }
    // The video format record: width, height, pixel format, image size, bytes per row.
    const uint8_t* r = header + 12;
    const int width = int(vcf::GetU32(r + 36)), height = int(vcf::GetU32(r + 40));
    const uint32_t pixels = vcf::GetU32(r + 44);
    const int rowBytes = int(vcf::GetU32(r + 52));
    munmap(const_cast<uint8_t*>(header), headerSize);
    if (pixels != 0x79757673u && pixels != 0x32767579u) {
        if (why) {
            char text[96];
            std::snprintf(text, sizeof text, "the video format %08x is neither 'yuvs' nor '2vuy'", pixels);
            *why = text;
        }
        return {};
    }
    const uint8_t* video = map(vcf::ChannelNames::kVideo, videoSize);
    if (!video) {
        if (why) *why = "no video channel";
        return {};
    }
    // The newest picture is copied out under the lock and read after it, as a
    // camera reader should: the writer waits for no reader's arithmetic.
    std::vector<uint8_t> picture;
    {
        vcf::ChannelReadLock reading(vcf::ChannelNames::Instance().Name(vcf::ChannelNames::kVideo));
        if (!reading.Held()) {
            munmap(const_cast<uint8_t*>(video), videoSize);
            if (why) *why = "the video channel could not be locked as a reader locks it";
            return {};
        }
        const int32_t write = int32_t(vcf::GetU32(video + 184));
        if (serial) *serial = int32_t(vcf::GetU32(video + 192));
        const int newest = (write + 14) % 15;
        const uint8_t* slot = video + 12 * newest;
        const uint32_t size = vcf::GetU32(slot + 4), offset = vcf::GetU32(slot + 8);
        const size_t image = size_t(rowBytes) * size_t(height);
        if (width > 0 && height > 0 && size >= 100 + image && size_t(offset) + size <= videoSize)
            picture.assign(video + offset + 100, video + offset + 100 + image);
    }
    munmap(const_cast<uint8_t*>(video), videoSize);
    if (picture.empty()) {
        if (why) *why = "the newest record is smaller than its picture";
        return {};
    }
    const uint8_t* p = picture.data();
    // Luma of each output cell. The channel's pixels are in the byte order
    // Cb, Y0, Cr, Y1 whichever code the header gives ('yuvs' is written
    // there, as the camera's readers expect).
    const int lumaAt = 1;
    Luma out(size_t(kLumaWidth) * kLumaHeight);
    for (int y = 0; y < kLumaHeight; ++y)
        for (int x = 0; x < kLumaWidth; ++x) {
            long sum = 0;
            int n = 0;
            const int y0 = y * height / kLumaHeight, y1 = std::max(y0 + 1, (y + 1) * height / kLumaHeight);
            const int x0 = x * width / kLumaWidth, x1 = std::max(x0 + 1, (x + 1) * width / kLumaWidth);
            for (int yy = y0; yy < y1; ++yy)
                for (int xx = x0; xx < x1; ++xx) {
                    sum += p[size_t(yy) * size_t(rowBytes) + size_t(xx) * 2 + size_t(lumaAt)];
                    ++n;
                }
            // The channel is video range (16 to 235); the clips' luma
            // comes from ffmpeg's gray, which is full range.
            const long full = ((sum - 16L * n) * 255 + 219L * n / 2) / (219L * n);
            out[size_t(y) * kLumaWidth + size_t(x)] = uint8_t(std::clamp(full, 0L, 255L));
        }
    return out;
}

} // namespace liveshow
