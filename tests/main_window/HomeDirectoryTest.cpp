/*
 * Checks that the home directory comes from HOME, and from the password database when HOME is
 * unset or empty.
 */
#include "main_window/HomeDirectory.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace quillbeck::testing {
namespace {

// The password database's answer, asked directly.
std::string databaseHome() {
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
}

TEST(HomeDirectoryTest, IsHomeWhenSetElseThePasswordDatabasesEntry) {
    struct Case {
        const char* name;
        std::optional<std::string> home;
        std::string expected;
    };
    // A value that is set comes back byte for byte: the trailing slash is kept and bytes that are
    // not UTF-8 are not converted. An empty value counts as unset.
    const Case cases[] = {
        {"set", "/srv/users/ann", "/srv/users/ann"},
        {"set with a trailing slash", "/srv/users/ann/", "/srv/users/ann/"},
        {"bytes that are not UTF-8", "/srv/\xff\xfe", "/srv/\xff\xfe"},
        {"empty", "", databaseHome()},
        {"unset", std::nullopt, databaseHome()},
    };
    for (const Case& c : cases) {
        const ScopedEnvironment home("HOME", c.home);
        EXPECT_EQ(homeDirectory(), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quillbeck::testing
