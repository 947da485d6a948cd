/*
 * Builds a Maven-layout repository on disk under root_, from colon-separated coordinates. Free
 * functions make the XML fragments and the jar bytes, path() turns coordinates into a file
 * location, and write() stores each file, with its SHA-1 beside it on request. module() writes a
 * POM and a jar in one call, while listing() reads a line-based text and feeds each block it finds
 * to pom() and jar(). XML values are inserted without escaping, so callers must pass text that is
 * already valid there.
 */
#include "TestRepo.hpp"

#include <sstream>

#include "resolver/Sha1.hpp"
#include "support/TestSupport.hpp"

namespace resolvertest {

namespace fs = std::filesystem;

namespace {
// Empty parts at the start or in the middle are kept, so "g:a::test" gives four parts, the third
// empty. A trailing colon adds no part: "g:a:" gives two. Callers index the result directly, so
// the coordinates must have the parts they read.
std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> parts;
  std::stringstream in(s);
  std::string p;
  while (std::getline(in, p, ':')) parts.push_back(p);
  return parts;
}
}  // namespace

std::string sha1Hex(const std::string& content) {
  resolver::Sha1 sha;
  sha.update(content.data(), content.size());
  return sha.hexDigest();
}

// Parts after the version may come in either order: "optional" sets the flag, and other text
// becomes the scope. "g:a::test" yields a test-scoped dependency without a version, leaving that
// to dependency management.
std::string dep(const std::string& coordinates, const std::string& extra) {
  auto p = split(coordinates);
  std::string s = "<dependency><groupId>" + p[0] + "</groupId><artifactId>" + p[1] + "</artifactId>";
  if (p.size() > 2 && !p[2].empty()) s += "<version>" + p[2] + "</version>";
  for (std::size_t i = 3; i < p.size(); ++i) {
    if (p[i] == "optional") s += "<optional>true</optional>";
    else s += "<scope>" + p[i] + "</scope>";
  }
  return s + extra + "</dependency>";
}

std::string deps(const std::vector<std::string>& coordinates) {
  if (coordinates.empty()) return "";
  std::string s = "<dependencies>";
  for (const auto& c : coordinates) s += dep(c);
  return s + "</dependencies>";
}

// For "org.x:lib:1" with "jar" and "sources" this gives org/x/lib/1/lib-1-sources.jar under root_.
// Dots become slashes in the group only, and parts after the third are ignored.
fs::path TestRepo::path(const std::string& coordinates, const std::string& ext, const std::string& classifier) const {
  auto p = split(coordinates);
  std::string g = p[0];
  for (char& c : g)
    if (c == '.') c = '/';
  return root_ / g / p[1] / p[2] / (p[1] + "-" + p[2] + (classifier.empty() ? "" : "-" + classifier) + "." + ext);
}

void TestRepo::write(const fs::path& p, const std::string& content, bool withSha1) {
  testsupport::writeFile(p, content);
  // The suffix is appended to the full name, as in lib-1.jar.sha1, and the digest covers exactly
  // the text passed in.
  if (withSha1) testsupport::writeFile(p.string() + ".sha1", sha1Hex(content));
}

void TestRepo::pom(const std::string& coordinates, const std::string& body, bool withSha1) {
  auto p = split(coordinates);
  std::string s = "<?xml version=\"1.0\"?>\n<project>";
  if (!p[0].empty()) s += "<groupId>" + p[0] + "</groupId>";
  s += "<artifactId>" + p[1] + "</artifactId>";
  // A fourth part "inherit-version" leaves the version out of the XML, as for a POM that takes it
  // from its parent, while the file path still uses the third part.
  if (p.size() < 4 || p[3] != "inherit-version") s += "<version>" + p[2] + "</version>";
  s += body + "</project>\n";
  rawPom(coordinates, s, withSha1);
}

void TestRepo::rawPom(const std::string& coordinates, const std::string& text, bool withSha1) {
  write(path(coordinates, "pom"), text, withSha1);
}

std::string emptyZip(const std::string& comment) {
  // The end record alone (no entries, the directory empty and at offset 0), then the comment.
  std::string zip("PK\x05\x06", 4);
  zip.append(16, '\0');
  // The comment length is two bytes, low byte first: 300 characters give 0x2C, then 0x01. A
  // comment may therefore have at most 65535 bytes.
  zip += static_cast<char>(comment.size() & 0xFF);
  zip += static_cast<char>(comment.size() >> 8);
  return zip + comment;
}

