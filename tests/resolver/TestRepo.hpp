#pragma once
// Maven repositories that tests write: POMs from short descriptions, jars with known content and .sha1 files.

#include <filesystem>
#include <string>
#include <vector>

namespace resolvertest {

// "<dependency>" elements from "g:a:v" texts; a fourth part is a scope, "optional" marks it optional.
std::string deps(const std::vector<std::string>& coordinates);
std::string dep(const std::string& coordinates, const std::string& extra = "");

class TestRepo {
 public:
  explicit TestRepo(std::filesystem::path root) : root_(std::move(root)) {}
  const std::filesystem::path& root() const { return root_; }
  std::string fileUrl() const { return "file://" + root_.string(); }

  // A module's POM: <project> with the coordinates, then `body` (dependencies, parent, properties, ...).
  // Empty group or version leaves them out (inherited from the parent).
  void pom(const std::string& coordinates, const std::string& body = "", bool withSha1 = true);
  // The raw text of a module's POM.
  void rawPom(const std::string& coordinates, const std::string& text, bool withSha1 = true);
  // A jar whose content names it: an empty zip archive with the comment "jar of g:a:v[:classifier]".
  void jar(const std::string& coordinates, const std::string& classifier = "", bool withSha1 = true);
  // A POM with dependencies plus its jar.
  void module(const std::string& coordinates, const std::vector<std::string>& dependencies = {},
              const std::string& extra = "");
  // The modules of a listing, one a line: "A g:a:v" with "packaging=p", "parent=g:a:v", "jars=[main]" (a
  // jar; "jars=[]" none) and "relocation->g:a:v"; below it "dep: g:a:v" and "managed: g:a:v" lines in POM
  // order, the version "-" for none, and "{excl=g:a,scope=s,classifier=c}" after it ("(none)" for a
  // missing group).
  void listing(const std::string& text);
  // maven-metadata.xml listing versions.
  void metadata(const std::string& groupArtifact, const std::vector<std::string>& versions);

  std::filesystem::path path(const std::string& coordinates, const std::string& ext,
                             const std::string& classifier = "") const;

 private:
  void write(const std::filesystem::path& p, const std::string& content, bool withSha1);
  std::filesystem::path root_;
};

std::string sha1Hex(const std::string& content);

// A zip archive without entries whose comment is the text (at most 64 KiB).
std::string emptyZip(const std::string& comment);

}  // namespace resolvertest
