// Every test of this folder runs with its own download and archive caches and no outside repository, so
// that nothing here reads or writes the user's caches or reaches the network.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "support/TestSupport.hpp"

namespace {

class IsolatedCaches : public testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::make_unique<testsupport::TempDir>();
    ::setenv("COURSIER_CACHE", (dir_->path() / "v1").c_str(), 1);
    ::setenv("COURSIER_ARCHIVE_CACHE", (dir_->path() / "arc").c_str(), 1);
    std::filesystem::create_directories(dir_->path() / "empty-repo");
    ::setenv("COURSIER_REPOSITORIES", (dir_->path() / "empty-repo").c_str(), 1);
    ::setenv("COURSIER_PROGRESS", "0", 1);
    ::unsetenv("COURSIER_MODE");
  }
  void TearDown() override { dir_.reset(); }

 private:
  std::unique_ptr<testsupport::TempDir> dir_;
};

const auto* const kIsolated = testing::AddGlobalTestEnvironment(new IsolatedCaches);

}  // namespace
