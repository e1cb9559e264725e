// Results of reading data from files: a value, or the list of everything found wrong with it.
#pragma once

#include "platform/core/escape.h"

#include <cassert>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace aula {

// One problem found in a file. `where` is the file and the place inside it (line and column, a JSON
// pointer, an object id, a component, a field: whatever is known); `what` says what was expected
// and what was found. Both quote text from the file, so control characters in them are written as
// escapes when the problem is made: a file cannot add lines of its own to a problem list.
struct Problem {
    Problem() = default;
    Problem(std::string_view place, std::string_view message)
        : where(escapeControls(place)), what(escapeControls(message)) {}

    std::string where;
    std::string what;
    // Escaped again, for text added to the fields after the problem was made.
    std::string toString() const {
        return escapeControls(where.empty() ? what : where + ": " + what);
    }
};

using Problems = std::vector<Problem>;

// Joins the problems' texts, one a line.
inline std::string joinProblems(const Problems& problems) {
    std::string out;
    for (const Problem& p : problems) {
        if (!out.empty())
            out += '\n';
        out += p.toString();
    }
    return out;
}

template <class T> class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Problems problems) : problems_(std::move(problems)) {
        assert(!problems_.empty() && "Result: a failure needs at least one problem");
    }
    static Result failure(std::string where, std::string what) {
        return Result(Problems{{std::move(where), std::move(what)}});
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T& value() {
        assert(ok());
        return *value_;
    }
    const T& value() const {
        assert(ok());
        return *value_;
    }
    T* operator->() { return &value(); }
    const Problems& problems() const { return problems_; }
    std::string message() const { return joinProblems(problems_); }

private:
    std::optional<T> value_;
    Problems problems_;
};

// The outcome of an operation that makes nothing: success, or what was found wrong.
template <> class Result<void> {
public:
    Result() = default;
    Result(Problems problems) : problems_(std::move(problems)) {
        assert(!problems_.empty() && "Result: a failure needs at least one problem");
    }
    static Result failure(std::string where, std::string what) {
        return Result(Problems{{std::move(where), std::move(what)}});
    }

    bool ok() const { return problems_.empty(); }
    explicit operator bool() const { return ok(); }
    const Problems& problems() const { return problems_; }
    std::string message() const { return joinProblems(problems_); }

private:
    Problems problems_;
};

// A result's outcome without its value, for a check that needs only to know what is wrong.
template <class T> Result<void> outcomeOf(const Result<T>& result) {
    return result ? Result<void>() : Result<void>(result.problems());
}

} // namespace aula
