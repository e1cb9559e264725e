#include "platform/scene/scene_file.h"

#include "platform/core/component.h"
#include "platform/core/json_fault.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>
#include <unordered_map>

namespace aula {
namespace {

// ---------------------------------------------------------------------------------------------
// Reading JSON with positions.
//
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

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

// Hands the text to nlohmann one character at a time and mirrors how far it has read, so that the
// SAX handler knows where each token ended. Keeping the per-character work to one store keeps
// reading as fast as with a plain pointer.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* at, const char** mirror) : at_(at), mirror_(mirror) {}
    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        *mirror_ = ++at_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    friend bool operator==(const CountingIterator& a, const CountingIterator& b) {
        return a.at_ == b.at_;
    }

private:
    const char* at_;
    const char** mirror_;
};

bool isNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Where the token that ends just before byte `end` began. The parser reports a value once its token
// is read, so the start is found by looking back: a string back to its opening quote (one not
// preceded by an odd number of backslashes), a number back over its characters (the lexer has read
// one character past it, unless the text ended), a literal by its length.
enum class Token { String, Number, Literal4, Literal5, Single };

std::uint32_t tokenStart(std::string_view text, std::size_t end, Token token) {
    std::size_t i = std::min(end, text.size());
    switch (token) {
    case Token::String:
        for (std::size_t q = i >= 2 ? i - 2 : 0; q > 0; --q) {
            if (text[q] != '"')
                continue;
            std::size_t slashes = 0;
            while (q > slashes && text[q - 1 - slashes] == '\\')
                ++slashes;
            if (slashes % 2 == 0)
                return static_cast<std::uint32_t>(q);
        }
        return 0;
    case Token::Number:
        if (i > 0 && !isNumberChar(text[i - 1]))
            --i;
        while (i > 0 && isNumberChar(text[i - 1]))
            --i;
        return static_cast<std::uint32_t>(i);
    case Token::Literal4:
        return static_cast<std::uint32_t>(i >= 4 ? i - 4 : 0);
    case Token::Literal5:
        return static_cast<std::uint32_t>(i >= 5 ? i - 5 : 0);
    case Token::Single:
        break;
    }
    return static_cast<std::uint32_t>(i > 0 ? i - 1 : 0);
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

// How deep arrays and objects may nest in any file read here: well above what the deepest scene
// allowed (objects 256 levels of children deep, two levels each) needs.
constexpr std::size_t kMaxNesting = 1024;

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
                appendPointerToken(out, std::to_string(*it - &nodes_[parent.first]));
            else
                appendPointerToken(out, key(**it));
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

// The SAX handler nlohmann's parser calls. Values finished but not yet placed wait in `pending_`;
// when their container ends they move, in order, to the tree's node list, and the container takes
// their place in `pending_`.
class TreeBuilder {
public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    TreeBuilder(const char* const* read, Parsed& out, std::string_view text)
        : read_(read), out_(out), tree_(out.tree), text_(text) {
        // A scene has about one value per dozen bytes; reserving avoids most regrowth.
        tree_.nodes_.reserve(text.size() / 12 + 1);
        tree_.pool_.reserve(text.size() / 2);
    }

    bool null() { return value(Node{}, start(Token::Literal4)); }
    bool boolean(bool b) {
        Node n;
        n.type = JType::Bool;
        n.boolean = b;
        return value(n, start(b ? Token::Literal4 : Token::Literal5));
    }
    bool number_integer(number_integer_t i) {
        Node n;
        n.type = JType::Int;
        n.integer = i;
        return value(n, start(Token::Number));
    }
    bool number_unsigned(number_unsigned_t u) {
        Node n;
        n.type = JType::Unsigned;
        n.unsignedInteger = u;
        return value(n, start(Token::Number));
    }
    bool number_float(number_float_t d, const string_t& written) {
        Node n;
        n.type = JType::Float;
        n.number = d;
        store(written, n.textOffset, n.textLength);
        return value(n, start(Token::Number));
    }
    bool string(string_t& s) {
        Node n;
        n.type = JType::String;
        store(s, n.textOffset, n.textLength);
        return value(n, start(Token::String));
    }
    bool binary(binary_t&) { return true; }
    bool start_object(std::size_t) { return open(JType::Object); }
    bool start_array(std::size_t) { return open(JType::Array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& name) {
        Frame& f = frames_.back();
        f.keyAt = start(Token::String);
        // nlohmann's own tree keeps the last of two equal keys without a word; a scene author would
        // never learn why the first value was ignored.
        if (seen(f, name)) {
            std::string pointer = framesPointer();
            appendPointerToken(pointer, name);
            out_.duplicates.push_back(
                {f.keyAt, nullptr, std::move(pointer), "", "duplicate key \"" + name + "\""});
        }
        store(name, f.keyOffset, f.keyLength);
        return true;
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) {
        // `position` counts from 1 and names the last character read, where the parser gave up.
        out_.syntax = SyntaxError{
            tree_.position(static_cast<std::uint32_t>(position == 0 ? 0 : position - 1)),
            framesPointer(), "invalid JSON: " + reason(e.what())};
        return false;
    }

    // Places the root once the parse has succeeded.
    void finish() {
        if (pending_.size() != 1)
            return;
        place(pending_[0]);
        pending_.clear();
    }

private:
    struct Frame {
        Node node;
        std::size_t start = 0; // the container's first child in pending_
        std::uint32_t keyOffset = 0;
        std::uint32_t keyLength = 0;
        std::uint32_t keyAt = 0;
        // A large object's keys by their hash, each naming its member in pending_.
        std::unique_ptr<std::unordered_multimap<std::size_t, std::size_t>> keys;
    };

    // Whether the open object `f` already has a member `name`, which is about to become its next
    // member. A small object is searched member by member; a large one keeps an index of its keys,
    // so that an object of many thousands of members is not read in quadratic time.
    bool seen(Frame& f, std::string_view name) {
        constexpr std::size_t kIndexedFrom = 16;
        if (!f.keys) {
            for (std::size_t i = f.start; i < pending_.size(); ++i)
                if (tree_.key(pending_[i]) == name)
                    return true;
            if (pending_.size() - f.start < kIndexedFrom)
                return false;
            f.keys = std::make_unique<std::unordered_multimap<std::size_t, std::size_t>>();
            for (std::size_t i = f.start; i < pending_.size(); ++i)
                f.keys->emplace(std::hash<std::string_view>{}(tree_.key(pending_[i])), i);
        } else {
            const std::size_t hash = std::hash<std::string_view>{}(name);
            for (auto [it, end] = f.keys->equal_range(hash); it != end; ++it)
                if (tree_.key(pending_[it->second]) == name)
                    return true;
        }
        // The member's value, once read, takes the next place in pending_.
        f.keys->emplace(std::hash<std::string_view>{}(name), pending_.size());
        return false;
    }

    // Where the token just read began, as a byte offset.
    std::uint32_t start(Token token) const {
        return tokenStart(text_, static_cast<std::size_t>(*read_ - text_.data()), token);
    }

    void store(std::string_view s, std::uint32_t& offset, std::uint32_t& length) {
        offset = static_cast<std::uint32_t>(tree_.pool_.size());
        length = static_cast<std::uint32_t>(s.size());
        tree_.pool_ += s;
    }
    // Gives a value its position, and its key when it is an object's member.
    void locate(Node& n, std::uint32_t at) {
        n.valueAt = at;
        n.keyAt = at;
        if (!frames_.empty() && frames_.back().node.type == JType::Object) {
            const Frame& f = frames_.back();
            n.keyAt = f.keyAt;
            n.keyOffset = f.keyOffset;
            n.keyLength = f.keyLength;
        }
    }
    bool value(Node n, std::uint32_t at) {
        locate(n, at);
        pending_.push_back(n);
        return true;
    }
    bool open(JType type) {
        Frame f;
        f.node.type = type;
        locate(f.node, start(Token::Single));
        // The parse itself keeps its nesting on the heap, but every pointer of a problem inside is
        // as long as the nesting is deep, and no file the app reads needs anything near this.
        if (frames_.size() >= kMaxNesting) {
            out_.syntax = SyntaxError{tree_.position(f.node.valueAt), framesPointer(),
                                      "arrays and objects nested more than " +
                                          std::to_string(kMaxNesting) + " levels deep"};
            return false;
        }
        f.start = pending_.size();
        frames_.push_back(std::move(f));
        return true;
    }
    bool close() {
        Frame f = std::move(frames_.back());
        frames_.pop_back();
        Node container = f.node;
        container.first = static_cast<std::uint32_t>(tree_.nodes_.size());
        container.count = static_cast<std::uint32_t>(pending_.size() - f.start);
        for (std::size_t i = f.start; i < pending_.size(); ++i)
            place(pending_[i]);
        pending_.resize(f.start);
        pending_.push_back(container);
        return true;
    }
    // Moves a finished value to its final index, which its own children then name as their parent.
    void place(const Node& n) {
        const auto index = static_cast<std::uint32_t>(tree_.nodes_.size());
        for (std::uint32_t c = n.first; c < n.first + n.count; ++c)
            tree_.nodes_[c].parent = index;
        tree_.nodes_.push_back(n);
    }
    // The pointer of the innermost open container.
    std::string framesPointer() const {
        std::string out;
        for (std::size_t k = 1; k < frames_.size(); ++k) {
            const Frame& outer = frames_[k - 1];
            if (outer.node.type == JType::Array)
                appendPointerToken(out, std::to_string(frames_[k].start - outer.start));
            else
                appendPointerToken(out, tree_.pool_.substr(outer.keyOffset, outer.keyLength));
        }
        return out;
    }
    // nlohmann's messages start with "[json.exception.parse_error.101] parse error at line 1,
    // column 2: "; the place is given separately, so only the reason is kept.
    static std::string reason(const std::string& message) {
        std::string out = message;
        if (std::size_t bracket = out.find("] ");
            out.rfind("[json.exception", 0) == 0 && bracket != std::string::npos)
            out.erase(0, bracket + 2);
        if (out.rfind("parse error", 0) == 0)
            if (std::size_t colon = out.find(": "); colon != std::string::npos)
                out.erase(0, colon + 2);
        return out;
    }

    const char* const* read_;
    Parsed& out_;
    Tree& tree_;
    std::string_view text_;
    std::vector<Frame> frames_;
    std::vector<Node> pending_;
};

Parsed parseJson(std::string_view text) {
    Parsed out(text);
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const char* read = begin;
    TreeBuilder builder(&read, out, text);
    if (nlohmann::json::sax_parse(CountingIterator(begin, &read), CountingIterator(end, &read),
                                  &builder))
        builder.finish();
    else if (!out.syntax)
        out.syntax = SyntaxError{{}, "", "invalid JSON: the text could not be parsed"};
    return out;
}

// ---------------------------------------------------------------------------------------------
// Collecting problems.

// Which object, component and field a problem belongs to, as far as known. The views point into
// the tree's string pool, which outlives every check.
struct Context {
    std::string_view object;
    std::string_view component;
    std::string_view field;

    std::string str() const {
        std::string out;
        auto part = [&out](std::string_view label, std::string_view name, bool quote) {
            if (name.empty())
                return;
            if (!out.empty())
                out += ", ";
            out += label;
            out += quote ? "\"" + std::string(name) + "\"" : std::string(name);
        };
        part("object ", object, true);
        part("component ", component, false);
        part("field ", field, false);
        return out;
    }
};

enum class Spot { Value, Key };

// How many problems of one file are listed before the rest are only counted.
constexpr std::size_t kMaxListedProblems = 100;

class Reporter {
public:
    Reporter(std::string file, const Tree& tree) : file_(std::move(file)), tree_(tree) {}

    void add(const Node& at, Spot spot, const Context& context, std::string what) {
        issues_.push_back(
            {spot == Spot::Key ? at.keyAt : at.valueAt, &at, "", context.str(), std::move(what)});
    }
    void add(Issue issue) { issues_.push_back(std::move(issue)); }
    bool empty() const { return issues_.empty(); }
    // A fault that does not refuse the file, such as an asset that cannot be used: listed apart.
    void aside(const Node& at, const Context& context, std::string what) {
        asides_.push_back({at.valueAt, &at, "", context.str(), std::move(what)});
    }

    // The first problems in file order, then, when there are more, one problem that counts the
    // rest: a file broken throughout would otherwise bury the first problems, which are the ones
    // worth fixing first, under thousands of lines.
    Problems finish() { return listed(issues_); }
    Problems finishAsides() { return listed(asides_); }

    static std::string where(const std::string& file, Pos pos, const std::string& pointer,
                             const std::string& context) {
        std::string out = file;
        if (pos.known())
            out += ":" + std::to_string(pos.line) + ":" + std::to_string(pos.column);
        if (!pointer.empty())
            out += ": " + pointer;
        if (!context.empty())
            out += " (" + context + ")";
        return out;
    }

private:
    Problems listed(std::vector<Issue>& issues) const {
        std::stable_sort(issues.begin(), issues.end(),
                         [](const Issue& a, const Issue& b) { return a.at < b.at; });
        const std::size_t shown = std::min(issues.size(), kMaxListedProblems);
        Problems out;
        out.reserve(shown + 1);
        for (std::size_t i = 0; i < shown; ++i) {
            const Issue& issue = issues[i];
            out.push_back(
                {where(file_, tree_.position(issue.at),
                       issue.node ? tree_.pointer(*issue.node) : issue.pointer, issue.context),
                 issue.what});
        }
        if (const std::size_t more = issues.size() - shown; more > 0)
            out.push_back({file_, "and " + std::to_string(more) +
                                      (more == 1 ? " more problem" : " more problems")});
        return out;
    }

    std::string file_;
    const Tree& tree_;
    std::vector<Issue> issues_;
    std::vector<Issue> asides_;
};

std::string inQuotes(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

// A text as a message shows it: quoted, with quotes, backslashes and line breaks escaped, and cut
// after 40 characters.
std::string shownText(std::string_view s) {
    std::string out = "\"";
    std::size_t characters = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (!isContinuationByte(c) && ++characters > 40) {
            out += "...";
            break;
        }
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out + "\"";
}

// How a found value reads in a message: `the number 3`, `the text "abc"`, `an array of 2 elements`.
std::string describe(const Tree& tree, const Node& n) {
    switch (n.type) {
    case JType::Null:
        return "null";
    case JType::Bool:
        return n.boolean ? "true" : "false";
    case JType::Int:
        return "the number " + std::to_string(n.integer);
    case JType::Unsigned:
        return "the number " + std::to_string(n.unsignedInteger);
    case JType::Float:
        return "the number " + std::string(tree.text(n));
    case JType::String:
        return n.textLength == 0 ? "an empty text" : "the text " + shownText(tree.text(n));
    case JType::Array:
        if (n.count == 0)
            return "an empty array";
        return "an array of " + std::to_string(n.count) + (n.count == 1 ? " element" : " elements");
    case JType::Object:
        return n.count == 0 ? "an empty object" : "an object";
    }
    return "a value";
}

template <class Names> std::string joinNames(const Names& names) {
    std::string out;
    for (const auto& n : names) {
        if (!out.empty())
            out += ", ";
        out += n;
    }
    return out;
}

std::string unknownKey(std::string_view key, std::string_view of,
                       const std::vector<std::string_view>& keys) {
    std::string out = "unknown key " + inQuotes(key) + " of " + std::string(of);
    out += keys.size() == 1 ? "; its only key is " : "; its keys are ";
    return out + joinNames(keys);
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "unknown component type "X"", with up to three registered names that look alike (a typo, or the
// wrong case), so that the author need not look the list up.
std::string unknownType(std::string_view name, const TypeRegistry& types) {
    const std::string wanted = lower(name);
    const std::size_t limit = std::max<std::size_t>(2, wanted.size() / 3);
    std::vector<std::pair<std::size_t, std::string_view>> close;
    for (const TypeInfo* t : types.types()) {
        const std::size_t d = editDistance(wanted, lower(t->name));
        if (d <= limit)
            close.emplace_back(d, t->name);
    }
    std::stable_sort(close.begin(), close.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (close.size() > 3)
        close.resize(3);
    std::string out = "unknown component type " + inQuotes(name);
    for (std::size_t i = 0; i < close.size(); ++i)
        out += (i == 0                  ? "; did you mean "
                : i + 1 == close.size() ? " or "
                                        : ", ") +
               std::string(close[i].second);
    return close.empty() ? out : out + "?";
}

std::optional<std::string> assetPathProblem(std::string_view path) {
    if (path.empty())
        return "expected an asset path, found an empty text (write null for no asset)";
    if (path.find('\\') != std::string_view::npos)
        return "asset paths use forward slashes, found " + inQuotes(path);
    if (path.front() == '/' || (path.size() >= 2 && path[1] == ':'))
        return "expected a path relative to the asset folder, found the absolute path " +
               inQuotes(path);
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos)
            slash = path.size();
        if (path.substr(start, slash - start) == "..")
            return "asset paths may not leave the asset folder, found \"..\" in " + inQuotes(path);
        start = slash + 1;
    }
    return std::nullopt;
}

// How a message names what an operation takes after "takes": "a text", "true or false".
std::string_view argExpected(ArgKind kind) {
    switch (kind) {
    case ArgKind::Text:
        return "a text";
    case ArgKind::Bool:
        return "true or false";
    case ArgKind::Int:
        return "an integer";
    case ArgKind::Float:
        return "a number";
    case ArgKind::None:
        break;
    }
    return "no argument";
}

// "a text", "an int": how a message names an argument kind before the word "argument".
std::string argNoun(ArgKind kind) {
    return (kind == ArgKind::Int ? "an " : "a ") + std::string(argKindName(kind));
}

bool fitsInt32(const Node& n) {
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    if (n.type == JType::Unsigned)
        return n.unsignedInteger <= static_cast<std::uint64_t>(hi);
    return n.type == JType::Int && n.integer >= lo && n.integer <= hi;
}

std::int32_t asInt32(const Node& n) {
    return static_cast<std::int32_t>(
        n.type == JType::Unsigned ? static_cast<std::int64_t>(n.unsignedInteger) : n.integer);
}

bool fitsFloat(const Node& n) {
    return std::fabs(n.asDouble()) <= static_cast<double>(FLT_MAX);
}

// How many levels of children an object may have below it, counting from a root (or a template's
// object) at level 0.
constexpr std::size_t kMaxChildLevels = 256;

// Walks a scene or template document, turning it into a description and reporting every problem.
class Checker {
public:
    Checker(const TypeRegistry& types, const AssetKinds& kinds, const std::filesystem::path& root,
            const Tree& tree, Reporter& report)
        : types_(types), kinds_(kinds), root_(root), tree_(tree), report_(report) {}

    void document(FileKind kind, SceneDescription& out) {
        out_ = &out;
        const Node& doc = tree_.root();
        const bool scene = kind == FileKind::Scene;
        const std::string_view key = scene ? "objects" : "object";
        if (doc.type != JType::Object) {
            problem(
                doc, {},
                expected(scene ? "a scene {\"objects\": [...]}" : "a template {\"object\": {...}}",
                         doc));
            return;
        }
        for (const Node& member : tree_.children(doc))
            if (tree_.key(member) != key)
                report_.add(member, Spot::Key, {},
                            unknownKey(tree_.key(member),
                                       scene ? "a scene file" : "a template file", {key}));
        const Node* top = tree_.find(doc, key);
        if (!top) {
            problem(doc, {}, "missing key " + inQuotes(key));
        } else if (scene) {
            if (top->type != JType::Array) {
                problem(*top, {}, expected("an array of objects", *top));
            } else {
                out.roots.reserve(top->count);
                for (const Node& o : tree_.children(*top)) {
                    ObjectDesc desc;
                    if (object(o, desc, 0))
                        out.roots.push_back(std::move(desc));
                }
            }
        } else {
            ObjectDesc desc;
            if (object(*top, desc, 0))
                out.roots.push_back(std::move(desc));
        }
        out.objectCount = count_;
        resolve();
        for (const auto& [key, check] : assetChecks_)
            if (check.fault)
                report_.aside(*check.first, check.firstContext,
                              *check.fault + "; the scene goes on without it" +
                                  (check.uses > 1
                                       ? " (" + std::to_string(check.uses) + " fields name it)"
                                       : std::string()));
    }

private:
    struct Known {
        const Node* object = nullptr;
        std::size_t firstType = 0; // in carried_
        std::size_t typeCount = 0;
    };
    // A reference to an object id, checked once every id of the file is known.
    struct RefCheck {
        enum class Need { Object, Derived, Exact } need = Need::Object;
        std::string_view id;
        std::type_index target = typeid(void);
        const TypeInfo* type = nullptr;
        const Node* at = nullptr;
        Context context;
    };

    std::string expected(std::string_view what, const Node& found) const {
        return "expected " + std::string(what) + ", found " + describe(tree_, found);
    }
    void problem(const Node& at, const Context& ctx, std::string what) {
        report_.add(at, Spot::Value, ctx, std::move(what));
    }

    // ---- objects

    // `level` is how many levels of children the object is below its root. The walk recurses once
    // a level, and so does making the scene from the description, so the depth is bounded here:
    // a background load reads on a worker thread, whose stack is small on a phone.
    bool object(const Node& j, ObjectDesc& out, std::size_t level) {
        if (j.type != JType::Object) {
            problem(j, {}, expected("an object {\"id\": ...}", j));
            return false;
        }
        ++count_;
        Context ctx;
        Known* known = nullptr;
        if (const Node* id = tree_.find(j, "id"); !id) {
            problem(j, {}, "missing key \"id\"");
        } else if (id->type != JType::String || id->textLength == 0) {
            problem(*id, {}, expected("a non-empty text", *id));
        } else {
            ctx.object = tree_.text(*id);
            out.id = ctx.object;
            auto [entry, added] = ids_.try_emplace(ctx.object, Known{&j, 0, 0});
            if (added)
                known = &entry->second;
            else
                problem(*id, {},
                        "duplicate id " + inQuotes(ctx.object) + " (first at " +
                            tree_.pointer(*entry->second.object) + ")");
        }
        bool named = false;
        for (const Node& value : tree_.children(j)) {
            const std::string_view key = tree_.key(value);
            if (key == "id") {
                continue;
            } else if (key == "name") {
                if (value.type == JType::String) {
                    out.name = tree_.text(value);
                    named = true;
                } else {
                    problem(value, ctx, expected("a text", value));
                }
            } else if (key == "active") {
                if (value.type == JType::Bool)
                    out.active = value.boolean;
                else
                    problem(value, ctx, expected("true or false", value));
            } else if (key == "position") {
                if (auto f = floats(value, ctx, 3, 3, "an array of 3 numbers [x, y, z]"))
                    out.position = Vec3((*f)[0], (*f)[1], (*f)[2]);
            } else if (key == "rotation") {
                if (auto f = floats(value, ctx, 3, 3, "an array of 3 angles in degrees [x, y, z]"))
                    out.rotation = Quat(glm::radians(Vec3((*f)[0], (*f)[1], (*f)[2])));
            } else if (key == "scale") {
                if (auto f = floats(value, ctx, 3, 3, "an array of 3 numbers [x, y, z]"))
                    out.scale = Vec3((*f)[0], (*f)[1], (*f)[2]);
            } else if (key == "components") {
                if (value.type != JType::Array) {
                    problem(value, ctx, expected("an array of components", value));
                    continue;
                }
                out.components.reserve(value.count);
                for (const Node& c : tree_.children(value))
                    if (auto desc = component(c, ctx))
                        out.components.push_back(std::move(*desc));
            } else if (key == "children") {
                if (value.type != JType::Array) {
                    problem(value, ctx, expected("an array of objects", value));
                    continue;
                }
                if (level >= kMaxChildLevels && value.count > 0) {
                    problem(value, ctx,
                            "children nest more than " + std::to_string(kMaxChildLevels) +
                                " levels deep; these, at level " + std::to_string(level + 1) +
                                ", are not read");
                    continue;
                }
                out.children.reserve(value.count);
                for (const Node& c : tree_.children(value)) {
                    ObjectDesc child;
                    if (object(c, child, level + 1))
                        out.children.push_back(std::move(child));
                }
            } else {
                report_.add(value, Spot::Key, ctx,
                            unknownKey(key, "an object",
                                       {"id", "name", "active", "position", "rotation", "scale",
                                        "components", "children"}));
            }
        }
        if (!named)
            out.name = out.id;
        // The children are finished, so this object's component types are consecutive.
        if (known) {
            known->firstType = carried_.size();
            known->typeCount = out.components.size();
            for (const ComponentDesc& c : out.components)
                carried_.push_back(c.type);
        }
        return true;
    }

    // Reads an array of `min` to `max` numbers (at most 4); the elements not given are 1, which is
    // what a colour's alpha needs.
    std::optional<std::array<float, 4>> floats(const Node& j, const Context& ctx, std::uint32_t min,
                                               std::uint32_t max, std::string_view what) {
        if (j.type != JType::Array || j.count < min || j.count > max) {
            problem(j, ctx, expected(what, j));
            return std::nullopt;
        }
        std::array<float, 4> out{1.0f, 1.0f, 1.0f, 1.0f};
        bool ok = true;
        std::size_t i = 0;
        for (const Node& e : tree_.children(j))
            ok = number(e, ctx, out[i++]) && ok;
        if (!ok)
            return std::nullopt;
        return out;
    }

    bool number(const Node& j, const Context& ctx, float& out) {
        if (!j.isNumber()) {
            problem(j, ctx, expected("a number", j));
            return false;
        }
        if (!fitsFloat(j)) {
            problem(j, ctx, expected("a number within the range of a 32-bit float", j));
            return false;
        }
        out = static_cast<float>(j.asDouble());
        return true;
    }

    bool integer(const Node& j, const Context& ctx, std::int32_t& out) {
        if (!j.isInteger()) {
            problem(j, ctx, expected("an integer", j));
            return false;
        }
        if (!fitsInt32(j)) {
            problem(j, ctx, expected("an integer from -2147483648 to 2147483647", j));
            return false;
        }
        out = asInt32(j);
        return true;
    }

    // ---- components

    std::optional<ComponentDesc> component(const Node& j, Context ctx) {
        if (j.type != JType::Object) {
            problem(j, ctx, expected("a component {\"type\": ..., \"fields\": {...}}", j));
            return std::nullopt;
        }
        const TypeInfo* type = nullptr;
        if (const Node* t = tree_.find(j, "type"); !t) {
            problem(j, ctx, "missing key \"type\"");
        } else if (t->type != JType::String) {
            problem(*t, ctx, expected("a component type name (a text)", *t));
        } else {
            ctx.component = tree_.text(*t);
            type = types_.find(ctx.component);
            if (!type)
                problem(*t, ctx, unknownType(ctx.component, types_));
        }
        for (const Node& member : tree_.children(j))
            if (tree_.key(member) != "type" && tree_.key(member) != "fields")
                report_.add(member, Spot::Key, ctx,
                            unknownKey(tree_.key(member), "a component", {"type", "fields"}));
        ComponentDesc out;
        out.type = type;
        const Node* fields = tree_.find(j, "fields");
        if (!fields)
            return type ? std::optional<ComponentDesc>(std::move(out)) : std::nullopt;
        if (fields->type != JType::Object) {
            problem(*fields, ctx, expected("an object of fields {\"name\": value}", *fields));
            return std::nullopt;
        }
        // Without a type there is nothing to check the fields against; the type's problem is
        // enough.
        if (!type)
            return std::nullopt;
        out.fields.reserve(fields->count);
        for (const Node& value : tree_.children(*fields)) {
            Context fctx = ctx;
            fctx.field = tree_.key(value);
            const FieldInfo* field = type->findField(fctx.field);
            if (!field) {
                report_.add(value, Spot::Key, fctx, unknownField(fctx.field, *type));
            } else if (field->access == Access::Private) {
                report_.add(value, Spot::Key, fctx,
                            "field " + inQuotes(fctx.field) + " of " + type->name +
                                " is private; a scene file cannot set it");
            } else {
                FieldValueDesc v;
                v.field = field;
                if (fieldValue(value, *field, fctx, v.values))
                    out.fields.push_back(std::move(v));
            }
        }
        return out;
    }

    static std::string unknownField(std::string_view name, const TypeInfo& type) {
        std::vector<std::string_view> names;
        for (const FieldInfo& f : type.fields)
            if (f.access == Access::Public)
                names.push_back(f.name);
        std::string out = "unknown field " + inQuotes(name) + " of " + type.name;
        return out +
               (names.empty() ? "; it has no fields" : "; its fields are " + joinNames(names));
    }

    bool fieldValue(const Node& j, const FieldInfo& field, const Context& ctx,
                    std::vector<FieldScalar>& out) {
        if (!field.isArray) {
            auto v = scalar(j, field.element, ctx);
            if (v)
                out.push_back(std::move(*v));
            return v.has_value();
        }
        if (j.type != JType::Array) {
            problem(j, ctx,
                    expected("an array of " + std::string(fieldKindName(field.element.kind)) +
                                 " values",
                             j));
            return false;
        }
        bool ok = true;
        out.reserve(j.count);
        for (const Node& e : tree_.children(j)) {
            auto v = scalar(e, field.element, ctx);
            if (v)
                out.push_back(std::move(*v));
            ok = ok && v.has_value();
        }
        return ok;
    }

    std::optional<FieldScalar> scalar(const Node& j, const ValueOps& ops, const Context& ctx) {
        switch (ops.kind) {
        case FieldKind::Text:
            if (j.type == JType::String)
                return std::string(tree_.text(j));
            problem(j, ctx, expected("a text", j));
            return std::nullopt;
        case FieldKind::Bool:
            if (j.type == JType::Bool)
                return j.boolean;
            problem(j, ctx, expected("true or false", j));
            return std::nullopt;
        case FieldKind::Int: {
            std::int32_t i = 0;
            if (integer(j, ctx, i))
                return i;
            return std::nullopt;
        }
        case FieldKind::Float: {
            float f = 0.0f;
            if (number(j, ctx, f))
                return f;
            return std::nullopt;
        }
        case FieldKind::Color: {
            if (auto f = floats(j, ctx, 3, 4, "an array of 3 or 4 numbers [r, g, b, a]"))
                return Color{(*f)[0], (*f)[1], (*f)[2], (*f)[3]};
            return std::nullopt;
        }
        case FieldKind::Vec2: {
            if (auto f = floats(j, ctx, 2, 2, "an array of 2 numbers"))
                return Vec2((*f)[0], (*f)[1]);
            return std::nullopt;
        }
        case FieldKind::Vec3: {
            if (auto f = floats(j, ctx, 3, 3, "an array of 3 numbers"))
                return Vec3((*f)[0], (*f)[1], (*f)[2]);
            return std::nullopt;
        }
        case FieldKind::Vec4: {
            if (auto f = floats(j, ctx, 4, 4, "an array of 4 numbers"))
                return Vec4((*f)[0], (*f)[1], (*f)[2], (*f)[3]);
            return std::nullopt;
        }
        case FieldKind::ObjectRef:
        case FieldKind::ComponentRef:
            return objectRef(j, ops, ctx);
        case FieldKind::AssetRef:
            return assetRef(j, ops, ctx);
        case FieldKind::Event:
            return event(j, ops, ctx);
        case FieldKind::Array:
            break;
        }
        // TypeBuilder makes the element of a vector field a scalar, so this is never reached.
        problem(j, ctx, "this field's kind cannot be read from a scene file");
        return std::nullopt;
    }

    std::optional<FieldScalar> objectRef(const Node& j, const ValueOps& ops, const Context& ctx) {
        if (j.type == JType::Null)
            return RefName{};
        if (j.type != JType::String || j.textLength == 0) {
            problem(j, ctx, expected("an object id (a text) or null", j));
            return std::nullopt;
        }
        RefCheck check;
        check.id = tree_.text(j);
        if (ops.kind == FieldKind::ComponentRef) {
            check.need = RefCheck::Need::Derived;
            check.target = ops.target;
        }
        check.at = &j;
        check.context = ctx;
        refs_.push_back(check);
        return RefName{std::string(check.id)};
    }

    std::optional<FieldScalar> assetRef(const Node& j, const ValueOps& ops, const Context& ctx) {
        if (j.type == JType::Null)
            return RefName{};
        if (j.type != JType::String) {
            problem(j, ctx, expected("an asset path (a text) or null", j));
            return std::nullopt;
        }
        const std::string_view file = tree_.text(j);
        if (auto why = assetPathProblem(file)) {
            problem(j, ctx, *why);
            return std::nullopt;
        }
        const AssetKind* kind = kinds_.find(ops.target);
        if (!kind) {
            problem(j, ctx,
                    "no asset kind loads " + types_.targetName(ops.target) +
                        ", so this field cannot name a file");
            return std::nullopt;
        }
        // A picture named by a hundred buttons is looked at once.
        auto [it, added] = assetChecks_.try_emplace({file, kind});
        AssetCheck& check = it->second;
        if (added) {
            std::error_code ec;
            const std::filesystem::path full = root_ / file;
            if (!std::filesystem::is_regular_file(full, ec))
                check.fault = "asset " + inQuotes(file) + " not found in the asset folder";
            else if (auto why = kind->check(full))
                check.fault =
                    "asset " + inQuotes(file) + " is not a usable " + kind->name + ": " + *why;
            else if (std::find(out_->assets.begin(), out_->assets.end(), file) ==
                     out_->assets.end()) {
                out_->assets.emplace_back(file);
                out_->assetTypes.emplace_back(ops.target);
            }
            check.first = &j;
            check.firstContext = ctx;
        }
        // A file that cannot be used costs only itself: the field is left unset, as if the file
        // named none, and the scene is made without it.
        ++check.uses;
        if (check.fault)
            return RefName{};
        return RefName{std::string(file)};
    }

    std::optional<FieldScalar> event(const Node& j, const ValueOps& ops, const Context& ctx) {
        if (j.type != JType::Array) {
            problem(j, ctx, expected("an array of bindings", j));
            return std::nullopt;
        }
        std::vector<BindingDesc> out;
        out.reserve(j.count);
        bool ok = true;
        for (const Node& b : tree_.children(j)) {
            auto desc = binding(b, ops.eventPasses, ctx);
            if (desc)
                out.push_back(std::move(*desc));
            ok = ok && desc.has_value();
        }
        if (!ok)
            return std::nullopt;
        return out;
    }

    std::optional<BindingDesc> binding(const Node& j, ArgKind passes, const Context& ctx) {
        if (j.type != JType::Object) {
            problem(
                j, ctx,
                expected("a binding {\"object\": ..., \"component\": ..., \"operation\": ...}", j));
            return std::nullopt;
        }
        bool ok = true;
        for (const Node& member : tree_.children(j)) {
            const std::string_view key = tree_.key(member);
            if (key != "object" && key != "component" && key != "operation" && key != "argument") {
                report_.add(
                    member, Spot::Key, ctx,
                    unknownKey(key, "a binding", {"object", "component", "operation", "argument"}));
                ok = false;
            }
        }
        // A required member holding a non-empty text.
        auto text = [&](std::string_view key, std::string_view what) -> const Node* {
            const Node* n = tree_.find(j, key);
            if (!n) {
                problem(j, ctx, "missing key " + inQuotes(key));
                return nullptr;
            }
            if (n->type != JType::String || n->textLength == 0) {
                problem(*n, ctx, expected(what, *n));
                return nullptr;
            }
            return n;
        };
        BindingDesc out;
        const Node* object = text("object", "an object id (a text)");
        const Node* typeName = text("component", "a component type name (a text)");
        const Node* operation = text("operation", "an operation name (a text)");
        if (typeName) {
            out.type = types_.find(tree_.text(*typeName));
            if (!out.type)
                problem(*typeName, ctx, unknownType(tree_.text(*typeName), types_));
        }
        if (out.type && operation) {
            out.operation = out.type->findOperation(tree_.text(*operation));
            if (!out.operation)
                problem(*operation, ctx, unknownOperation(tree_.text(*operation), *out.type));
        }
        if (object) {
            out.objectId = tree_.text(*object);
            if (out.type) {
                RefCheck check;
                check.need = RefCheck::Need::Exact;
                check.id = tree_.text(*object);
                check.type = out.type;
                check.at = object;
                check.context = ctx;
                refs_.push_back(check);
            }
        }
        if (!out.operation)
            return std::nullopt;
        const OperationInfo& op = *out.operation;
        const std::string opName = "operation " + op.name + " of " + out.type->name;
        if (const Node* arg = tree_.find(j, "argument")) {
            if (auto v = argument(*arg, op.argument)) {
                out.argument = std::move(*v);
            } else {
                problem(*arg, ctx,
                        op.argument == ArgKind::None
                            ? opName + " takes no argument, found " + describe(tree_, *arg)
                            : opName + " takes " + std::string(argExpected(op.argument)) +
                                  ", found " + describe(tree_, *arg));
                ok = false;
            }
        } else if (op.argument != ArgKind::None && op.argument != passes) {
            problem(j, ctx,
                    opName + " needs " + argNoun(op.argument) + " argument" +
                        (passes == ArgKind::None ? "; this event passes no value of its own"
                                                 : "; this event passes " + argNoun(passes)));
            ok = false;
        }
        if (!ok || !object)
            return std::nullopt;
        return out;
    }

    // The argument as the operation takes it, or nothing when its JSON kind does not match.
    std::optional<Value> argument(const Node& j, ArgKind kind) const {
        switch (kind) {
        case ArgKind::Text:
            if (j.type == JType::String)
                return Value(std::string(tree_.text(j)));
            break;
        case ArgKind::Bool:
            if (j.type == JType::Bool)
                return Value(j.boolean);
            break;
        case ArgKind::Int:
            if (fitsInt32(j))
                return Value(asInt32(j));
            break;
        case ArgKind::Float:
            if (j.isNumber() && fitsFloat(j))
                return Value(static_cast<float>(j.asDouble()));
            break;
        case ArgKind::None:
            break;
        }
        return std::nullopt;
    }

    static std::string unknownOperation(std::string_view name, const TypeInfo& type) {
        std::vector<std::string_view> names;
        for (const OperationInfo& o : type.operations)
            names.push_back(o.name);
        std::string out = "unknown operation " + inQuotes(name) + " of " + type.name;
        return out + (names.empty() ? "; it has no operations"
                                    : "; its operations are " + joinNames(names));
    }

    // ---- references, once every id is known

    void resolve() {
        const std::type_index anyComponent = typeid(Component);
        for (const RefCheck& r : refs_) {
            auto it = ids_.find(r.id);
            if (it == ids_.end()) {
                problem(*r.at, r.context, "object " + inQuotes(r.id) + " is not in this file");
                continue;
            }
            const auto has = std::span<const TypeInfo* const>(carried_).subspan(
                it->second.firstType, it->second.typeCount);
            std::string wanted;
            switch (r.need) {
            case RefCheck::Need::Object:
                continue;
            case RefCheck::Need::Derived:
                // Without an instance a description cannot tell whether a registered type derives
                // from another, so a component reference matches its exact type, or any component
                // when it names the Component base.
                if (r.target == anyComponent) {
                    if (has.empty())
                        problem(*r.at, r.context,
                                "object " + inQuotes(r.id) + " has no components");
                    continue;
                }
                if (std::any_of(has.begin(), has.end(),
                                [&](const TypeInfo* t) { return t->cppType == r.target; }))
                    continue;
                wanted = types_.targetName(r.target);
                break;
            case RefCheck::Need::Exact:
                if (std::find(has.begin(), has.end(), r.type) != has.end())
                    continue;
                wanted = r.type->name;
                break;
            }
            std::vector<std::string_view> names;
            for (const TypeInfo* t : has)
                names.push_back(t->name);
            problem(*r.at, r.context,
                    "object " + inQuotes(r.id) + " carries no " + wanted + " component" +
                        (names.empty() ? " (it has none)" : " (it has " + joinNames(names) + ")"));
        }
    }

    const TypeRegistry& types_;
    const AssetKinds& kinds_;
    const std::filesystem::path& root_;
    const Tree& tree_;
    Reporter& report_;
    SceneDescription* out_ = nullptr;
    std::unordered_map<std::string_view, Known> ids_;
    std::vector<const TypeInfo*> carried_; // every object's component types, object after object
    std::vector<RefCheck> refs_;
    struct AssetCheck {
        std::optional<std::string> fault;
        const Node* first = nullptr; // the first field that names the asset
        Context firstContext;
        std::size_t uses = 0;
    };
    std::map<std::pair<std::string_view, const AssetKind*>, AssetCheck> assetChecks_;
    std::size_t count_ = 0;
};

Result<std::string> readText(const std::filesystem::path& file) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (status.type() == std::filesystem::file_type::directory)
        return Result<std::string>::failure(file.string(), "a folder, not a file");
    if (!std::filesystem::is_regular_file(status))
        return Result<std::string>::failure(file.string(), "the file does not exist");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Result<std::string>::failure(file.string(), "the file cannot be opened");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return Result<std::string>::failure(file.string(), "the file cannot be read");
    return text.str();
}

// The one problem a syntax error makes, when the parse met one.
std::optional<Problems> syntaxProblems(const std::string& file, Parsed& parsed) {
    if (!parsed.syntax)
        return std::nullopt;
    const SyntaxError& e = *parsed.syntax;
    return Problems{{Reporter::where(file, e.pos, e.pointer, ""), e.what}};
}

} // namespace

Result<SceneDescription> SceneReader::parse(const std::string& file, std::string_view text,
                                            FileKind kind) const {
    Parsed parsed = parseJson(text);
    if (auto problems = syntaxProblems(file, parsed))
        return *problems;
    Reporter report(file, parsed.tree);
    for (Issue& d : parsed.duplicates)
        report.add(std::move(d));
    SceneDescription out;
    out.name = std::filesystem::path(file).stem().string();
    out.file = file;
    Checker checker(types_, kinds_, assetRoot_, parsed.tree, report);
    checker.document(kind, out);
    if (!report.empty())
        return report.finish();
    out.unusableAssets = report.finishAsides();
    return out;
}

Result<SceneDescription> SceneReader::read(const std::filesystem::path& file, FileKind kind) const {
    Result<std::string> text = readText(file);
    if (!text)
        return text.problems();
    return parse(file.string(), text.value(), kind);
}

std::filesystem::path BuildList::sceneFile(const std::filesystem::path& assetRoot,
                                           std::string_view scene) const {
    return assetRoot / "scenes" / (std::string(scene) + ".json");
}

bool BuildList::contains(std::string_view scene) const {
    return std::find(scenes.begin(), scenes.end(), scene) != scenes.end();
}

Result<BuildList> readBuildList(const std::filesystem::path& assetRoot) {
    const std::filesystem::path file = assetRoot / "build.json";
    Result<std::string> text = readText(file);
    if (!text)
        return text.problems();
    Parsed parsed = parseJson(text.value());
    if (auto problems = syntaxProblems(file.string(), parsed))
        return *problems;
    const Tree& tree = parsed.tree;
    Reporter report(file.string(), tree);
    for (Issue& d : parsed.duplicates)
        report.add(std::move(d));

    BuildList out;
    const Node& doc = tree.root();
    auto expected = [&tree](std::string_view what, const Node& found) {
        return "expected " + std::string(what) + ", found " + describe(tree, found);
    };
    if (doc.type != JType::Object) {
        report.add(doc, Spot::Value, {}, expected("a build list {\"scenes\": [...]}", doc));
        return report.finish();
    }
    for (const Node& member : tree.children(doc))
        if (tree.key(member) != "scenes")
            report.add(member, Spot::Key, {},
                       unknownKey(tree.key(member), "the build list", {"scenes"}));
    const Node* scenes = tree.find(doc, "scenes");
    if (!scenes) {
        report.add(doc, Spot::Value, {}, "missing key \"scenes\"");
    } else if (scenes->type != JType::Array || scenes->count == 0) {
        report.add(*scenes, Spot::Value, {}, expected("a non-empty array of scene names", *scenes));
    } else {
        std::map<std::string_view, const Node*> seen;
        for (const Node& name : tree.children(*scenes)) {
            if (name.type != JType::String || name.textLength == 0) {
                report.add(name, Spot::Value, {},
                           expected("a scene name (a non-empty text)", name));
                continue;
            }
            const std::string_view scene = tree.text(name);
            if (scene.find_first_of("/\\") != std::string_view::npos || scene == "." ||
                scene == "..") {
                report.add(name, Spot::Value, {},
                           "a scene name is a file name without \".json\", found " +
                               inQuotes(scene));
                continue;
            }
            if (auto [first, added] = seen.try_emplace(scene, &name); !added) {
                report.add(name, Spot::Value, {},
                           "duplicate scene " + inQuotes(scene) + " (first at " +
                               tree.pointer(*first->second) + ")");
                continue;
            }
            std::error_code ec;
            if (!std::filesystem::is_regular_file(out.sceneFile(assetRoot, scene), ec)) {
                report.add(name, Spot::Value, {},
                           "unknown scene in the build list: " + inQuotes(scene) +
                               " has no file scenes/" + std::string(scene) + ".json");
                continue;
            }
            out.scenes.emplace_back(scene);
        }
    }
    if (!report.empty())
        return report.finish();
    return out;
}

void addTemplateAssetKind(AssetKinds& kinds, const SceneReader& reader) {
    AssetKind kind;
    kind.name = "ObjectTemplate";
    kind.type = typeid(ObjectTemplate);
    // Reading the whole template here would read it twice; its load reports its problems anyway.
    kind.check = [](const std::filesystem::path& file) -> std::optional<std::string> {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return std::string("the file cannot be opened");
        return std::nullopt;
    };
    kind.load = [&reader](const std::filesystem::path& file) -> Result<std::unique_ptr<Asset>> {
        Result<SceneDescription> description = reader.read(file, FileKind::Template);
        if (!description)
            return description.problems();
        auto asset = std::make_unique<ObjectTemplate>();
        asset->description = std::move(description.value());
        return std::unique_ptr<Asset>(std::move(asset));
    };
    kinds.add(std::move(kind));
}

} // namespace aula
