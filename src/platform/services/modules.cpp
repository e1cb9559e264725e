/*
 * Finds a shared object by name, calls its entry function and passes the returned table on as an
 * untyped pointer. A request goes through loadModule, which derives the folders from the running
 * executable, lets loadModuleFrom search them and stores the answer in a map under a mutex.
 * Problems come back as text in the result instead of being thrown by this code.
 */
#include "platform/services/modules.h"

#include "platform/services/video_module.h"

#include <dlfcn.h>
#include <map>
#include <mutex>
#include <system_error>

namespace aula {
namespace {

std::filesystem::path runningExecutable() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // A failed read gives an empty path, which moduleFolders turns into no folders, leaving only
    // the loader's own search.
    return ec ? std::filesystem::path() : self;
}

} // namespace

std::vector<std::filesystem::path> moduleFolders(const std::filesystem::path& executable) {
    if (executable.empty())
        return {};
    const std::filesystem::path bin = executable.parent_path();
    // For /opt/x/bin/app this gives /opt/x/bin, /opt/x/lib/aula and /opt/x/lib.
    return {bin, bin.parent_path() / "lib" / "aula", bin.parent_path() / "lib"};
}

LoadedModule loadModuleFrom(const std::string& name,
                            const std::vector<std::filesystem::path>& folders) {
    const std::string file = "libaula-" + name + ".so";
    const std::string symbol = "aula_" + name + "_module";
    std::string tried;
    std::string lastError = "no folder to look in";
    for (const std::filesystem::path& folder : folders) {
        const std::filesystem::path path = folder / file;
        std::error_code ec;
        // Only a file that is not found moves the search on. One that exists but fails to load
        // ends it, so its error is not hidden by a copy in a later folder.
        if (!std::filesystem::exists(path, ec)) {
            tried += (tried.empty() ? "" : ", ") + folder.string();
            continue;
        }
        // RTLD_LOCAL: the libraries the module brings stay its own and cannot stand in for symbols
        // of the app.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            return {nullptr, "cannot load module " + path.string() + ": " +
                                 (why ? why : "the dynamic loader gave no reason")};
        }
        // The entry point is looked up by name; POSIX guarantees a function's address converts.
        void* found = dlsym(handle, symbol.c_str());
        if (!found) {
            const char* why = dlerror();
            return {nullptr, "module " + path.string() + " has no entry point " + symbol + ": " +
                                 (why ? why : "not exported")};
        }
        auto entry = reinterpret_cast<const void* (*)()>(found);
        const void* table = entry();
        if (!table)
            return {nullptr, "module " + path.string() + " gave no entry points"};
        return {table, {}};
    }
    // Asking the loader for the bare name gives dlerror()'s own account of what is missing.
    if (void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL); handle) {
        void* found = dlsym(handle, symbol.c_str());
        if (const void* table = found ? reinterpret_cast<const void* (*)()>(found)() : nullptr)
            return {table, {}};
        lastError = "it has no entry point " + symbol;
    } else if (const char* why = dlerror()) {
        lastError = why;
    }
    return {nullptr, "cannot load module " + file + " (looked in " +
                         (tried.empty() ? std::string("no folder") : tried) + "): " + lastError};
}

LoadedModule loadModule(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, LoadedModule> loaded;
    // Held through the whole load, so a second thread waits and then finds the stored answer. The
    // mutex is not recursive: a module's entry function must not call loadModule.
    std::lock_guard lock(mutex);
    if (const auto it = loaded.find(name); it != loaded.end())
        return it->second;
    LoadedModule module = loadModuleFrom(name, moduleFolders(runningExecutable()));
    // Failures are stored too, so a module that could not be loaded is not tried again in this
    // process.
    loaded.emplace(name, module);
    return module;
}

Result<const VideoModule*> videoModule() {
    const LoadedModule module = loadModule("video");
    if (!module.entry)
        return Result<const VideoModule*>::failure("", module.problem);
    // The cast is unchecked: the module must return a table laid out as this VideoModule.
    return static_cast<const VideoModule*>(module.entry);
}

} // namespace aula
