/*
 * Checks how an option signature gets its long and short names, what makes two signatures equal,
 * and which lists and names MainData computes from its signatures. The expectations pass a name
 * mapper explicitly, so the same signature can be asked for its kebab-case and its unchanged name.
 */
#include "clavex/ArgSig.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

#include "Fixtures.hpp"

namespace {

using namespace clavex_test;

const NameMapper kebab = &Util::kebabCaseNameMapper;

// The mapper touches only the name derived from the field: "noDaemon" becomes "no-daemon", while
// an explicit name is used as written.
TEST(ArgSig, DerivedNames) {
  const ArgSig noDaemon = ArgSig::create("noDaemon", arg{}, nullptr, FlagRead::instance());
  EXPECT_EQ(noDaemon.defaultName, "noDaemon");
  EXPECT_EQ(noDaemon.argName, std::nullopt);
  EXPECT_EQ(noDaemon.shortName, std::nullopt);
  EXPECT_EQ(noDaemon.longName(kebab), "no-daemon");
  EXPECT_EQ(noDaemon.mappedName(kebab), "no-daemon");
  EXPECT_EQ(noDaemon.unMappedName(), "noDaemon");
  EXPECT_EQ(noDaemon.longName(&Util::nullNameMapper), "noDaemon");

  const ArgSig jobs = ArgSig::create("threadCountRaw", arg{.name = "jobs", .short_ = u'j'}, nullptr,
                                     StringRead::instance());
  EXPECT_EQ(jobs.defaultName, "threadCountRaw");
  EXPECT_EQ(jobs.argName, "jobs");
  EXPECT_EQ(jobs.shortName, u'j');
  // With an explicit name there is no mapped name at all, although defaultName still holds
  // "threadCountRaw".
  EXPECT_EQ(jobs.mappedName(kebab), std::nullopt);
  EXPECT_EQ(jobs.longName(kebab), "jobs");
  EXPECT_EQ(jobs.longName(&Util::nullNameMapper), "jobs");
}

// A one-character field name moves to shortName and leaves defaultName empty, so the option has no
// long name.
TEST(ArgSig, OneCharacterFieldsBecomeShortOptions) {
  const ArgSig v = ArgSig::create("v", arg{}, nullptr, FlagRead::instance());
  EXPECT_EQ(v.shortName, u'v');
  EXPECT_EQ(v.defaultName, std::nullopt);
  EXPECT_EQ(v.longName(kebab), std::nullopt);

  // noDefaultName also suppresses the short name that would be derived from the field.
  const ArgSig hiddenName = ArgSig::create("v", arg{.noDefaultName = true}, nullptr, FlagRead::instance());
  EXPECT_EQ(hiddenName.shortName, std::nullopt);
  EXPECT_EQ(hiddenName.defaultName, std::nullopt);

  // An explicit short name replaces the derived one, and the "v" is not kept as a long name
  // either.
  const ArgSig explicitShort = ArgSig::create("v", arg{.short_ = u'x'}, nullptr, FlagRead::instance());
  EXPECT_EQ(explicitShort.shortName, u'x');
  EXPECT_EQ(explicitShort.defaultName, std::nullopt);

  // noDefaultName removes derived names only; the explicit 'x' stays.
  const ArgSig keptShort = ArgSig::create("verbose", arg{.short_ = u'x', .noDefaultName = true}, nullptr,
                                          FlagRead::instance());
  EXPECT_EQ(keptShort.shortName, u'x');
  EXPECT_EQ(keptShort.defaultName, std::nullopt);

  // One UTF-16 code unit; a character outside the basic plane is two.
  EXPECT_EQ(ArgSig::create("\xC3\xA9", arg{}, nullptr, FlagRead::instance()).shortName, u'\u00e9');
  const ArgSig astral = ArgSig::create("\xF0\x9F\x98\x80", arg{}, nullptr, FlagRead::instance());
  // Too long for a short name in code units, so the text stays a default name like any longer
  // field name.
  EXPECT_EQ(astral.shortName, std::nullopt);
  EXPECT_EQ(astral.defaultName, "\xF0\x9F\x98\x80");
}

// One signature gets "xx" from its field, the other from an explicit name with the field name
// switched off. They must be equal and hash alike, or the set below would hold two entries.
TEST(ArgSig, EqualityIgnoresWhereTheNameCameFrom) {
  const auto reader = StringRead::instance();
  // Both signatures share this default and the reader, so that only the source of the name differs
  // between them.
  const DefaultPtr def = makeDefault([](const std::any&) { return std::string("d"); });
  const ArgSig declared = ArgSig::create("xx", arg{.doc = "doc"}, def, reader);
  const ArgSig named = ArgSig::create("other", arg{.name = "xx", .doc = "doc", .noDefaultName = true}, def, reader);
  EXPECT_EQ(declared, named);
  EXPECT_EQ(declared.hash(), named.hash());
  EXPECT_EQ(std::unordered_set<ArgSig>({declared, named}).size(), 1u);

  // Defaults and readers compare by identity.
  const DefaultPtr sameCode = makeDefault([](const std::any&) { return std::string("d"); });
  EXPECT_NE(declared, ArgSig::create("xx", arg{.doc = "doc"}, sameCode, reader));
  EXPECT_NE(declared, ArgSig::create("xx", arg{.doc = "doc"}, def, std::make_shared<const StringRead>()));
  // From here each line changes one setting of arg, and each change alone must break equality.
  EXPECT_NE(declared, ArgSig::create("xx", arg{.doc = "doc", .hidden = true}, def, reader));
  EXPECT_NE(declared, ArgSig::create("xx", arg{.doc = "doc2"}, def, reader));
  EXPECT_NE(declared, ArgSig::create("xx", arg{.doc = "doc", .short_ = u'x'}, def, reader));
  // The first element is the name in effect: this signature was created for the field "other" and
  // still gives "xx".
  EXPECT_EQ(std::get<0>(ArgSig::unapply(named)), "xx");
}

TEST(MainData, ComputedListsAndName) {
  const ArgSig shown = ArgSig::create("shown", arg{}, nullptr, FlagRead::instance());
  const ArgSig hidden = ArgSig::create("hidden", arg{.hidden = true}, nullptr, FlagRead::instance());
  // The hidden signature is passed twice to show that flattening keeps order and duplicates,
  // giving three entries, while rendering drops both hidden ones and leaves one.
  auto data = MainData<int>::create("runMain", main{}, {hidden, shown, hidden},
                                    [](const std::any&, const std::vector<std::any>&) { return 1; });
  ASSERT_EQ(data.flattenedArgSigs().size(), 3u);
  EXPECT_EQ(data.flattenedArgSigs()[0].first, hidden);
  EXPECT_EQ(data.flattenedArgSigs()[0].second, hidden.reader);
  EXPECT_EQ(data.renderedArgSigs(), std::vector<ArgSig>{shown});
  EXPECT_EQ(data.name(kebab), "run-main");
  EXPECT_EQ(data.mappedName(kebab), "run-main");
  EXPECT_EQ(data.name(&Util::nullNameMapper), "runMain");

  auto named = MainData<int>::create("apply", main{.name = "tool", .doc = "Does things."}, {hidden},
                                     [](const std::any&, const std::vector<std::any>&) { return 1; });
  // An explicit name bypasses the mapper here too, as it does for a single option.
  EXPECT_EQ(named.name(kebab), "tool");
  EXPECT_EQ(named.mappedName(kebab), std::nullopt);
  EXPECT_EQ(named.doc(), "Does things.");
  EXPECT_TRUE(named.renderedArgSigs().empty());

  auto apply = MainData<int>::create("apply", main{}, {}, [](const std::any&, const std::vector<std::any>&) { return 1; });
  EXPECT_EQ(apply.name(kebab), "apply");
  EXPECT_EQ(apply, apply);
  auto copy = apply;
  EXPECT_EQ(copy, apply);
  EXPECT_EQ(copy.hash(), apply.hash());
  // Equal name, settings and empty list are not enough: data from a separate create call differs,
  // whereas a copy stays equal to its source.
  auto sameButOtherBuild =
      MainData<int>::create("apply", main{}, {}, [](const std::any&, const std::vector<std::any>&) { return 1; });
  EXPECT_FALSE(sameButOtherBuild == apply);
}

}  // namespace
