#pragma once

#include "platform/system/Exceptions.h"

#include <gmock/gmock.h>
#include <string>

namespace quillbeck::testing {

// Matches a callable that raises E (or a class derived from it) whose message is `message`,
// byte for byte: EXPECT_THAT([&] { icon.loadFromFile(path); }, Raises<EFOpenError>(text)).
template <typename E>
auto Raises(const std::string& message) {
    return ::testing::Throws<E>(::testing::Property("message", &Exception::message, ::testing::Eq(message)));
}

// The same, and what is raised matches `also` too (its error code, for one).
template <typename E, typename Matcher>
auto Raises(const std::string& message, Matcher also) {
    return ::testing::Throws<E>(
        ::testing::AllOf(::testing::Property("message", &Exception::message, ::testing::Eq(message)), also));
}

}  // namespace quillbeck::testing
