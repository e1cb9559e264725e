#include "platform/core/json_fault.h"
#include "platform/scene/json_positions_internal.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unordered_map>

namespace aula::scenefile {
namespace {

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

// How deep arrays and objects may nest in any file read here: well above what the deepest scene
// allowed (objects 256 levels of children deep, two levels each) needs.
constexpr std::size_t kMaxNesting = 1024;

} // namespace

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
            appendPointerKey(pointer, name);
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
            framesPointer(), "invalid JSON: " + parseErrorReason(e.what())};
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
                appendPointerIndex(out, frames_[k].start - outer.start);
            else
                appendPointerKey(out, tree_.pool_.substr(outer.keyOffset, outer.keyLength));
        }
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

} // namespace aula::scenefile
