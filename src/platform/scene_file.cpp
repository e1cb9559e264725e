/*
 * Turns the JSON of scenes, templates and the build list into descriptions, or into problems
 * placed by line and column. scanJson parses the text first, and a syntax error there ends the
 * work with one problem. Otherwise the document is walked and its problems go to a Reporter, keyed
 * by JSON pointer; Checker does this for scenes and templates and leaves references to ids until
 * the walk is over. Reporter::finish parses the text a second time when a problem still lacks a
 * position, so the text must outlive the Reporter. A description is returned only when nothing was
 * reported.
 */
#include "platform/scene_file.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unordered_map>

#include "platform/component.h"

namespace aula {
namespace {

// Ordered objects keep the members in file order, so that a component's fields and the problems
// found come out in the order the author wrote them.
using Json = nlohmann::ordered_json;

// ---------------------------------------------------------------------------------------------
// Positions. nlohmann does not record where a value stood, so the text is read through an iterator
// that counts lines and columns, and a parse callback notes the position of every JSON pointer.

// A line and a column, both from 1; columns count characters (UTF-8 code points), not bytes, so
// that they match what an editor shows for Spanish text. Line 0 means unknown.
struct Pos {
    std::size_t line = 0;
    std::size_t column = 0;
    bool known() const { return line != 0; }
};

bool operator<(const Pos& a, const Pos& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
}

// UTF-8 continuation bytes have the form 10xxxxxx, and the mask keeps those top two bits. The
// letter ñ is C3 B1: B1 masked gives 80, so the pair counts as one column.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

// The position of the character at byte `offset` (or just past the end).
Pos positionAt(std::string_view text, std::size_t offset) {
    // Walks from the start of the text, which is affordable because it runs once, for a syntax
    // error. In the bytes of "a", a line break, "ñ" and "b", offset 4 is the "b": the line break
    // leads to 2:1 and the two bytes of ñ move one column, giving 2:2.
    Pos p{1, 1};
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++p.line;
            p.column = 1;
        } else if (!isContinuationByte(text[i])) {
            ++p.column;
        }
    }
    return p;
}

// Follows the characters the parser reads and remembers where the current token began. The parser
// reports a value only once its token is read, so the start has to be tracked here: outside strings,
// a token starts at a structural character, at a quote, or at the first character after a space or
// a structural character.
class Cursor {
public:
    void consume(char ch) {
        // Taken before the counters move, so it names the place of `ch` itself and not the one
        // after it.
        const Pos at{line_, column_};
        if (ch == '\n') {
            ++line_;
            column_ = 1;
        } else if (!isContinuationByte(ch)) {
            ++column_;
        }
        lastStarted_ = false;
        // Inside a string, brackets, commas and spaces are plain text, so no token may start
        // there. Only an unescaped quote ends the string: a backslash sets escape_, and the
        // character after it merely clears the flag, even when it is a quote.
        if (inString_) {
            if (escape_)
                escape_ = false;
            else if (ch == '\\')
                escape_ = true;
            else if (ch == '"') {
                inString_ = false;
                boundary_ = true;
            }
            return;
        }
        const bool space = ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
        const bool structural = ch == '{' || ch == '}' || ch == '[' || ch == ']' || ch == ',' || ch == ':';
        // The first digit of 12 starts a token because a space, a structural character or the
        // start of the text came before it. It then clears boundary_, so the 2 does not start
        // another.
        if (!space && (structural || ch == '"' || boundary_)) {
            // The older start is kept for numberStart(). In [7] the lexer reads the closing
            // bracket to end the number: start_ moves to column 3, while previous_ holds column 2,
            // where the 7 stands.
            previous_ = start_;
            start_ = at;
            lastStarted_ = true;
        }
        if (ch == '"')
            inString_ = true;
        boundary_ = space || structural;
    }

    Pos tokenStart() const { return start_; }
    // The lexer reads one character past a number to see where it ends; when that character began
    // a token of its own, the number began at the token before.
    Pos numberStart() const { return lastStarted_ ? previous_ : start_; }

private:
    std::size_t line_ = 1;
    std::size_t column_ = 1;
    Pos start_{1, 1};
    Pos previous_{1, 1};
    bool inString_ = false;
    bool escape_ = false;
    // True from the start, so that the first character of the text can begin a token without a
    // separator before it.
    bool boundary_ = true;
    bool lastStarted_ = false;
};

// Hands the text to nlohmann one character at a time, telling the cursor about each one.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // The cursor is borrowed and shared by every copy of the iterator. Advancing two copies over
    // the same text would count its characters twice, so the parser must read in a single pass.
    CountingIterator(const char* at, Cursor* cursor) : at_(at), cursor_(cursor) {}
    reference operator*() const { return *at_; }
    // The cursor moves on the step and not in operator*, so looking at the same character twice
    // does not count it twice.
    CountingIterator& operator++() {
        cursor_->consume(*at_);
        ++at_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    // Only the address is compared; the end iterator carries a cursor just to have the same type.
    friend bool operator==(const CountingIterator& a, const CountingIterator& b) { return a.at_ == b.at_; }

private:
    const char* at_;
    Cursor* cursor_;
};

// Escapes as JSON pointers require: the key a/b becomes /a~1b and cannot be taken for two levels.
// Tracker and Path::str() must both build their segments here, because Reporter::finish looks up
// the text of one among the pointers of the other.
void appendSegment(std::string& out, std::string_view key) {
    out += '/';
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
}

// Where a member's key and its value begin; for array elements and the root both are the value.
struct Located {
    Pos key;
    Pos value;
};

enum class Spot { Value, Key };

// One problem on its way to becoming a `Problem`: the position is filled in once every problem is
// known, from the JSON pointer.
struct Issue {
    std::string pointer;
    Spot spot = Spot::Value;
    std::string context;
    std::string what;
    // Already known for duplicate keys, which are placed during the first parse, and unknown for
    // the problems the checks add.
    Pos pos;
};

struct SyntaxError {
    Pos pos;
    std::string pointer;
    std::string what;
};

struct Scan {
    // Stays null when the parse fails, so callers look at `syntax` before they use it.
    Json root;
    std::optional<SyntaxError> syntax;
    // Filled by the pass that does not record, so the second parse does not collect the same
    // duplicates again.
    std::vector<Issue> duplicates;
    std::unordered_map<std::string, Located> positions; // only when asked for
};

// Keeps the JSON pointer of the value being parsed, from the callback's events.
class Tracker {
public:
    Tracker(const Cursor& cursor, Scan& scan, bool record) : cursor_(cursor), scan_(scan), record_(record) {}

