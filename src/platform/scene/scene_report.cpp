/*
 * Builds the wording of scene file problems: a syntax error becomes one placed problem, a found
 * value becomes a phrase, and an unknown key or type becomes a message that names what would have
 * been accepted. The functions keep no state and work from their arguments alone. The search in
 * unknownType compares names through lower() and editDistance(), so case does not count as a
 * difference.
 */
#include "platform/scene/scene_report_internal.h"

#include <algorithm>

namespace aula::scenefile {
namespace {

// Folds A to Z alone; other bytes, such as those of an accented letter, pass unchanged, so the
// result does not depend on the locale.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Levenshtein distance in a single row: after round i, row[j] is the cost of turning the first i
// characters of `a` into the first j of `b`. "buton" to "button" costs 1.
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

} // namespace

Result<void> syntaxFault(const std::string& file, const Parsed& parsed) {
    // An empty result means success, so a caller can go on to the checks.
    if (!parsed.syntax)
        return {};
    const SyntaxError& e = *parsed.syntax;
    return Problems{{Reporter::where(file, e.pos, e.pointer, ""), e.what}};
}

std::string inQuotes(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

std::string shownText(std::string_view s) {
    std::string out = "\"";
    std::size_t characters = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Characters are counted at their first byte, so the cut at the 41st never splits a UTF-8
        // sequence.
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

std::string unknownKey(std::string_view key, std::string_view of,
                       const std::vector<std::string_view>& keys) {
    std::string out = "unknown key " + inQuotes(key) + " of " + std::string(of);
    out += keys.size() == 1 ? "; its only key is " : "; its keys are ";
    return out + joinNames(keys);
}

std::string unknownType(std::string_view name, const TypeRegistry& types) {
    const std::string wanted = lower(name);
    // Up to 8 letters allow 2 edits, 9 letters allow 3, 12 allow 4.
    const std::size_t limit = std::max<std::size_t>(2, wanted.size() / 3);
    std::vector<std::pair<std::size_t, std::string_view>> close;
    for (const TypeInfo* t : types.types()) {
        const std::size_t d = editDistance(wanted, lower(t->name));
        if (d <= limit)
            close.emplace_back(d, t->name);
    }
    // A stable sort keeps equally close names in registry order, so the message is repeatable.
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

} // namespace aula::scenefile
