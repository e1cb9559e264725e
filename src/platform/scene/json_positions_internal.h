// Reading JSON with positions, for scene files, templates and the build list: a small tree whose
// values know the line, column and JSON pointer where the file wrote them. Private to the scene
// file reader.
#pragma once

#include "platform/core/json_pointer.h"
#include "platform/core/result.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace aula::scenefile {

// nlohmann records no positions, so the text is handed to its parser through an iterator that
// tells how far the parser has read, and a SAX handler builds a small tree whose nodes keep the
// byte offset where each value (and each member's key) began; lines and columns are worked out
// from the offsets only for the problems reported. The tree is flat and keeps its strings in one
// pool: building nlohmann's own tree costs about twice as much as lexing, and would dominate the
// reading of a scene.

// A line and a column, both from 1; columns count characters (UTF-8 code points), not bytes, so
// that they match what an editor shows for Spanish text. Line 0 means unknown.
struct Pos {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    bool known() const { return line != 0; }
};

inline bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

enum class JType : std::uint8_t { Null, Bool, Int, Unsigned, Float, String, Array, Object };

constexpr std::uint32_t kNoParent = std::numeric_limits<std::uint32_t>::max();

// One JSON value. The children of an array or object are consecutive in the tree's node list.
struct Node {
    JType type = JType::Null;
    bool boolean = false;
    std::uint32_t parent = kNoParent;
    std::uint32_t first = 0;     // arrays and objects: the first child
    std::uint32_t count = 0;     // arrays and objects: how many children
    std::uint32_t keyOffset = 0; // object members: the key, in the string pool
    std::uint32_t keyLength = 0;
    std::uint32_t textOffset = 0; // strings, and numbers with a fraction as written
    std::uint32_t textLength = 0;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    double number = 0.0;
    std::uint32_t keyAt = 0;   // byte offsets: where an object member's key began (else the value)
    std::uint32_t valueAt = 0; // and where the value began

    bool isNumber() const {
        return type == JType::Int || type == JType::Unsigned || type == JType::Float;
    }
    bool isInteger() const { return type == JType::Int || type == JType::Unsigned; }
    double asDouble() const {
        return type == JType::Int        ? static_cast<double>(integer)
               : type == JType::Unsigned ? static_cast<double>(unsignedInteger)
                                         : number;
    }
};

// A parse that stops: a syntax error, or nesting too deep to read.
struct SyntaxError {
    Pos pos;
    std::string pointer;
    std::string what;
};

// A problem found while parsing or checking. Its line, column and JSON pointer are worked out only
// when it is listed, since a file may hold many thousands of problems and only the first are shown.
struct Issue {
    std::uint32_t at = 0;       // the byte offset it is reported at
    const Node* node = nullptr; // the value it is about, whose pointer is worked out when listed
    std::string pointer;        // otherwise, the pointer itself
    std::string context;
    std::string what;
};

class Tree {
public:
    explicit Tree(std::string_view text) : source_(text) {}

    const Node& root() const { return nodes_.back(); }
    // The line and column of a byte offset, in time independent of the line's length: a minified
    // file is one line, and each of its problems must not count the characters from the line's
    // start. Only problems need positions, so the index is built on the first request.
    Pos position(std::uint32_t offset) const {
        if (lineStarts_.empty())
            index();
        const std::uint32_t at = std::min(offset, static_cast<std::uint32_t>(source_.size()));
        const auto line =
            std::upper_bound(lineStarts_.begin(), lineStarts_.end(), at) - lineStarts_.begin();
        const std::uint32_t start = lineStarts_[static_cast<std::size_t>(line - 1)];
        return {static_cast<std::uint32_t>(line),
                charactersBefore(at) - charactersBefore(start) + 1};
    }
    std::string_view text(const Node& n) const {
        return {pool_.data() + n.textOffset, n.textLength};
    }
    std::string_view key(const Node& n) const { return {pool_.data() + n.keyOffset, n.keyLength}; }
    std::span<const Node> children(const Node& n) const {
        return {nodes_.data() + n.first, n.count};
    }
    const Node* find(const Node& object, std::string_view name) const {
        for (const Node& member : children(object))
            if (key(member) == name)
                return &member;
        return nullptr;
    }
    // The JSON pointer of a node, from its parents.
    std::string pointer(const Node& n) const {
        std::vector<const Node*> chain;
        for (const Node* p = &n; p->parent != kNoParent; p = &nodes_[p->parent])
            chain.push_back(p);
        std::string out;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const Node& parent = nodes_[(*it)->parent];
            if (parent.type == JType::Array)
                appendPointerIndex(out, static_cast<std::size_t>(*it - &nodes_[parent.first]));
            else
                appendPointerKey(out, key(**it));
        }
        return out;
    }

private:
    friend class TreeBuilder;
    std::string_view source_;
    std::vector<Node> nodes_; // the root last
    std::string pool_;
    // How many characters (UTF-8 code points) the text holds before each block of this many bytes.
    static constexpr std::uint32_t kBlock = 64;

    void index() const {
        lineStarts_.push_back(0);
        characterIndex_.reserve(source_.size() / kBlock + 1);
        std::uint32_t characters = 0;
        for (std::size_t i = 0; i < source_.size(); ++i) {
            if (i % kBlock == 0)
                characterIndex_.push_back(characters);
            if (source_[i] == '\n')
                lineStarts_.push_back(static_cast<std::uint32_t>(i + 1));
            if (!isContinuationByte(source_[i]))
                ++characters;
        }
        // The end of the text is a place too (a syntax error there), so its block has an entry.
        if (source_.size() % kBlock == 0)
            characterIndex_.push_back(characters);
    }
    // The characters in the text before byte `at`, for `at` up to the text's size.
    std::uint32_t charactersBefore(std::uint32_t at) const {
        const std::uint32_t block = at / kBlock;
        std::uint32_t characters = characterIndex_[block];
        for (std::uint32_t i = block * kBlock; i < at; ++i)
            if (!isContinuationByte(source_[i]))
                ++characters;
        return characters;
    }

    mutable std::vector<std::uint32_t> lineStarts_;     // the byte offset of each line's start
    mutable std::vector<std::uint32_t> characterIndex_; // characters before each block
};

struct Parsed {
    explicit Parsed(std::string_view text) : tree(text) {}
    Tree tree;
    std::optional<SyntaxError> syntax;
    std::vector<Issue> duplicates;
};

// Parses `text`, which must outlive the result. A syntax error stops the parse and is kept in
// `syntax`; duplicate keys do not stop it.
Parsed parseJson(std::string_view text);

// The whole contents of a file, or why it cannot be read.
Result<std::string> readText(const std::filesystem::path& file);

} // namespace aula::scenefile
