// Collecting the problems of a scene file, template or build list, and the wording they share.
// Private to the scene file reader.
#pragma once

#include "platform/core/result.h"
#include "platform/core/type_registry.h"
#include "platform/scene/json_positions_internal.h"

#include <string>
#include <string_view>
#include <vector>

namespace aula::scenefile {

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

// The one problem a syntax error makes, when the parse met one.
Result<void> syntaxFault(const std::string& file, const Parsed& parsed);

std::string inQuotes(std::string_view s);
// A text as a message shows it: quoted, with quotes, backslashes and line breaks escaped, and cut
// after 40 characters.
std::string shownText(std::string_view s);
// How a found value reads in a message: `the number 3`, `the text "abc"`, `an array of 2 elements`.
std::string describe(const Tree& tree, const Node& n);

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
                       const std::vector<std::string_view>& keys);
// "unknown component type "X"", with up to three registered names that look alike (a typo, or the
// wrong case), so that the author need not look the list up.
std::string unknownType(std::string_view name, const TypeRegistry& types);

} // namespace aula::scenefile
