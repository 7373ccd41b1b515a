/*
 * Puts a secret store through one full cycle: absent, set, overwritten, read back and removed.
 * check_round_trip sees nothing but the SecretStore interface, so the in-memory store and the
 * system's must behave alike.
 */
#include "tavix/secret/secret_store.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using tavix_core::SecretStore;

// The same contract for every store.
void check_round_trip(SecretStore& store) {
  // A made-up account name keeps the test off items already in a real keyring.
  const std::string account = tavix_test::make_name("acct");
  auto missing = store.get(tavix_core::kBundleId, account);
  ASSERT_TRUE(missing.ok()) << missing.error().text();
  EXPECT_FALSE(missing->has_value());

  ASSERT_TRUE(store.set(tavix_core::kBundleId, account, "first").ok());
  ASSERT_TRUE(store.set(tavix_core::kBundleId, account, "pä$$ 'w\"ord").ok());
  auto got = store.get(tavix_core::kBundleId, account);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->value_or(""), "pä$$ 'w\"ord");

  // Services keep their items apart.
  auto other = store.get(tavix_core::kAiKeyService, account);
  ASSERT_TRUE(other.ok());
  EXPECT_FALSE(other->has_value());

  ASSERT_TRUE(store.remove(tavix_core::kBundleId, account).ok());
  // Removing an item that is already gone counts as success.
  ASSERT_TRUE(store.remove(tavix_core::kBundleId, account).ok());
  auto gone = store.get(tavix_core::kBundleId, account);
  ASSERT_TRUE(gone.ok());
  EXPECT_FALSE(gone->has_value());
}

TEST(MemorySecretStore, RoundTrip) { check_round_trip(*tavix_core::memory_secret_store()); }

// Under scripts/with-keyring (ctest runs it so); a keyring that did not
// start fails the round trip.
TEST(SystemSecretStore, RoundTripThroughSecretService) {
  // Without the keyring the test is skipped on a developer's machine but fails in CI, where a skip
  // could go unnoticed.
  if (!std::getenv("TAVIX_IN_KEYRING")) {
    if (tavix_test::in_ci()) FAIL() << "not under scripts/with-keyring";
    GTEST_SKIP() << "runs under scripts/with-keyring";
  }
  check_round_trip(*tavix_core::system_secret_store());
}

}  // namespace