    bool event(Json::parse_event_t event, const Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start:
            // begin() must run before push(): it adds the element's index to path_, and push()
            // then saves that length as the container's own path. In the other order the index
            // would be taken from the new, empty frame.
            begin(cursor_.tokenStart());
            push(event == Json::parse_event_t::array_start);
            break;
        case Json::parse_event_t::key:
            key(parsed.get_ref<const std::string&>());
            break;
        case Json::parse_event_t::value:
            // A number is the one value whose end is found by reading past it, so it needs
            // numberStart(); for a text, true, false or null the current token is the value.
            begin(parsed.is_number() ? cursor_.numberStart() : cursor_.tokenStart());
            end();
            break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            // Leaves the container's own frame first, so that end() works on its parent. In
            // {"a":[1,2]} the closing bracket returns to the object's frame, and path_ shrinks
            // from /a to the empty root pointer.
            --depth_;
            end();
            break;
        }
        // nlohmann drops a value when the callback answers false; true keeps the document whole.
        return true;
    }

    // After a failed parse this still holds the place the parser had reached, which scanJson puts
    // in the error.
    const std::string& path() const { return path_; }

private:
    struct Frame {
        bool array = false;
        // The index the next element will get; it moves on in end(), once an element is complete.
        std::size_t index = 0;
        // The length of path_ at the container itself. Cutting back to it removes a child's
        // segment without rebuilding the rest.
        std::size_t pathLength = 0;
        // Where the latest key began, held until its value begins, because the two arrive as
        // separate events.
        Pos keyPos;
        std::vector<std::string> keys; // kept between uses, so that parsing allocates little
    };

    void begin(Pos valuePos) {
        // The root and array elements have no key, so their key position falls back to the value's
        // own.
        Pos keyPos = valuePos;
        if (depth_ > 0) {
            Frame& f = frames_[depth_ - 1];
            if (f.array)
                appendSegment(path_, std::to_string(f.index));
            else
                keyPos = f.keyPos;
        }
        // With two equal keys the later position replaces the earlier one, in step with nlohmann
        // keeping the later value. A problem found in that value is then placed where the value
        // really stands.
        if (record_)
            scan_.positions.insert_or_assign(path_, Located{keyPos, valuePos});
    }
    void end() {
        // The root has no parent frame to return to.
        if (depth_ == 0)
            return;
        Frame& f = frames_[depth_ - 1];
        path_.resize(f.pathLength);
        if (f.array)
            ++f.index;
    }
    void push(bool array) {
        // Frames are reused: depth_ says how many are live, and leaving a container does not
        // remove its frame. The reference below is taken after emplace_back, which may move the
        // frames.
        if (depth_ == frames_.size())
            frames_.emplace_back();
        Frame& f = frames_[depth_++];
        f.array = array;
        f.index = 0;
        f.pathLength = path_.size();
        f.keys.clear();
    }
    void key(const std::string& name) {
        Frame& f = frames_[depth_ - 1];
        // The position is read now, while the key is the current token; by the time the value
        // begins the cursor has moved on. The segment added next stays on path_ until end() closes
        // the value.
        f.keyPos = cursor_.tokenStart();
        appendSegment(path_, name);
        // nlohmann keeps the last of two equal keys without a word; a scene author would never
        // learn why the first value was ignored.
        if (std::find(f.keys.begin(), f.keys.end(), name) != f.keys.end()) {
            // The name stays in the list, so a third equal key is reported as well. The search is
            // linear, which suits objects with few keys.
            if (!record_)
                scan_.duplicates.push_back({path_, Spot::Key, "", "duplicate key \"" + name + "\"", f.keyPos});
        } else {
            f.keys.push_back(name);
        }
    }

    const Cursor& cursor_;
    Scan& scan_;
    bool record_;
    std::vector<Frame> frames_;
    std::size_t depth_ = 0;
    std::string path_;
};

// nlohmann's messages start with "[json.exception.parse_error.101] parse error at line 1, column
// 2: "; the place is given separately, so only the reason is kept.
std::string syntaxReason(const std::string& message) {
    std::string out = message;
    // Drops the bracketed tag with its space. A message such as "number overflow parsing '1e999'"
    // has no "parse error" in front, so it loses the tag and nothing else.
    if (std::size_t bracket = out.find("] "); out.rfind("[json.exception", 0) == 0 && bracket != std::string::npos)
        out.erase(0, bracket + 2);
    if (out.rfind("parse error", 0) == 0)
        if (std::size_t colon = out.find(": "); colon != std::string::npos)
            out.erase(0, colon + 2);
    return out;
}

// Parses `text`. With `record`, notes the position of every JSON pointer; that second pass runs
// only when there are problems to place, so a good file is parsed once, without the bookkeeping.
Scan scanJson(std::string_view text, bool record) {
    Scan scan;
    Cursor cursor;
    Tracker tracker(cursor, scan, record);
    // The depth nlohmann passes is ignored, because Tracker counts its own. It is captured by
    // reference, so the callback may not outlive this function.
    Json::parser_callback_t callback = [&tracker](int, Json::parse_event_t event, Json& parsed) {
        return tracker.event(event, parsed);
    };
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    try {
        scan.root = Json::parse(CountingIterator(begin, &cursor), CountingIterator(end, &cursor), callback);
    } catch (const Json::parse_error& e) {
        // `byte` counts from 1 and names the last character read, which is where the parser gave up.
        const std::size_t offset = e.byte == 0 ? 0 : e.byte - 1;
        scan.syntax = SyntaxError{positionAt(text, offset), tracker.path(), syntaxReason(e.what())};
    } catch (const Json::exception& e) {
        // A number too large for a double: the cursor stands just past it.
        scan.syntax = SyntaxError{cursor.numberStart(), tracker.path(), syntaxReason(e.what())};
    }
    return scan;
}

// ---------------------------------------------------------------------------------------------
// Collecting problems.

// A JSON pointer built on the stack while walking the document; it becomes text only when a
// problem or a pending check needs it, which keeps a good file's walk free of string building.
struct Path {
    // Null for the root, which adds no segment: its text is the empty pointer, meaning the whole
    // document.
    const Path* parent = nullptr;
    std::string_view key;
    std::size_t index = 0;
    bool isIndex = false;

    // The result stores the address of the left operand, so it must not outlive it. The walk
    // satisfies this by keeping each parent in a local of a caller, or in a temporary of the same
    // expression.
    Path operator/(std::string_view k) const { return Path{this, k, 0, false}; }
    Path operator/(std::size_t i) const { return Path{this, {}, i, true}; }

    std::string str() const {
        // The links lead from the leaf up to the root, so they are gathered first and written
        // backwards: top / "objects" / 2 gives /objects/2.
        std::vector<const Path*> chain;
        for (const Path* p = this; p->parent; p = p->parent)
            chain.push_back(p);
        std::string out;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if ((*it)->isIndex)
                appendSegment(out, std::to_string((*it)->index));
            else
                appendSegment(out, (*it)->key);
        }
        return out;
    }
};

// Which object, component and field a problem belongs to, as far as known.
struct Context {
    // The three are views of names held by the description or the JSON document. They are valid
    // during the walk, and str() makes the copy that a stored problem keeps.
    std::string_view object;
    std::string_view component;
    std::string_view field;

