/*
 * Checks that HeaderPlaces turns places in the header text, counted from 0 by the parser or given
 * as byte offsets, into lines and columns of the file, counted from 1. The HeaderForm decides
 * whether marker columns are added, and headerFormOf picks it from the file name.
 */
#include "zarn/launcher/HeaderPlaces.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zarn::launcher::HeaderForm;
using zarn::launcher::HeaderPlaces;

std::string shown(const HeaderPlaces::Place& p) { return std::to_string(p.line) + ":" + std::to_string(p.column); }

TEST(HeaderPlaces, TheParsersPlacesInTheTextArePlacesInTheFile) {
  struct Case {
    std::string header;
    HeaderForm form;
    std::size_t line;  // the parser's, from 0
    std::size_t column;
    std::string place;  // the file's, from 1
  };
  const std::string ls = "\xE2\x80\xA8";  // U+2028, a line end to the parser only
  const std::vector<Case> cases = {
      {"a: b", HeaderForm::WholeFile, 0, 3, "1:4"},
      {"a: b\r\nc: d\re", HeaderForm::WholeFile, 2, 0, "3:1"},
      {"a: b", HeaderForm::MarkedLines, 0, 3, "1:8"},  // after "//| "
      {"a\n\nb", HeaderForm::MarkedLines, 1, 0, "2:4"},   // after a bare "//|"
      {"a\n\nb", HeaderForm::MarkedLines, 2, 0, "3:5"},
      {"\xC3\xA9t\xC3\xA9: [", HeaderForm::MarkedLines, 0, 5, "1:10"},  // characters, not bytes
      {"a" + ls + "bc: d", HeaderForm::WholeFile, 1, 2, "1:5"},
      {"a" + ls + "bc: d", HeaderForm::MarkedLines, 1, 2, "1:9"},
      {"a: [b\n", HeaderForm::WholeFile, 1, 0, "2:1"},  // the end of the text
      {"a: [b", HeaderForm::MarkedLines, 0, 5, "1:10"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(HeaderPlaces(c.header, c.form).ofMark(c.line, c.column)), c.place) << c.header;
  }
}

TEST(HeaderPlaces, AByteOffsetIsThePlaceOfItsCharacter) {
  const std::string header = "a: \xC3\xA9x\nb: \xFF";
  EXPECT_EQ(shown(HeaderPlaces(header, HeaderForm::WholeFile).ofOffset(5)), "1:5");  // the x after the é
  EXPECT_EQ(shown(HeaderPlaces(header, HeaderForm::MarkedLines).ofOffset(5)), "1:9");
  EXPECT_EQ(shown(HeaderPlaces(header, HeaderForm::MarkedLines).ofOffset(10)), "2:8");
}

TEST(HeaderPlaces, AYamlFileIsReadWholeAndAnyOtherFileByItsMarkedLines) {
  EXPECT_EQ(zarn::launcher::headerFormOf("build.zarn.yaml"), HeaderForm::WholeFile);
  EXPECT_EQ(zarn::launcher::headerFormOf("build.zarn"), HeaderForm::MarkedLines);
}

}  // namespace
