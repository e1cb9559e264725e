// The figures benchmarks write to out/bench.json: each program merges its own figures into the
// file by name and keeps the keys other programs wrote, so `make bench` builds one file from many
// programs. The file is read and written whole; a file that is not a JSON object is written anew
// with a line saying so.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace aula::bench {

// out/bench.json in the source tree.
std::filesystem::path benchJsonFile();

// Merges `figures` into `file`; false, with a line on stderr naming `program` and the file, when
// it cannot be written.
bool mergeFigures(const std::filesystem::path& file, const std::map<std::string, double>& figures,
                  const std::string& program);

} // namespace aula::bench
