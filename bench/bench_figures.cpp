/*
 * Reads the whole file into memory, sets the caller's figures over what it held, then writes
 * everything back. Programs must merge one after another, since a later write replaces the whole
 * file.
 */
#include "bench_figures.h"

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

namespace aula::bench {

std::filesystem::path benchJsonFile() {
    return std::filesystem::path(AULA_SOURCE_DIR) / "out" / "bench.json";
}

bool mergeFigures(const std::filesystem::path& file, const std::map<std::string, double>& figures,
                  const std::string& program) {
    nlohmann::json json = nlohmann::json::object();
    // A file that cannot be opened, as before the first run, leaves the empty object to start
    // from.
    if (std::ifstream in(file); in) {
        try {
            in >> json;
        } catch (const nlohmann::json::exception& e) {
            std::cerr << program << ": " << file.string() << " is not JSON (" << e.what()
                      << "); it is written anew\n";
            json = nlohmann::json::object();
        }
        // Valid JSON such as `[1, 2]` parses, but indexing it by name below would throw.
        if (!json.is_object()) {
            std::cerr << program << ": " << file.string()
                      << " does not hold a JSON object; it is written anew\n";
            json = nlohmann::json::object();
        }
    }
    for (const auto& [name, value] : figures)
        json[name] = value;
    // A bare file name has no parent folder to make.
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file);
    out << json.dump(2) << "\n";
    // Closing flushes buffered text, so a late write error, such as a full disk, shows in the
    // check below.
    out.close();
    if (!out) {
        std::cerr << program << ": " << file.string() << " could not be written\n";
        return false;
    }
    return true;
}

} // namespace aula::bench
