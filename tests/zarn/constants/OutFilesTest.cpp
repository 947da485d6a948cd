/*
 * Checks which output folder is chosen for regular and for BSP runs from three optional settings.
 * Only the exact value `1` of the third makes BSP share the regular folder, and it then overrides
 * a BSP folder; otherwise BSP takes its own setting, then the regular one, then `.bsp/out`.
 */
#include "zarn/constants/OutFiles.hpp"

#include <gtest/gtest.h>

namespace {

using zarn::constants::OutFiles1;
using zarn::constants::OutFolderMode;
using Opt = std::optional<std::string>;

struct Case {
  Opt out, bspOut, noSeparate;
  std::string regular, bsp;
};

TEST(OutFiles, FoldersForEachMode) {
  const Case cases[] = {
      {{}, {}, {}, "out", ".bsp/out"},
      {"build-out", {}, {}, "build-out", "build-out"},  // an output folder alone merges BSP into it
      {"a", "b", {}, "a", "b"},
      {{}, "b", {}, "out", "b"},
      {{}, {}, "1", "out", "out"},
      {{}, "b", "1", "out", "out"},
      {{}, {}, "true", "out", ".bsp/out"},
      {{}, {}, " 1", "out", ".bsp/out"},
      {{}, {}, "01", "out", ".bsp/out"},
      {"", {}, {}, "", ""},  // an empty value counts as set: the working folder itself
  };
  for (const auto& c : cases) {
    const OutFiles1 f = OutFiles1::fromEnvironment(c.out, c.bspOut, c.noSeparate);
    EXPECT_EQ(f.outFor(OutFolderMode::REGULAR), c.regular) << c.out.value_or("-") << "," << c.bspOut.value_or("-");
    EXPECT_EQ(f.outFor(OutFolderMode::BSP), c.bsp) << c.out.value_or("-") << "," << c.bspOut.value_or("-");
  }
}

TEST(OutFiles, UnknownModeFails) {
  const OutFiles1 f = OutFiles1::fromEnvironment({}, {}, {});
  try {
    // Casts a number with no matching mode, to show that it is rejected by value and not mapped to
    // a default folder.
    f.outFor(static_cast<OutFolderMode>(7));
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unknown out folder mode: 7");
  }
}

}  // namespace