void TestRepo::jar(const std::string& coordinates, const std::string& classifier, bool withSha1) {
  // The coordinates in the zip comment give jars of different modules different bytes, hence
  // different checksums, though none has entries.
  write(path(coordinates, "jar", classifier), emptyZip("jar of " + coordinates + (classifier.empty() ? "" : ":" + classifier)),
        withSha1);
}

void TestRepo::module(const std::string& coordinates, const std::vector<std::string>& dependencies,
                      const std::string& extra) {
  pom(coordinates, "<packaging>jar</packaging>" + deps(dependencies) + extra);
  jar(coordinates);
}

void TestRepo::listing(const std::string& text) {
  std::string coordinates, head, management, dependencies;
  bool withJar = false;
  // A block is written only once it is complete: at the next "A" line, or after the loop for the
  // last one. Before the first "A" line there are no coordinates, so nothing is written.
  auto flush = [&] {
    if (coordinates.empty()) return;
    std::string body = head;
    if (!management.empty()) body += "<dependencyManagement><dependencies>" + management + "</dependencies></dependencyManagement>";
    if (!dependencies.empty()) body += "<dependencies>" + dependencies + "</dependencies>";
    pom(coordinates, body);
    if (withJar) jar(coordinates);
  };
  // An empty value drops the whole element, so "relocation->new.g::2" names a group and a version
  // but no artifact.
  auto element = [](const std::string& name, const std::string& value) {
    return value.empty() ? "" : "<" + name + ">" + value + "</" + name + ">";
  };
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::stringstream words(line);
    std::string first, word;
    words >> first;
    if (first == "A") {
      flush();
      words >> coordinates;
      head.clear();
      management.clear();
      dependencies.clear();
      withJar = false;
      while (words >> word) {
        std::size_t eq = word.find('=');
        if (word.rfind("packaging=", 0) == 0) {
          head += element("packaging", word.substr(eq + 1));
        } else if (word.rfind("parent=", 0) == 0) {
          auto c = split(word.substr(eq + 1));
          head += "<parent>" + element("groupId", c[0]) + element("artifactId", c[1]) + element("version", c[2]) +
                  "</parent>";
        } else if (word == "jars=[main]") {
          withJar = true;
        } else if (word.rfind("relocation->", 0) == 0) {
          auto c = split(word.substr(std::string("relocation->").size()));
          head += "<distributionManagement><relocation>" + element("groupId", c[0]) + element("artifactId", c[1]) +
                  element("version", c[2]) + "</relocation></distributionManagement>";
        }
      }
    } else if (first == "dep:" || first == "managed:") {
      words >> word;
      std::string extra, attributes;
      std::size_t brace = word.find('{');
      if (brace != std::string::npos) {
        // The 2 accounts for both braces: "g:a:1{scope=test}" has 17 characters with the brace at
        // 5, so 10 are taken, "scope=test". The closing brace must end the word, and attributes
        // can't contain spaces.
        attributes = word.substr(brace + 1, word.size() - brace - 2);
        word = word.substr(0, brace);
      }
      auto c = split(word);
      std::string exclusions;
      std::stringstream parts(attributes);
      std::string part;
      while (std::getline(parts, part, ',')) {
        std::size_t eq = part.find('=');
        std::string key = part.substr(0, eq), value = part.substr(eq + 1);
        if (key == "excl") {
          auto e = split(value);
          // The group "(none)" produces an exclusion without a groupId element.
          exclusions += "<exclusion>" + (e[0] == "(none)" ? "" : element("groupId", e[0])) +
                        element("artifactId", e[1]) + "</exclusion>";
        } else {
          extra += element(key, value);
        }
      }
      if (!exclusions.empty()) extra += "<exclusions>" + exclusions + "</exclusions>";
      std::string d = "<dependency>" + element("groupId", c[0]) + element("artifactId", c[1]) +
                      (c[2] == "-" ? "" : element("version", c[2])) + extra + "</dependency>";
      (first == "dep:" ? dependencies : management) += d;
    }
  }
  flush();
}

void TestRepo::metadata(const std::string& groupArtifact, const std::vector<std::string>& versions) {
  auto p = split(groupArtifact);
  std::string g = p[0];
  for (char& c : g)
    if (c == '.') c = '/';
  std::string s = "<?xml version=\"1.0\"?>\n<metadata><groupId>" + p[0] + "</groupId><artifactId>" + p[1] +
                  "</artifactId><versioning><versions>";
  for (const auto& v : versions) s += "<version>" + v + "</version>";
  s += "</versions></versioning></metadata>\n";
  // The version list sits beside the version folders, not inside one, and keeps the order given.
  write(root_ / g / p[1] / "maven-metadata.xml", s, true);
}

}  // namespace resolvertest
