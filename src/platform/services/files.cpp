#include "platform/services/files.h"

#include "platform/core/failure.h"
#include "platform/core/transcript.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace aula {
namespace {

std::string reasonOf(int error, const char* otherwise) {
    return error ? std::strerror(error) : otherwise;
}

} // namespace

void Files::setPersistentDataPath(std::string path) {
    if (!path.empty() && path.back() != '/')
        path += '/';
    persistentDataPath_ = std::move(path);
}

bool Files::exists(const std::string& path) const {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

std::string Files::transcriptName(const std::string& path) const {
    const std::string& folder = persistentDataPath_;
    if (!folder.empty() && folder.back() == '/' && path.size() > folder.size() &&
        path.compare(0, folder.size(), folder) == 0)
        return path.substr(folder.size());
    return path;
}

void Files::appendText(const std::string& path, const std::string& text) {
    // Without a folder a bare file name would land in whatever the working folder is.
    if (persistentDataPath_.empty())
        throw ServiceFailure("cannot append to \"" + path +
                             "\": no persistent-data folder has been set");
    std::error_code ec;
    const bool existed = std::filesystem::exists(path, ec);
    const std::uintmax_t sizeBefore = existed ? std::filesystem::file_size(path, ec) : 0;
    const bool sizeKnown = existed && !ec;

    // stdio rather than a stream, so that the reason of a failure (errno) can be reported.
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f)
        throw ServiceFailure("cannot open \"" + path + "\" to append: " + std::strerror(errno));
    errno = 0;
    const std::size_t written = std::fwrite(text.data(), 1, text.size(), f);
    const int writeError = written == text.size() ? 0 : errno;
    const bool writeFailed = written != text.size();
    // Closing flushes; a full disk often shows only here.
    errno = 0;
    const bool closeFailed = std::fclose(f) != 0;
    const int closeError = closeFailed ? errno : 0;
    if (writeFailed || closeFailed) {
        // Undo what reached the file, so that a failed write leaves no marker behind: the caller
        // may test only whether the file exists.
        if (!existed)
            std::filesystem::remove(path, ec);
        else if (sizeKnown)
            std::filesystem::resize_file(path, sizeBefore, ec);
        throw ServiceFailure("cannot append to \"" + path + "\": " +
                             (writeFailed ? reasonOf(writeError, "the write stopped short")
                                          : reasonOf(closeError, "closing the file failed")));
    }
    // An empty text gives no trailing blank, which a scenario could not see to match.
    transcript_.record("file append",
                       text.empty() ? transcriptName(path) : transcriptName(path) + " " + text);
}

} // namespace aula
