// Modules: parts of the app that only one feature uses (full-screen video, a real camera), built
// as shared objects of their own and loaded when that feature is first used, so that a start that
// never plays a video or opens a camera never loads the libraries behind them.
//
// A module `NAME` is the file `libaula-NAME.so`, looked for beside the running executable, then in
// `../lib/aula/` and `../lib/` from it (where an install puts it). It exports one C function,
// `aula_NAME_module`, that returns the module's table of entry points. A module is loaded at most
// once and stays loaded until the process ends, so what it hands out never outlives its code.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace aula {

// What `loadModule` found: the entry function's result, or why there is none (the module's file
// name, the folders looked in and what the dynamic loader said).
struct LoadedModule {
    const void* entry = nullptr;
    std::string problem; // empty when `entry` is set
};

// The folders a module is looked for in, in order, for an executable at `executable`.
std::vector<std::filesystem::path> moduleFolders(const std::filesystem::path& executable);

// Loads module `name` (once; later calls return the first answer) and calls its entry function.
// Safe to call from any thread.
LoadedModule loadModule(const std::string& name);

// The same, looked for in `folders` only and not remembered: for tests of the loader itself.
LoadedModule loadModuleFrom(const std::string& name,
                            const std::vector<std::filesystem::path>& folders);

} // namespace aula
