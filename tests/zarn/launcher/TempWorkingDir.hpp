#pragma once
// A test fixture that runs each test in a fresh temporary working directory, for the operations that work
// relative to it (settings files, cache files under ./out).

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.hpp"
#include "zarn/constants/OutFiles.hpp"

class TempWorkingDir : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  const std::filesystem::path& dir() const { return dir_.path(); }
  // The cache file of an entry of the regular output folder.
  std::filesystem::path cacheFile(const std::string& name) const {
    return dir_.path() / zarn::constants::OutFiles::outFor(zarn::constants::OutFolderMode::REGULAR) /
           "zarn-launcher" / name;
  }

 private:
  testsupport::TempDir dir_;
  std::filesystem::path previous_;
};
