/*
 * Derives the regular and BSP output folders from three optional settings and maps a mode to its
 * folder or its text. OutFiles::shared() runs fromEnvironment() once and keeps the result, so
 * later changes to the environment are not seen. outFor() returns a reference into the object,
 * which must outlive it.
 */
#include "zarn/constants/OutFiles.hpp"

#include <stdexcept>

#include "platform/Environment.hpp"

namespace zarn::constants {

std::string OutFolderModes::name(OutFolderMode mode) {
  switch (mode) {
    case OutFolderMode::REGULAR: return "REGULAR";
    case OutFolderMode::BSP: return "BSP";
  }
  // A value outside the enum gives its number, which the exceptions of word() and outFor() then
  // show.
  return std::to_string(static_cast<int>(mode));
}

std::string OutFolderModes::word(OutFolderMode mode) {
  switch (mode) {
    case OutFolderMode::REGULAR: return "regular";
    case OutFolderMode::BSP: return "bsp";
  }
  throw std::invalid_argument("Unknown out folder mode: " + name(mode));
}

OutFiles1 OutFiles1::fromEnvironment(const std::optional<std::string>& outputDir,
                                     const std::optional<std::string>& bspOutputDir,
                                     const std::optional<std::string>& noSeparateBspOutputDir) {
  OutFiles1 f;
  f.envOutOrNull = outputDir;
  f.envBspOutOrNull = bspOutputDir;
  // With outputDir "x" alone, both modes use "x"; with nothing set they stay apart as "out" and
  // ".bsp/out". The text "1" merges them even when bspOutputDir is given, which is then ignored.
  f.mergeBspOut = noSeparateBspOutputDir == std::optional<std::string>("1") || (outputDir && !bspOutputDir);
  f.out = outputDir ? *outputDir : f.defaultOut;
  f.bspOut = f.mergeBspOut ? f.out : bspOutputDir ? *bspOutputDir : f.defaultBspOut;
  return f;
}

const std::string& OutFiles1::outFor(OutFolderMode mode) const {
  switch (mode) {
    case OutFolderMode::REGULAR: return out;
    case OutFolderMode::BSP: return bspOut;
  }
  throw std::invalid_argument("Unknown out folder mode: " + OutFolderModes::name(mode));
}

const OutFiles1& OutFiles::shared() {
  static const OutFiles1 instance =
      OutFiles1::fromEnvironment(platform::env::get("ZARN_OUTPUT_DIR"), platform::env::get("ZARN_BSP_OUTPUT_DIR"),
                                 platform::env::get("ZARN_NO_SEPARATE_BSP_OUTPUT_DIR"));
  return instance;
}

}  // namespace zarn::constants
