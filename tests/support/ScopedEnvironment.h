/*
 * Changes an environment variable for the length of a scope by saving its old value in the
 * constructor and writing it back in the destructor.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace quillbeck::testing {

// Sets (or, given none, unsets) one environment variable while it lives, then restores it.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        // Copied before set() runs, since the change may invalidate getenv's pointer. A variable
        // that was unset leaves previous_ empty, so the destructor unsets it again.
        if (const char* previous = std::getenv(name_.c_str()); previous != nullptr) {
            previous_ = previous;
        }
        set(value);
    }
    ~ScopedEnvironment() { set(previous_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void set(const std::optional<std::string>& value) const {
        if (value) {
            setenv(name_.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace quillbeck::testing
