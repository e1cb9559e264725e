// What the desktop benchmarks share: the devices to use on a machine without a display or sound
// card, the programs built beside the running one, and running another program as a child whose
// output and resource use (peak resident memory, CPU time) are read back once it exits.
#pragma once

#include "measure.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace aula::bench {

// A program of the build, in the folder of the running one.
inline std::filesystem::path besideThisProgram(const std::string& name) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return self.parent_path() / name;
}

// This process's peak resident memory (VmHWM), 0 when /proc cannot be read.
inline double ownPeakRssMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0.0;
}

struct ChildRun {
    bool started = false;
    std::string error;  // why it could not be started
    int exitCode = -1;  // -1 when it was ended by a signal
    int signal = 0;     // the signal that ended it, 0 when it exited
    std::string output; // its standard output
    // The child's peak resident memory. The kernel counts the spawning process's own peak into
    // it too (the address space left at exec is recorded), so it is the child's only when it is
    // above this program's own peak: `peakIsOurs` says when it is not.
    double peakRssMb = 0.0;
    bool peakIsOurs = false;
    double cpuSeconds = 0.0; // user and system time of the child and its threads

    bool succeeded() const { return started && exitCode == 0; }
    // "exit 3", "signal 11" or the reason it did not start, for a failure's line.
    std::string outcome() const {
        if (!started)
            return error;
        return signal ? "signal " + std::to_string(signal) : "exit " + std::to_string(exitCode);
    }
};

// Runs `program` with `args` (not counting the program itself) and the environment of this
// process with `env` set over it, and waits for it. Its standard error goes where this
// program's goes, so that its complaints are seen.
inline ChildRun runChild(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env = {}) {
    ChildRun run;
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!env.contains(name))
            envStrings.push_back(entry);
    }
    for (const auto& [name, value] : env)
        envStrings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings{program.string()};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0) {
        run.error = "cannot make a pipe for " + program.string();
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, argStrings[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        run.error = "cannot start " + program.string() + ": " + std::strerror(spawned);
        return run;
    }
    run.started = true;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        run.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    // Linux gives ru_maxrss in kilobytes.
    run.peakRssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.peakIsOurs = run.peakRssMb <= ownPeakRssMb();
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return run;
}

// The number after `name ` on a line of `output` ("frame_wall_ms 0.7213"); none when no line
// starts so, or its number does not read whole or is not finite.
inline std::optional<double> figureLine(const std::string& output, const std::string& name) {
    std::size_t at = 0;
    while (at < output.size()) {
        std::size_t end = output.find('\n', at);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(at, end - at);
        if (line.starts_with(name + " ")) {
            const std::string number = line.substr(name.size() + 1);
            char* rest = nullptr;
            const double value = std::strtod(number.c_str(), &rest);
            // A figure that is not a finite number, or has more after it, is not one to merge.
            const bool whole = rest != number.c_str() && std::string_view(rest).find_first_not_of(
                                                             " \t\r") == std::string_view::npos;
            if (whole && std::isfinite(value))
                return value;
            return std::nullopt;
        }
        at = end + 1;
    }
    return std::nullopt;
}

} // namespace aula::bench
