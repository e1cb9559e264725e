// Scenario commands for the persistent-data folder: choosing it, putting files and folders into it
// before the app looks, deleting them, and checking what the app left there byte for byte.
#include "app/scenario.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace aula {
namespace {

// A file's bytes as a scenario writer would type them: in quotes, with line breaks and other
// control bytes escaped, and the size, so that "1" and "1\n" can be told apart in a report.
std::string shown(const std::string& bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            static const char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0xf];
        } else {
            out += c;
        }
    }
    out += "\" (" + std::to_string(bytes.size()) + (bytes.size() == 1 ? " byte)" : " bytes)");
    return out;
}

// PATH of the file commands: relative to the persistent-data folder and staying inside it, so that
// a script can never reach a learner's own files.
bool insideData(const std::string& word, std::string& error) {
    if (word.empty()) {
        error = "the path is empty";
        return false;
    }
    const std::filesystem::path p(word);
    if (p.is_absolute()) {
        error = "\"" + word + "\" must be relative to the persistent-data folder";
        return false;
    }
    for (const std::filesystem::path& part : p)
        if (part == "..") {
            error = "\"" + word + "\" may not leave the persistent-data folder";
            return false;
        }
    return true;
}

} // namespace

void ScenarioRunner::addFileCommands() {
    auto usage = [](const Args& a, std::size_t words, const char* text, std::string& error) {
        if (a.words.size() != words) {
            error = std::string("usage: ") + text;
            return false;
        }
        return true;
    };
    // The file commands' PATH joined to the folder as the app joins names: directly, the folder
    // text ending with a separator.
    auto dataFile = [this](const std::string& word, std::filesystem::path& out,
                           std::string& error) {
        if (!insideData(word, error))
            return false;
        out = engine_.files().persistentDataPath() + word;
        return true;
    };

    addCommand(
        "persistent-data", "persistent-data DIR", [this, usage](const Args& a, std::string& error) {
            if (!usage(a, 1, "persistent-data DIR", error))
                return false;
            const std::filesystem::path dir(a.words[0]);
            if (a.words[0].empty() || dir.is_absolute()) {
                error = "the folder must be given relative to the scenario file's folder, "
                        "not as \"" +
                        a.words[0] + "\"";
                return false;
            }
            // The folder need not exist: that is how a missing folder is tried out.
            engine_.files().setPersistentDataPath((baseDir_ / dir).lexically_normal().string());
            return true;
        });

    // The folder text as a platform may hand it over, with no separator added, so that names
    // joined to it land beside the folder. A relative text is placed in the run's own fresh folder,
    // so that a scenario writes nowhere else.
    addCommand("data-path", "data-path TEXT", [this, usage](const Args& a, std::string& error) {
        if (!usage(a, 1, "data-path TEXT", error))
            return false;
        const std::string& text = a.words[0];
        if (text.empty() || std::filesystem::path(text).is_absolute())
            engine_.files().setPersistentDataPathAsGiven(text);
        else
            engine_.files().setPersistentDataPathAsGiven((runData_->path() / text).string());
        return true;
    });

    addCommand(
        "delete-data-file", "delete-data-file PATH",
        [usage, dataFile](const Args& a, std::string& error) {
            std::filesystem::path full;
            if (!usage(a, 1, "delete-data-file PATH", error) || !dataFile(a.words[0], full, error))
                return false;
            std::error_code ec;
            const std::filesystem::file_status status = std::filesystem::symlink_status(full, ec);
            if (ec || !std::filesystem::exists(status)) {
                error = "there is no file " + full.string() + " to delete";
                return false;
            }
            if (std::filesystem::is_directory(status)) {
                error = "cannot delete " + full.string() + ": it is a folder";
                return false;
            }
            if (!std::filesystem::remove(full, ec) || ec) {
                error = "cannot delete " + full.string() + ": " +
                        (ec ? ec.message() : "it went away first");
                return false;
            }
            return true;
        });

    addCommand("make-dir", "make-dir PATH", [usage, dataFile](const Args& a, std::string& error) {
        std::filesystem::path full;
        if (!usage(a, 1, "make-dir PATH", error) || !dataFile(a.words[0], full, error))
            return false;
        std::error_code ec;
        std::filesystem::create_directories(full, ec);
        if (ec || !std::filesystem::is_directory(full)) {
            error = "cannot make the folder " + full.string() + ": " +
                    (ec ? ec.message() : "a file is in the way");
            return false;
        }
        return true;
    });

    addCommand(
        "make-file", "make-file PATH TEXT", [usage, dataFile](const Args& a, std::string& error) {
            std::filesystem::path full;
            if (!usage(a, 2, "make-file PATH TEXT", error) || !dataFile(a.words[0], full, error))
                return false;
            std::error_code ec;
            if (full.has_parent_path())
                std::filesystem::create_directories(full.parent_path(), ec);
            if (ec) {
                error =
                    "cannot make the folder " + full.parent_path().string() + ": " + ec.message();
                return false;
            }
            if (std::filesystem::is_directory(full, ec)) {
                error = "cannot write " + full.string() + ": a folder is in the way";
                return false;
            }
            std::ofstream out(full, std::ios::binary | std::ios::trunc);
            out << a.words[1];
            out.close();
            if (!out) {
                error = "cannot write " + full.string();
                return false;
            }
            return true;
        });

    addCommand("expect-file", "expect-file PATH TEXT | expect-file PATH --absent",
               [usage, dataFile](const Args& a, std::string& error) {
                   std::filesystem::path full;
                   if (!usage(a, 2, "expect-file PATH TEXT | expect-file PATH --absent", error) ||
                       !dataFile(a.words[0], full, error))
                       return false;
                   std::error_code ec;
                   const std::filesystem::file_status status = std::filesystem::status(full, ec);
                   const bool there = !ec && std::filesystem::exists(status);
                   if (a.words[1] == "--absent") {
                       if (there) {
                           error = std::string("expected nothing at ") + full.string() +
                                   ", found a " +
                                   (std::filesystem::is_directory(status) ? "folder" : "file");
                           return false;
                       }
                       return true;
                   }
                   if (!there) {
                       error = "expected a file at " + full.string() + ", found none";
                       return false;
                   }
                   if (std::filesystem::is_directory(status)) {
                       error = "expected a file at " + full.string() + ", found a folder";
                       return false;
                   }
                   std::ifstream in(full, std::ios::binary);
                   const std::string bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
                   if (!in.good() && !in.eof()) {
                       error = "cannot read " + full.string();
                       return false;
                   }
                   if (bytes != a.words[1]) {
                       error = "expected " + full.string() + " to hold " + shown(a.words[1]) +
                               ", found " + shown(bytes);
                       return false;
                   }
                   return true;
               });
}

} // namespace aula
