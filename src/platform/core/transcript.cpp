#include "platform/core/transcript.h"

#include "platform/core/escape.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace aula {

bool Transcript::openFile(const std::string& path) {
    file_.reset();
    filePath_ = path;
    fileError_.clear();
    errno = 0;
    file_.reset(std::fopen(path.c_str(), "w"));
    if (!file_) {
        failFile("cannot open the transcript file " + path, errno);
        return false;
    }
    return true;
}

bool Transcript::closeFile() {
    if (file_) {
        // Some file systems report a failed write only when the file is closed, so closing is
        // checked as well as every flush.
        errno = 0;
        if (std::fclose(file_.release()) != 0)
            failFile("cannot write the transcript to " + filePath_, errno);
    }
    return fileError_.empty();
}

void Transcript::failFile(const std::string& what, int error) {
    file_.reset();
    if (fileError_.empty())
        fileError_ = what + ": " + std::strerror(error != 0 ? error : EIO);
}

void Transcript::record(std::string_view kind, std::string_view details) {
    if (!recording())
        return;
    std::string text(kind);
    if (!details.empty()) {
        text += ' ';
        text += details;
    }
    // Escaped here, for every caller alike, so that whatever the text holds the event is one line
    // of the file and one line for the expectations.
    Line line{frame_, time_, escapeLine(text)};
    if (file_) {
        const std::string text = format(line) + '\n';
        errno = 0;
        // A short write or a failed flush (a full disk, a closed pipe) loses this line and every
        // later one, so the file is closed and the reason kept for the run to end on.
        if (std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size() ||
            std::fflush(file_.get()) != 0)
            failFile("cannot write the transcript to " + filePath_, errno);
    }
    if (recording_)
        lines_.push_back(std::move(line));
}

void Transcript::forgetBefore(std::size_t line) {
    if (line <= forgotten_)
        return;
    const std::size_t n = std::min(line - forgotten_, lines_.size());
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(n));
    forgotten_ += n;
}

std::string Transcript::format(const Line& line) {
    char head[64];
    std::snprintf(head, sizeof head, "[%llu %.4f] ", static_cast<unsigned long long>(line.frame),
                  line.time);
    return head + line.body;
}

} // namespace aula
