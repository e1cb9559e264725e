/*
 * Stamps each event with the frame and time last set and sends it to memory, to a file, or to
 * both; while neither is on, events are dropped.
 */
#include "platform/transcript.h"

#include <cstdio>

namespace aula {

bool Transcript::openFile(const std::string& path) {
    file_.open(path, std::ios::out | std::ios::trunc);
    return file_.is_open();
}

void Transcript::record(std::string_view kind, std::string_view details) {
    if (!recording())
        return;
    std::string body(kind);
    if (!details.empty()) {
        body += ' ';
        body += details;
    }
    Line line{frame_, time_, std::move(body)};
    // The file is written first, because the push below moves `line` away.
    if (file_.is_open())
        file_ << format(line) << '\n' << std::flush;
    if (recording_)
        lines_.push_back(std::move(line));
}

std::string Transcript::format(const Line& line) {
    char head[64];
    std::snprintf(head, sizeof head, "[%llu %.4f] ", static_cast<unsigned long long>(line.frame),
                  line.time);
    return head + line.body;
}

} // namespace aula