    std::string str() const {
        std::string out;
        auto part = [&out](std::string text) {
            if (!out.empty())
                out += ", ";
            out += text;
        };
        if (!object.empty())
            part("object \"" + std::string(object) + "\"");
        if (!component.empty())
            part("component " + std::string(component));
        if (!field.empty())
            part("field " + std::string(field));
        return out;
    }
};

class Reporter {
public:
    // The text is kept as a view because finish() may have to parse it again; the caller must keep
    // it alive and unchanged until then.
    Reporter(std::string file, std::string_view text) : file_(std::move(file)), text_(text) {}

    void add(const Path& path, Spot spot, const Context& context, std::string what) {
        // The path becomes text at once, since its links are on the stack and will be gone when
        // the problems are listed.
        issues_.push_back({path.str(), spot, context.str(), std::move(what), {}});
    }
    // For checks made after the walk, when only the saved pointer and context are left.
    void add(std::string pointer, Spot spot, std::string context, std::string what) {
        issues_.push_back({std::move(pointer), spot, std::move(context), std::move(what), {}});
    }
    void add(Issue issue) { issues_.push_back(std::move(issue)); }
    bool empty() const { return issues_.empty(); }
    const std::string& file() const { return file_; }

    // Places every problem in the text and lists them in file order.
    Problems finish() {
        // Duplicate keys bring their position along, so a file with no other problem is not parsed
        // again.
        if (std::any_of(issues_.begin(), issues_.end(), [](const Issue& i) { return !i.pos.known(); })) {
            const Scan scan = scanJson(text_, true);
            for (Issue& issue : issues_) {
                if (issue.pos.known())
                    continue;
                // A pointer that is not found leaves the position unknown, and the message then
                // names the file and the pointer without a line.
                if (auto it = scan.positions.find(issue.pointer); it != scan.positions.end())
                    issue.pos = issue.spot == Spot::Key ? it->second.key : it->second.value;
            }
        }
        // Unplaced problems go last. Stability keeps problems at the same place in the order they
        // were found, for example two missing keys of one binding.
        std::stable_sort(issues_.begin(), issues_.end(), [](const Issue& a, const Issue& b) {
            if (a.pos.known() != b.pos.known())
                return a.pos.known();
            return a.pos < b.pos;
        });
        Problems out;
        for (const Issue& issue : issues_)
            out.push_back({where(issue.pos, issue.pointer, issue.context), issue.what});
        return out;
    }

    std::string where(Pos pos, const std::string& pointer, const std::string& context) const {
        // Puts together what is known, as in hall.json:3:7: /objects/0/name (object "door").
        // Unknown parts are left out along with their punctuation.
        std::string out = file_;
        if (pos.known())
            out += ":" + std::to_string(pos.line) + ":" + std::to_string(pos.column);
        if (!pointer.empty())
            out += ": " + pointer;
        if (!context.empty())
            out += " (" + context + ")";
        return out;
    }

private:
    std::string file_;
    std::string_view text_;
    std::vector<Issue> issues_;
};

// How a found value reads in a message: `the number 3`, `the text "abc"`, `an array of 2 elements`.
std::string describe(const Json& j) {
    switch (j.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return j.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        // dump() writes the number as JSON, so a value that is out of range still shows its full
        // digits.
        return "the number " + j.dump();
    case Json::value_t::string: {
        const std::string& s = j.get_ref<const std::string&>();
        if (s.empty())
            return "an empty text";
        std::string shown = s.size() > 40 ? Json(s.substr(0, 37)).dump() + "..." : j.dump();
        return "the text " + shown;
    }
    case Json::value_t::array:
        if (j.empty())
            return "an empty array";
        return "an array of " + std::to_string(j.size()) + (j.size() == 1 ? " element" : " elements");
    case Json::value_t::object:
        return j.empty() ? "an empty object" : "an object";
    default:
        return "a value";
    }
}

std::string mismatch(std::string_view expected, const Json& found) {
    // Gives messages such as "expected a text, found the number 3"; `expected` therefore has to be
    // a noun phrase with its article.
    return "expected " + std::string(expected) + ", found " + describe(found);
}

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

template <class Names>
std::string joinNames(const Names& names) {
    std::string out;
    for (const auto& n : names) {
        if (!out.empty())
            out += ", ";
        out += n;
    }
    return out;
}

std::string unknownKey(std::string_view key, std::string_view of, const std::vector<std::string_view>& keys) {
    std::string out = "unknown key " + inQuotes(key) + " of " + std::string(of);
    out += keys.size() == 1 ? "; its only key is " : "; its keys are ";
    return out + joinNames(keys);
}

