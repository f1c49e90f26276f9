#pragma once

#include <functional>
#include <vector>

// Machine facts, process measures and launching other programs, from /proc,
// /sys and ordinary commands run without a shell.
namespace hsys {

// The hardware address of the last (by name) physical Ethernet interface
// under the folder (normally "/sys/class/net") as 12 lower-case hexadecimal
// digits into out (13 bytes). False when there is none.
bool ReadMACAddress(const char* netFolder, char* out);

// Processor time summed over every processor, in clock ticks.
struct CpuTicks {
    unsigned long long user = 0;
    unsigned long long systemNice = 0;
    unsigned long long idle = 0;
};
// From the "cpu " line of a /proc/stat text.
bool ParseCpuTicks(const char* statText, CpuTicks* out);
bool ReadCpuTicks(CpuTicks* out);

// The calling process's virtual size in bytes.
bool ProcessVirtualBytes(double* out);

// The highest processor frequency in MHz (cpufreq, else /proc/cpuinfo); 0 when unknown.
double CpuMaxMHz();
// The same from the given files: the cpufreq maximum in kHz, else the highest
// "cpu MHz" line of the cpuinfo text; either path may be missing.
double CpuMaxMHzFrom(const char* cpufreqMaxFile, const char* cpuinfoFile);

// Runs the program (looked up on PATH) with argv[0..] (null-terminated), no
// shell. Every line it prints on standard output goes to the callback,
// without its line feed. -1 when it could not be started, else its exit
// status (128 + the signal when a signal ended it).
int RunCommandLines(const char* const* argv, const std::function<void(const char*)>& line);

// Starts the program detached from this process (it outlives us and is never
// waited for). 0, or -1 when it could not be started.
int LaunchDetached(const char* const* argv);

// Opens a URL, file or folder with the user's default application
// ("xdg-open"). 0, or -1 when that failed.
int OpenWithDefaultApp(const char* target);

// Asks every process of this user whose command name is exactly the name to
// quit (SIGTERM). The number of processes asked.
int TerminateProcessesNamed(const char* name);

// The processes of this user that run the program file at the path (links
// resolved; a copy elsewhere or another program of the same name is not
// one): their ids, or each asked to quit (SIGTERM) and the number asked.
std::vector<int> ProcessesOfProgram(const char* path);
int TerminateProcessesOfProgram(const char* path);

// Whether a process of another user has exactly this command name (the
// kernel keeps its first 15 bytes): another login runs the program.
bool OtherUserRunsProcessNamed(const char* name);

} // namespace hsys
