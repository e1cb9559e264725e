// Files the app keeps between runs, in the persistent-data folder.
#pragma once

#include <string>
#include <utility>

namespace aula {

class Transcript;

class Files {
public:
    explicit Files(Transcript& transcript) : transcript_(transcript) {}

    // The persistent-data folder as text. It ends with a separator, so that a file name joined to
    // it directly lands inside the folder. Empty until the backend, the runtime or a scenario sets
    // it.
    const std::string& persistentDataPath() const { return persistentDataPath_; }
    // Sets the folder (the backend's choice, or a scenario's); a separator is added when missing.
    // The folder need not exist: writes into a missing folder fail.
    void setPersistentDataPath(std::string path);
    // Sets the folder text exactly as given, with no separator added, as a platform may hand it
    // over; names joined to it directly then land beside the folder ("/data/files" and
    // "visto.txt" give "/data/filesvisto.txt").
    void setPersistentDataPathAsGiven(std::string path) { persistentDataPath_ = std::move(path); }

    // Whether a file (not a folder) exists at `path`. Any reason it cannot be told, such as a
    // folder that may not be read, answers no.
    bool exists(const std::string& path) const;
    // Appends `text` (UTF-8, no byte-order mark) to the file, creating it when absent, and writes
    // `file append PATH TEXT` to the transcript. A failure (no folder set, no such folder, a folder
    // in the way, no permission, a full disk) throws ServiceFailure naming the path and the reason;
    // nothing is written then, and a file the call created is removed again.
    void appendText(const std::string& path, const std::string& text);

    // How the transcript names `path`: relative to the persistent-data folder when it lies inside
    // it (so that runs in different temporary folders give the same lines), as given otherwise. A
    // folder text without a final separator holds nothing that way: a path that merely begins
    // with it lies beside the folder and is named in full.
    std::string transcriptName(const std::string& path) const;

private:
    Transcript& transcript_;
    std::string persistentDataPath_;
};

} // namespace aula