std::string lower(std::string_view s) {
    // Folds A to Z alone, whatever the locale; the bytes of accented letters stay as they are.
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::size_t editDistance(std::string_view a, std::string_view b) {
    // One row of the Levenshtein table is enough, since a cell needs just its left, upper and
    // upper-left neighbours. The row starts as the cost of inserting the first j characters of `b`
    // into an empty text.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before the cell is overwritten, as the next column needs it for its diagonal
            // step. Turning "ligth" into "light" costs 2, since a swap of letters counts as two
            // changes.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "unknown component type "X"", with up to three registered names that look alike (a typo, or the
// wrong case), so that the author need not look the list up.
std::string unknownType(std::string_view name, const TypeRegistry& types) {
    const std::string wanted = lower(name);
    // The allowance grows with the length: up to 8 letters allow 2 edits, 9 allow 3 and 12 allow
    // 4, so a short name is not matched with everything.
    const std::size_t limit = std::max<std::size_t>(2, wanted.size() / 3);
    std::vector<std::pair<std::size_t, std::string_view>> close;
    for (const TypeInfo* t : types.types()) {
        const std::size_t d = editDistance(wanted, lower(t->name));
        if (d <= limit)
            close.emplace_back(d, t->name);
    }
    // Nearest first; equal distances keep the order of the registry, so the same typo gives the
    // same message.
    std::stable_sort(close.begin(), close.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out = "unknown component type " + inQuotes(name);
    if (!close.empty()) {
        out += "; did you mean ";
        // Three names read "A, B or C" and two read "A or B": the last one shown gets the "or",
        // and the separator has to count with the same limit of three as the loop.
        for (std::size_t i = 0; i < close.size() && i < 3; ++i)
            out += (i == 0 ? "" : i + 1 == std::min<std::size_t>(close.size(), 3) ? " or " : ", ") +
                   std::string(close[i].second);
        out += "?";
    }
    return out;
}

std::optional<std::string> assetPathProblem(std::string_view path) {
    // Judges the text of the path alone, without touching the disk; assetRef looks at the file
    // afterwards. An empty result means the path is acceptable.
    if (path.empty())
        return "expected an asset path, found an empty text (write null for no asset)";
    if (path.find('\\') != std::string_view::npos)
        return "asset paths use forward slashes, found " + inQuotes(path);
    // A colon as the second character marks a Windows drive, as in C:/art/a.png, which is refused
    // on every platform so that scene files stay portable.
    if (path.front() == '/' || (path.size() >= 2 && path[1] == ':'))
        return "expected a path relative to the asset folder, found the absolute path " + inQuotes(path);
    std::size_t start = 0;
    // Looks at one segment between slashes at a time, so a/../b is refused while a..b is an
    // ordinary name. After the last segment start becomes size + 1, which ends the loop even when
    // the path ends in a slash.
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

constexpr std::string_view kIntRange = "an integer from -2147483648 to 2147483647";

// Walks a scene or template document, turning it into a description and reporting every problem.
class Checker {
public:
    // A Checker serves one document: ids, pending references and the object count pile up and are
    // never cleared. The registry, kinds, root and reporter are borrowed and must outlive it.
    Checker(const TypeRegistry& types, const AssetKinds& kinds, const std::filesystem::path& root, Reporter& report)
        : types_(types), kinds_(kinds), root_(root), report_(report) {}

    void document(const Json& doc, FileKind kind, SceneDescription& out) {
        out_ = &out;
        const Path top;
        const bool scene = kind == FileKind::Scene;
        const std::string_view key = scene ? "objects" : "object";
        if (!doc.is_object()) {
            report_.add(top, Spot::Value, {},
                        mismatch(scene ? "a scene {\"objects\": [...]}" : "a template {\"object\": {...}}", doc));
            return;
        }
        // An unknown key does not stop the walk; the known ones are still checked, so that one run
        // shows the author as many problems as possible.
        for (const auto& [k, v] : doc.items())
            if (k != key)
                report_.add(top / k, Spot::Key, {}, unknownKey(k, scene ? "a scene file" : "a template file", {key}));
        auto it = doc.find(key);
        if (it == doc.end()) {
            report_.add(top, Spot::Value, {}, "missing key " + inQuotes(key));
        } else if (scene) {
            const Path objects = top / key;
            if (!it->is_array()) {
                report_.add(objects, Spot::Value, {}, mismatch("an array of objects", *it));
            } else {
                for (std::size_t i = 0; i < it->size(); ++i) {
                    ObjectDesc o;
                    // An entry that is no object is left out after being reported, and the loop
                    // goes on to the next.
                    if (object((*it)[i], objects / i, o))
                        out.roots.push_back(std::move(o));
                }
            }
        } else {
            ObjectDesc o;
            if (object(*it, top / key, o))
                out.roots.push_back(std::move(o));
        }
        // Set after the walk, because object() also counts the children at every depth.
        out.objectCount = count_;
        // Must come last: a reference may name an object further down the file, which the walk had
        // not met when it read the field.
        resolve();
    }

private:
    struct Known {
        // Where the id was first used, quoted when another object repeats it.
        std::string pointer;
        std::vector<const TypeInfo*> types;
    };
    // A reference to an object id, checked once every id of the file is known.
    struct RefCheck {
        // Object asks only that the id exists. Derived, used by component fields, also asks for a
        // component that fits `target`; Exact, used by bindings, asks for `type` itself.
        enum class Need { Object, Derived, Exact } need = Need::Object;
        std::string id;
        std::type_index target = typeid(void);
        const TypeInfo* type = nullptr;
        // Kept as text because the Path and Context of the walk no longer exist when resolve()
        // runs.
        std::string pointer;
        std::string context;
    };

    // ---- objects

    bool object(const Json& j, const Path& path, ObjectDesc& out) {
        // False is returned only for a value that is not a JSON object. With other problems the
        // half-filled description is still returned, so the walk can go on; it goes no further
        // than parse(), which gives back the problems instead.
        if (!j.is_object()) {
            report_.add(path, Spot::Value, {}, mismatch("an object {\"id\": ...}", j));
            return false;
        }
        ++count_;
        // Stays null when the id is missing, empty or repeated. References are thus checked
        // against the components of the first object with an id.
        Known* known = nullptr;
        if (auto it = j.find("id"); it == j.end()) {
            report_.add(path, Spot::Value, {}, "missing key \"id\"");
        } else if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
            report_.add(path / "id", Spot::Value, {}, mismatch("a non-empty text", *it));
        } else {
            out.id = it->get<std::string>();
            // The address of this entry is kept while the children add ids of their own. That
            // works because unordered_map does not move its elements when it grows; a container
            // that does would leave `known` dangling. The map covers the whole file, so an id must
            // be unique among all objects and not just among siblings.
            auto [entry, added] = ids_.try_emplace(out.id, Known{path.str(), {}});
            if (added)
                known = &entry->second;
            else
                report_.add(path / "id", Spot::Value, {},
                            "duplicate id " + inQuotes(out.id) + " (first at " + entry->second.pointer + ")");
        }
        // Views out.id, so a missing id gives an empty object name, which the message leaves out.
        const Context ctx{out.id, {}, {}};
        bool named = false;
        for (const auto& [key, value] : j.items()) {
            const Path at = path / key;
            if (key == "id") {
                continue;
            } else if (key == "name") {
                if (value.is_string()) {
                    out.name = value.get<std::string>();
                    named = true;
                } else {
                    report_.add(at, Spot::Value, ctx, mismatch("a text", value));
                }
            } else if (key == "active") {
                if (value.is_boolean())
                    out.active = value.get<bool>();
                else
                    report_.add(at, Spot::Value, ctx, mismatch("true or false", value));
            } else if (key == "position") {
                // Writes through the address of x into three consecutive floats, so the vector's
                // members must lie next to each other in order.
                floats(value, at, ctx, 3, 3, "an array of 3 numbers [x, y, z]", &out.position.x);
            } else if (key == "rotation") {
                // The file holds degrees and the quaternion takes radians. The angles are read
                // into a local first, so a faulty array leaves the rotation as it was.
                Vec3 degrees{0.0f};
                if (floats(value, at, ctx, 3, 3, "an array of 3 angles in degrees [x, y, z]", &degrees.x))
                    out.rotation = Quat(glm::radians(degrees));
            } else if (key == "scale") {
                floats(value, at, ctx, 3, 3, "an array of 3 numbers [x, y, z]", &out.scale.x);
            } else if (key == "components") {
                if (!value.is_array()) {
                    report_.add(at, Spot::Value, ctx, mismatch("an array of components", value));
                    // Goes on to the object's next key, so the remaining members are still
                    // checked.
                    continue;
                }
                for (std::size_t i = 0; i < value.size(); ++i)
                    if (auto c = component(value[i], at / i, out.id))
                        out.components.push_back(std::move(*c));
            } else if (key == "children") {
                if (!value.is_array()) {
                    report_.add(at, Spot::Value, ctx, mismatch("an array of objects", value));
                    continue;
                }
                for (std::size_t i = 0; i < value.size(); ++i) {
                    ObjectDesc child;
                    if (object(value[i], at / i, child))
                        out.children.push_back(std::move(child));
                }
            } else {
                // The list in this message has to match the keys handled above; a new key needs
                // both.
                report_.add(at, Spot::Key, ctx,
                            unknownKey(key, "an object",
                                       {"id", "name", "active", "position", "rotation", "scale", "components",
                                        "children"}));
            }
        }
        // A name that is missing or is no text falls back to the id, while an empty text counts as
        // a name.
        if (!named)
            out.name = out.id;
        // component() returns nothing when the type is unknown, so each pointer stored here is
        // valid, and resolve() can read it without a test.
        if (known)
            for (const ComponentDesc& c : out.components)
                known->types.push_back(c.type);
        return true;
    }

    // Reads between `min` and `max` numbers into consecutive floats; the rest keep their values.
    bool floats(const Json& j, const Path& path, const Context& ctx, std::size_t min, std::size_t max,
                std::string_view expected, float* out) {
        // The size is settled before anything is written, so `out` needs room for `max` floats and
        // no more.
        if (!j.is_array() || j.size() < min || j.size() > max) {
            report_.add(path, Spot::Value, ctx, mismatch(expected, j));
            return false;
        }
        bool ok = true;
        // number() stands on the left of && so that it runs for each element even after a failure:
        // [1, "a", null] reports both wrong elements.
        for (std::size_t i = 0; i < j.size(); ++i)
            ok = number(j[i], path / i, ctx, out[i]) && ok;
        return ok;
    }

    bool number(const Json& j, const Path& path, const Context& ctx, float& out) {
        if (!j.is_number()) {
            report_.add(path, Spot::Value, ctx, mismatch("a number", j));
            return false;
        }
        const double d = j.get<double>();
        // Checked before the conversion, because casting a double beyond the float range is
        // undefined behaviour: 1e39 is refused here, as the largest float is about 3.4e38.
        if (std::fabs(d) > static_cast<double>(FLT_MAX)) {
            report_.add(path, Spot::Value, ctx, mismatch("a number within the range of a 32-bit float", j));
            return false;
        }
        out = static_cast<float>(d);
        return true;
    }

    bool integer(const Json& j, const Path& path, const Context& ctx, std::int32_t& out) {
        // Goes by how the number is written: 3 is an integer, 3.0 is a float and is refused.
        if (!j.is_number_integer()) {
            report_.add(path, Spot::Value, ctx, mismatch("an integer", j));
            return false;
        }
        constexpr auto lo = std::numeric_limits<std::int32_t>::min();
        constexpr auto hi = std::numeric_limits<std::int32_t>::max();
        // Unsigned values are compared as unsigned. Read as a signed 64-bit number,
        // 18446744073709551615 would turn into -1 and seem to fit. The second branch serves
        // negative numbers.
        const bool fits = j.is_number_unsigned() ? j.get<std::uint64_t>() <= static_cast<std::uint64_t>(hi)
                                                 : j.get<std::int64_t>() >= lo && j.get<std::int64_t>() <= hi;
        if (!fits) {
            report_.add(path, Spot::Value, ctx, mismatch(kIntRange, j));
            return false;
        }
        out = static_cast<std::int32_t>(j.get<std::int64_t>());
        return true;
    }

    // ---- components

    std::optional<ComponentDesc> component(const Json& j, const Path& path, std::string_view objectId) {
        Context ctx{objectId, {}, {}};
        if (!j.is_object()) {
            report_.add(path, Spot::Value, ctx, mismatch("a component {\"type\": ..., \"fields\": {...}}", j));
            return std::nullopt;
        }
        const TypeInfo* type = nullptr;
        if (auto it = j.find("type"); it == j.end()) {
            report_.add(path, Spot::Value, ctx, "missing key \"type\"");
        } else if (!it->is_string()) {
            report_.add(path / "type", Spot::Value, ctx, mismatch("a component type name (a text)", *it));
        } else {
            // Set before the lookup, so that problems of a component with an unknown type still
            // say which type was written.
            ctx.component = it->get_ref<const std::string&>();
            type = types_.find(ctx.component);
            if (!type)
                report_.add(path / "type", Spot::Value, ctx, unknownType(ctx.component, types_));
        }
        for (const auto& [key, value] : j.items())
            if (key != "type" && key != "fields")
                report_.add(path / key, Spot::Key, ctx, unknownKey(key, "a component", {"type", "fields"}));
        ComponentDesc out;
        out.type = type;
        auto fieldsIt = j.find("fields");
        // Fields are optional: a component with a known type and no "fields" is complete with an
        // empty list.
        if (fieldsIt == j.end())
            return type ? std::optional<ComponentDesc>(std::move(out)) : std::nullopt;
        const Path fieldsPath = path / "fields";
        if (!fieldsIt->is_object()) {
            report_.add(fieldsPath, Spot::Value, ctx, mismatch("an object of fields {\"name\": value}", *fieldsIt));
            return std::nullopt;
        }
        // Without a type there is nothing to check the fields against; the type's problem is enough.
        if (!type)
            return std::nullopt;
        for (const auto& [name, value] : fieldsIt->items()) {
            const Path at = fieldsPath / name;
            // A copy for each field, so that one field's name does not appear in a problem of
            // another.
            Context fctx = ctx;
            fctx.field = name;
            const FieldInfo* field = type->findField(name);
            if (!field) {
                report_.add(at, Spot::Key, fctx, unknownField(name, *type));
            } else if (field->access == Access::Private) {
                report_.add(at, Spot::Key, fctx,
                            "field " + inQuotes(name) + " of " + type->name + " is private; a scene file cannot set it");
            } else {
                // The field joins the description only when its whole value was read; a partly
                // read array is dropped.
                FieldValueDesc v;
                v.field = field;
                if (fieldValue(value, *field, at, fctx, v.values))
                    out.fields.push_back(std::move(v));
            }
        }
        return out;
    }

    static std::string unknownField(std::string_view name, const TypeInfo& type) {
        std::vector<std::string_view> names;
        // Lists public fields only, since suggesting a private one would lead the author to the
        // next refusal.
        for (const FieldInfo& f : type.fields)
            if (f.access == Access::Public)
                names.push_back(f.name);
        std::string out = "unknown field " + inQuotes(name) + " of " + type.name;
        return out + (names.empty() ? "; it has no fields" : "; its fields are " + joinNames(names));
    }

    bool fieldValue(const Json& j, const FieldInfo& field, const Path& path, const Context& ctx,
                    std::vector<FieldScalar>& out) {
        // A plain field gives exactly one value and an array field one per element, so an empty
        // JSON array is valid and gives none. The FieldInfo stored beside the values tells the two
        // cases apart.
        if (!field.isArray) {
            auto v = scalar(j, field.element, path, ctx);
            if (v)
                out.push_back(std::move(*v));
            return v.has_value();
        }
        if (!j.is_array()) {
            report_.add(path, Spot::Value, ctx,
                        mismatch("an array of " + std::string(fieldKindName(field.element.kind)) + " values", j));
            return false;
        }
        // Remembers a failure without leaving the loop, so every wrong element is reported at its
        // own index.
        bool ok = true;
        out.reserve(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            auto v = scalar(j[i], field.element, path / i, ctx);
            if (v)
                out.push_back(std::move(*v));
            ok = ok && v.has_value();
        }
        return ok;
    }

    std::optional<FieldScalar> scalar(const Json& j, const ValueOps& ops, const Path& path, const Context& ctx) {
        switch (ops.kind) {
        case FieldKind::Text:
            if (j.is_string())
                return j.get<std::string>();
            report_.add(path, Spot::Value, ctx, mismatch("a text", j));
            return std::nullopt;
        case FieldKind::Bool:
            if (j.is_boolean())
                return j.get<bool>();
            report_.add(path, Spot::Value, ctx, mismatch("true or false", j));
            return std::nullopt;
        case FieldKind::Int: {
            std::int32_t i = 0;
            if (integer(j, path, ctx, i))
                return i;
            return std::nullopt;
        }
        case FieldKind::Float: {
            float f = 0.0f;
            if (number(j, path, ctx, f))
                return f;
            return std::nullopt;
        }
        case FieldKind::Color: {
            Color c;
            // Three numbers set r, g and b and leave the alpha that Color starts with; four set it
            // too.
            if (floats(j, path, ctx, 3, 4, "an array of 3 or 4 numbers [r, g, b, a]", &c.r))
                return c;
            return std::nullopt;
        }
        case FieldKind::Vec2: {
            Vec2 v{0.0f};
            if (floats(j, path, ctx, 2, 2, "an array of 2 numbers", &v.x))
                return v;
            return std::nullopt;
        }
        case FieldKind::Vec3: {
            Vec3 v{0.0f};
            if (floats(j, path, ctx, 3, 3, "an array of 3 numbers", &v.x))
                return v;
            return std::nullopt;
        }
        case FieldKind::Vec4: {
            Vec4 v{0.0f};
            if (floats(j, path, ctx, 4, 4, "an array of 4 numbers", &v.x))
                return v;
            return std::nullopt;
        }
        case FieldKind::ObjectRef:
        case FieldKind::ComponentRef:
            return objectRef(j, ops, path, ctx);
        case FieldKind::AssetRef:
            return assetRef(j, ops, path, ctx);
        case FieldKind::Event:
            return event(j, ops, path, ctx);
        case FieldKind::Array:
            break;
        }
        // Arrays of arrays cannot be described (TypeBuilder makes the element of a vector a scalar).
        report_.add(path, Spot::Value, ctx, "this field's kind cannot be read from a scene file");
        return std::nullopt;
    }

    std::optional<FieldScalar> objectRef(const Json& j, const ValueOps& ops, const Path& path, const Context& ctx) {
        // Null is a valid value: it gives an empty name, which stands for no object.
        if (j.is_null())
            return RefName{};
        if (!j.is_string() || j.get_ref<const std::string&>().empty()) {
            report_.add(path, Spot::Value, ctx, mismatch("an object id (a text) or null", j));
            return std::nullopt;
        }
        // The name is returned at once and its check is queued. Should it fail in resolve(), the
        // problem reaches the report before parse() decides what to return.
        RefCheck check;
        check.id = j.get<std::string>();
        // A plain object reference keeps the default need, for which the id alone is enough.
        if (ops.kind == FieldKind::ComponentRef) {
            check.need = RefCheck::Need::Derived;
            check.target = ops.target;
        }
        check.pointer = path.str();
        check.context = ctx.str();
        refs_.push_back(std::move(check));
        return RefName{j.get<std::string>()};
    }

    std::string assetTypeName(std::type_index type) const {
        if (const AssetKind* kind = kinds_.find(type))
            return kind->name;
        return types_.targetName(type);
    }

    std::optional<FieldScalar> assetRef(const Json& j, const ValueOps& ops, const Path& path, const Context& ctx) {
        if (j.is_null())
            return RefName{};
        if (!j.is_string()) {
            report_.add(path, Spot::Value, ctx, mismatch("an asset path (a text) or null", j));
            return std::nullopt;
        }
        const std::string& file = j.get_ref<const std::string&>();
        // The path rules come before the disk is touched: joining an absolute path to root_ would
        // replace root_ altogether, and a ".." would climb out of it.
        if (auto problem = assetPathProblem(file)) {
            report_.add(path, Spot::Value, ctx, *problem);
            return std::nullopt;
        }
        // The kind is found through the field's target type and not the file's extension; it
        // supplies the check made below.
        const AssetKind* kind = kinds_.find(ops.target);
        if (!kind) {
            report_.add(path, Spot::Value, ctx,
                        "no asset kind loads " + assetTypeName(ops.target) + ", so this field cannot name a file");
            return std::nullopt;
        }
        // A picture named by a hundred buttons is looked at once.
        auto [it, added] = assetChecks_.try_emplace(file + '\n' + kind->name);
        // The key joins path and kind, since one file may be usable as one kind and not as
        // another. A new entry is empty, which means usable, and only a failed check puts a
        // message in it.
        if (added) {
            std::error_code ec;
            const std::filesystem::path full = root_ / file;
            // With the error code, a disk error does not throw but counts as a file that was not
            // found.
            if (!std::filesystem::is_regular_file(full, ec))
                it->second = "asset " + inQuotes(file) + " not found in the asset folder";
            else if (auto problem = kind->check(full))
                it->second = "asset " + inQuotes(file) + " is not a usable " + kind->name + ": " + *problem;
        }
        // The check is made once, but the problem is reported at each field that names the file,
        // since each of them has to be corrected.
        if (it->second) {
            report_.add(path, Spot::Value, ctx, *it->second);
            return std::nullopt;
        }
        // Lists a path once, in order of first use, however many fields or kinds name it.
        if (std::find(out_->assets.begin(), out_->assets.end(), file) == out_->assets.end())
            out_->assets.push_back(file);
        return RefName{file};
    }

    std::optional<FieldScalar> event(const Json& j, const ValueOps& ops, const Path& path, const Context& ctx) {
        if (!j.is_array()) {
            report_.add(path, Spot::Value, ctx, mismatch("an array of bindings", j));
            return std::nullopt;
        }
        // An empty array is an event with no bindings. One faulty binding drops the whole value,
        // but the rest are still checked.
        std::vector<BindingDesc> out;
        bool ok = true;
        for (std::size_t i = 0; i < j.size(); ++i) {
            auto b = binding(j[i], ops.eventPasses, path / i, ctx);
            if (b)
                out.push_back(std::move(*b));
            ok = ok && b.has_value();
        }
        if (!ok)
            return std::nullopt;
        return out;
    }

    std::optional<BindingDesc> binding(const Json& j, ArgKind passes, const Path& path, const Context& ctx) {
        if (!j.is_object()) {
            report_.add(path, Spot::Value, ctx,
                        mismatch("a binding {\"object\": ..., \"component\": ..., \"operation\": ...}", j));
            return std::nullopt;
        }
        // Records problems that do not prevent further checks; the binding is refused at the end.
        bool ok = true;
        for (const auto& [key, value] : j.items())
            if (key != "object" && key != "component" && key != "operation" && key != "argument") {
                report_.add(path / key, Spot::Key, ctx,
                            unknownKey(key, "a binding", {"object", "component", "operation", "argument"}));
                ok = false;
            }
        // Reads a required non-empty text member.
        auto text = [&](std::string_view key, std::string_view expected) -> const std::string* {
            // Returns a pointer into the document, valid while the document lives, or null once
            // the problem has been reported. Callers need only test for null.
            auto it = j.find(key);
            if (it == j.end()) {
                report_.add(path, Spot::Value, ctx, "missing key " + inQuotes(key));
                return nullptr;
            }
            if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
                report_.add(path / key, Spot::Value, ctx, mismatch(expected, *it));
                return nullptr;
            }
            return &it->get_ref<const std::string&>();
        };
        BindingDesc out;
        // All three are read before any is used, so a binding without any of them reports three
        // missing keys at once.
        const std::string* object = text("object", "an object id (a text)");
        const std::string* typeName = text("component", "a component type name (a text)");
        const std::string* operation = text("operation", "an operation name (a text)");
        if (typeName) {
            out.type = types_.find(*typeName);
            if (!out.type)
                report_.add(path / "component", Spot::Value, ctx, unknownType(*typeName, types_));
        }
        // An operation can be looked up only in a known type; with an unknown type its problem
        // stands alone.
        if (out.type && operation) {
            out.operation = out.type->findOperation(*operation);
            if (!out.operation)
                report_.add(path / "operation", Spot::Value, ctx, unknownOperation(*operation, *out.type));
        }
        if (object) {
            out.objectId = *object;
            // Without a type there is no component to look for on the object, so the reference is
            // not queued.
            if (out.type) {
                RefCheck check;
                check.need = RefCheck::Need::Exact;
                check.id = *object;
                check.type = out.type;
                check.pointer = (path / "object").str();
                check.context = ctx.str();
                refs_.push_back(std::move(check));
            }
        }
        // An operation is found only through a type, so past this point both pointers are set and
        // can be followed.
        if (!out.operation)
            return std::nullopt;
        const OperationInfo& op = *out.operation;
        const std::string opName = "operation " + op.name + " of " + out.type->name;
        // A fixed argument is checked against the operation alone, whatever the event passes.
        if (auto it = j.find("argument"); it != j.end()) {
            if (auto v = argument(*it, op.argument))
                out.argument = std::move(*v);
            else {
                report_.add(path / "argument", Spot::Value, ctx,
                            op.argument == ArgKind::None
                                ? opName + " takes no argument, found " + describe(*it)
                                : opName + " takes " + std::string(argExpected(op.argument)) + ", found " +
                                      describe(*it));
                ok = false;
            }
        } else if (op.argument != ArgKind::None && op.argument != passes) {
            // Without a fixed argument the event's own value has to serve, so the kinds must be
            // equal: a Float operation fits an event that passes a Float, but not one that passes
            // an Int.
            report_.add(path, Spot::Value, ctx,
                        opName + " needs " + argNoun(op.argument) + " argument" +
                            (passes == ArgKind::None ? "; this event passes no value of its own"
                                                     : "; this event passes " + argNoun(passes)));
            ok = false;
        }
        // A missing object was reported above without touching `ok`, so it is tested here as well.
        if (!ok || !object)
            return std::nullopt;
        return out;
    }

    // The argument as the operation takes it, or nothing when its JSON kind does not match.
    static std::optional<Value> argument(const Json& j, ArgKind kind) {
        // Reports nothing itself: the caller knows the operation and writes the message. Int takes
        // 3 but not 3.0, while Float takes both.
        switch (kind) {
        case ArgKind::Text:
            if (j.is_string())
                return Value(j.get<std::string>());
            break;
        case ArgKind::Bool:
            if (j.is_boolean())
                return Value(j.get<bool>());
            break;
        case ArgKind::Int:
            if (j.is_number_integer()) {
                constexpr auto hi = std::numeric_limits<std::int32_t>::max();
                constexpr auto lo = std::numeric_limits<std::int32_t>::min();
                // The same split as in integer(), so that a huge unsigned number is not read as a
                // negative one that fits.
                if (j.is_number_unsigned() ? j.get<std::uint64_t>() <= static_cast<std::uint64_t>(hi)
                                           : j.get<std::int64_t>() >= lo && j.get<std::int64_t>() <= hi)
                    return Value(static_cast<std::int32_t>(j.get<std::int64_t>()));
            }
            break;
        case ArgKind::Float:
            if (j.is_number() && std::fabs(j.get<double>()) <= static_cast<double>(FLT_MAX))
                return Value(static_cast<float>(j.get<double>()));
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
        return out + (names.empty() ? "; it has no operations" : "; its operations are " + joinNames(names));
    }

    // ---- references, once every id is known

    void resolve() {
        // Runs over the references in the order the walk met them, with every id and its component
        // types now known.
        for (const RefCheck& r : refs_) {
            auto it = ids_.find(r.id);
            if (it == ids_.end()) {
                report_.add(r.pointer, Spot::Value, r.context, "object " + inQuotes(r.id) + " is not in this file");
                continue;
            }
            const std::vector<const TypeInfo*>& has = it->second.types;
            std::string wanted;
            bool found = false;
            switch (r.need) {
            case RefCheck::Need::Object:
                // The id was found above, and a plain object reference asks for nothing more.
                continue;
            case RefCheck::Need::Derived:
                // Without an instance a description cannot tell whether a registered type derives
                // from another, so a component reference matches its exact type, or any component
                // when it names the Component base.
                found = r.target == std::type_index(typeid(Component))
                            ? !has.empty()
                            : std::any_of(has.begin(), has.end(), [&](const TypeInfo* t) { return t->cppType == r.target; });
                wanted = types_.targetName(r.target);
                break;
            case RefCheck::Need::Exact:
                found = std::find(has.begin(), has.end(), r.type) != has.end();
                wanted = r.type->name;
                break;
            }
            if (found)
                continue;
            // The Component base accepts any component, so this failure means there are none, and
            // the list built below would have nothing to show.
            if (r.need == RefCheck::Need::Derived && r.target == std::type_index(typeid(Component))) {
                report_.add(r.pointer, Spot::Value, r.context, "object " + inQuotes(r.id) + " has no components");
                continue;
            }
            // Naming what the object does carry lets the author see at once whether the id or the
            // type is the wrong one.
            std::vector<std::string_view> names;
            for (const TypeInfo* t : has)
                names.push_back(t->name);
            report_.add(r.pointer, Spot::Value, r.context,
                        "object " + inQuotes(r.id) + " carries no " + wanted + " component" +
                            (names.empty() ? " (it has none)" : " (it has " + joinNames(names) + ")"));
        }
    }

    const TypeRegistry& types_;
    const AssetKinds& kinds_;
    // A reference to the caller's path, not a copy.
    const std::filesystem::path& root_;
    Reporter& report_;
    // Null until document() sets it; assetRef() writes the asset list through it.
    SceneDescription* out_ = nullptr;
    std::unordered_map<std::string, Known> ids_;
    std::vector<RefCheck> refs_;
    // The message of a file that cannot be used, or empty for one that can, keyed by path, line
    // break and kind name.
    std::map<std::string, std::optional<std::string>, std::less<>> assetChecks_;
    std::size_t count_ = 0;
};

Result<std::string> readText(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return Result<std::string>::failure(file.string(), "the file does not exist");
    // Binary mode leaves line endings untouched, so the text holds the bytes of the file on every
    // platform.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Result<std::string>::failure(file.string(), "the file cannot be opened");
    std::ostringstream text;
    // Inserting an empty buffer sets the fail bit of `text`, which is not tested: an empty file
    // comes back as an empty text, and the parse reports it. Only a real read error sets bad() on
    // `in`.
    text << in.rdbuf();
    if (in.bad())
        return Result<std::string>::failure(file.string(), "the file cannot be read");
    return text.str();
}

Problems syntaxProblem(const Reporter& report, const SyntaxError& e) {
    return {{report.where(e.pos, e.pointer, ""), "invalid JSON: " + e.what}};
}

} // namespace

Result<SceneDescription> SceneReader::parse(const std::string& file, std::string_view text, FileKind kind) const {
    // `file` serves for messages and for the scene's name; nothing is read from it here, so a text
    // in memory can be parsed under any name.
    Reporter report(file, text);
    Scan scan = scanJson(text, false);
    if (scan.syntax)
        return syntaxProblem(report, *scan.syntax);
    // They join the report before the checks, already placed; finish() sorts them among the
    // others.
    for (Issue& d : scan.duplicates)
        report.add(std::move(d));
    SceneDescription out;
    // The file name without folder and last extension: scenes/hall.json gives "hall".
    out.name = std::filesystem::path(file).stem().string();
    out.file = file;
    Checker checker(types_, kinds_, assetRoot_, report);
    checker.document(scan.root, kind, out);
    // A single problem withholds the description, so a caller never receives a partly checked one.
    if (!report.empty())
        return report.finish();
    return out;
}

Result<SceneDescription> SceneReader::read(const std::filesystem::path& file, FileKind kind) const {
    Result<std::string> text = readText(file);
    if (!text)
        return text.problems();
    return parse(file.string(), text.value(), kind);
}

std::filesystem::path BuildList::sceneFile(const std::filesystem::path& assetRoot, std::string_view scene) const {
    // Only builds the path, without asking whether the file exists.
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
    Reporter report(file.string(), text.value());
    // Follows the same steps as SceneReader::parse, with its own short walk in place of a Checker,
    // as there are no objects to check.
    Scan scan = scanJson(text.value(), false);
    if (scan.syntax)
        return syntaxProblem(report, *scan.syntax);
    for (Issue& d : scan.duplicates)
        report.add(std::move(d));

    BuildList out;
    const Path top;
    const Json& doc = scan.root;
    if (!doc.is_object()) {
        report.add(top, Spot::Value, {}, mismatch("a build list {\"scenes\": [...]}", doc));
        return report.finish();
    }
    for (const auto& [key, value] : doc.items())
        if (key != "scenes")
            report.add(top / key, Spot::Key, {}, unknownKey(key, "the build list", {"scenes"}));
    auto it = doc.find("scenes");
    const Path scenes = top / "scenes";
    if (it == doc.end()) {
        report.add(top, Spot::Value, {}, "missing key \"scenes\"");
    } else if (!it->is_array() || it->empty()) {
        // An empty array is refused too, so a list that reads successfully has at least one scene.
        report.add(scenes, Spot::Value, {}, mismatch("a non-empty array of scene names", *it));
    } else {
        // Maps a name to the index of its first appearance, which the duplicate message quotes.
        std::map<std::string, std::size_t, std::less<>> seen;
        for (std::size_t i = 0; i < it->size(); ++i) {
            const Json& name = (*it)[i];
            const Path at = scenes / i;
            if (!name.is_string() || name.get_ref<const std::string&>().empty()) {
                report.add(at, Spot::Value, {}, mismatch("a scene name (a non-empty text)", name));
                continue;
            }
            const std::string& scene = name.get_ref<const std::string&>();
            // Keeps a name to one plain segment, so that sceneFile() gives a file directly inside
            // the scenes folder.
            if (scene.find_first_of("/\\") != std::string::npos || scene == "." || scene == "..") {
                report.add(at, Spot::Value, {}, "a scene name is a file name without \".json\", found " + inQuotes(scene));
                continue;
            }
            // Comes before the disk check, so a name listed twice without a file is reported once
            // as unknown and once as a duplicate.
            if (auto [first, added] = seen.try_emplace(scene, i); !added) {
                report.add(at, Spot::Value, {},
                           "duplicate scene " + inQuotes(scene) + " (first at /scenes/" + std::to_string(first->second) + ")");
                continue;
            }
            std::error_code ec;
            // sceneFile() uses nothing but its arguments, so it can be called on the list while it
            // is still being filled.
            if (!std::filesystem::is_regular_file(out.sceneFile(assetRoot, scene), ec)) {
                report.add(at, Spot::Value, {},
                           "unknown scene in the build list: " + inQuotes(scene) + " has no file scenes/" + scene + ".json");
                continue;
            }
            out.scenes.push_back(scene);
        }
    }
    if (!report.empty())
        return report.finish();
    return out;
}

void addTemplateAssetKind(AssetKinds& kinds, const SceneReader& reader) {
    AssetKind kind;
    kind.name = "ObjectTemplate";
    // The key by which assetRef() finds this kind when a field's target is an ObjectTemplate.
    kind.type = typeid(ObjectTemplate);
    // Reading the whole template here would check it twice; the load reports its problems anyway.
    kind.check = [](const std::filesystem::path& file) -> std::optional<std::string> {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return std::string("the file cannot be opened");
        return std::nullopt;
    };
    // Holds the reader by reference, so the reader must stay alive, at the same address, for as
    // long as the kind can load.
    kind.load = [&reader](const std::filesystem::path& file) -> Result<std::unique_ptr<Asset>> {
        Result<SceneDescription> description = reader.read(file, FileKind::Template);
        if (!description)
            return description.problems();
        auto asset = std::make_unique<ObjectTemplate>();
        asset->description = std::move(description.value());
        // The pointer is converted to the Asset base explicitly, because the result is declared
        // with the base type; ownership passes to the caller.
        return std::unique_ptr<Asset>(std::move(asset));
    };
    kinds.add(std::move(kind));
}

} // namespace aula
