#include "TestRepo.hpp"

#include <sstream>

#include "resolver/Sha1.hpp"
#include "support/TestSupport.hpp"

namespace resolvertest {

namespace fs = std::filesystem;

namespace {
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

fs::path TestRepo::path(const std::string& coordinates, const std::string& ext, const std::string& classifier) const {
  auto p = split(coordinates);
  std::string g = p[0];
  for (char& c : g)
    if (c == '.') c = '/';
  return root_ / g / p[1] / p[2] / (p[1] + "-" + p[2] + (classifier.empty() ? "" : "-" + classifier) + "." + ext);
}

void TestRepo::write(const fs::path& p, const std::string& content, bool withSha1) {
  testsupport::writeFile(p, content);
  if (withSha1) testsupport::writeFile(p.string() + ".sha1", sha1Hex(content));
}

void TestRepo::pom(const std::string& coordinates, const std::string& body, bool withSha1) {
  auto p = split(coordinates);
  std::string s = "<?xml version=\"1.0\"?>\n<project>";
  if (!p[0].empty()) s += "<groupId>" + p[0] + "</groupId>";
  s += "<artifactId>" + p[1] + "</artifactId>";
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
  zip += static_cast<char>(comment.size() & 0xFF);
  zip += static_cast<char>(comment.size() >> 8);
  return zip + comment;
}

void TestRepo::jar(const std::string& coordinates, const std::string& classifier, bool withSha1) {
  write(path(coordinates, "jar", classifier), emptyZip("jar of " + coordinates + (classifier.empty() ? "" : ":" + classifier)),
        withSha1);
}

void TestRepo::module(const std::string& coordinates, const std::vector<std::string>& dependencies,
                      const std::string& extra) {
  pom(coordinates, "<packaging>jar</packaging>" + deps(dependencies) + extra);
  jar(coordinates);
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
  write(root_ / g / p[1] / "maven-metadata.xml", s, true);
}

}  // namespace resolvertest
