#pragma once
// A whole test process in a temporary home.

#include <optional>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace tavix_test {

/// A GoogleTest environment that keeps HOME and XDG_DATA_HOME in a temporary
/// folder for the whole test process (files the process shares, such as the
/// history store, are created on first use):
///   const auto* const kHome = testing::AddGlobalTestEnvironment(new TempHomeEnvironment);
class TempHomeEnvironment : public testing::Environment {
 public:
  void SetUp() override { home_.emplace(); }
  void TearDown() override { home_.reset(); }

 private:
  std::optional<TempHome> home_;
};

}  // namespace tavix_test
