#pragma once
// The test servers' settings, for tests and benchmarks alike.

#include <optional>
#include <string>

namespace tavix_test {

/// A non-empty environment variable, else its value in the env file that
/// scripts/test-servers writes (TAVIX_TEST_SERVERS_DIR, by default
/// /tmp/tavix-test-servers-<uid>), quotes removed; none when neither has it.
std::optional<std::string> test_server_env(const std::string& key);

}  // namespace tavix_test
