// What every fuzz target shares: a failed expectation that stops the run where libFuzzer sees it,
// the checks every result from a file must pass, and the scratch file a path-only parser reads.
#pragma once

#include "platform/core/result.h"
#include "platform/scene/asset.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace aula::fuzz {

// A broken promise of the parser under test. It aborts rather than throws so that libFuzzer (and
// the replay program) report it as a crash with this line in the output.
[[noreturn]] inline void fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "fuzz expectation failed: %s%s%.*s\n", what, detail.empty() ? "" : ": ",
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

inline void expect(bool holds, const char* what, std::string_view detail = {}) {
    if (!holds)
        fail(what, detail);
}

// A problem list as the file readers promise it: at least one problem, each saying what was
// wrong, with no control character that could start a line of its own in a log.
inline void expectProblems(const Problems& problems) {
    expect(!problems.empty(), "a failure carries at least one problem");
    for (const Problem& p : problems) {
        expect(!p.what.empty(), "a problem says what was wrong", p.where);
        for (const std::string* s : {&p.where, &p.what})
            for (const char c : *s)
                expect(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F,
                       "a problem has its control characters escaped", *s);
    }
}

template <class T> void expectResult(const Result<T>& result) {
    if (result.ok())
        expect(result.problems().empty(), "a success carries no problem");
    else
        expectProblems(result.problems());
}

// A scratch file of this process under the temporary folder, for parsers that read only from a
// path. Each input overwrites it; it is removed when the process ends normally.
class ScratchFile {
public:
    explicit ScratchFile(std::string_view name)
        : path_(std::filesystem::temp_directory_path() /
                ("aula-fuzz-" + std::to_string(::getpid()) + "-" + std::string(name))) {}
    ~ScratchFile() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::filesystem::path& write(const std::uint8_t* data, std::size_t size) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.close();
        if (!out)
            fail("cannot write the scratch file", path_.string());
        return path_;
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// An asset kind's three readings of one file: the header check, the full decode and the load each
// answer with a result, the check and the load agree on whether the file can be used,
// and what loads is a `T`. Returns the loaded asset, or null when the file was refused.
template <class T>
const T* expectKindAgrees(const AssetKind& kind, const std::filesystem::path& file,
                          std::unique_ptr<Asset>& holder) {
    const Result<void> why = kind.check(file);
    expectResult(why);
    if (kind.decode)
        expectResult(kind.decode(file));
    Result<std::unique_ptr<Asset>> loaded = kind.load(file);
    expectResult(loaded);
    // The check and the load read the same header.
    expect(why.ok() == loaded.ok(), "check and load agree", why.message());
    if (!loaded)
        return nullptr;
    holder = std::move(loaded.value());
    const T* asset = dynamic_cast<const T*>(holder.get());
    expect(asset != nullptr, "the file loads as the kind's type", kind.name);
    return asset;
}

} // namespace aula::fuzz
