/*
 * Builds a small web site in a temporary folder and serves it over loopback HTTP: Maven modules
 * under www/maven, runtime archives under www/jdk. A test first adds runtimes, then puts the
 * addresses it gets back into the JSON of an index. Files are written straight into the served
 * folder, so they can be added while the server runs.
 */
#include "resolver/jvm/LoopbackRepo.hpp"

#include <stdexcept>

#include "resolver/jvm/JvmPlatform.hpp"

namespace jvmtest {

namespace fs = std::filesystem;

// The base URL is copied because it must outlive the server: tests compare messages with it after
// stop().
LoopbackRepo::LoopbackRepo() {
  fs::create_directories(dir_ / "www/maven");
  fs::create_directories(dir_ / "www/jdk");
  testsupport::RepoServer::Options options;
  options.root = dir_ / "www";
  server_.emplace(options);
  baseUrl_ = server_->url();
}

LoopbackRepo::~LoopbackRepo() = default;

// Destroys the server but leaves its files and the base URL.
void LoopbackRepo::stop() { server_.reset(); }

std::string LoopbackRepo::addRuntime(const std::string& file, const std::vector<Entry>& entries) {
  fs::path path = dir_ / "www/jdk" / file;
  // Any ending other than .zip and .tar.xz gives a gzipped tar.
  Format format = file.ends_with(".zip") ? Format::Zip : file.ends_with(".tar.xz") ? Format::TarXz : Format::TarGz;
  writeArchive(path, format, entries);
  std::string type = format == Format::Zip ? "zip" : format == Format::TarXz ? "txz" : "tgz";
  return type + "+" + baseUrl_ + "/jdk/" + file;
}

std::string LoopbackRepo::indexJarPath(const std::string& version) {
  std::string name = resolver::jvm::JvmPlatform::current().indexModule();
  return "io/get-coursier/jvm/indices/" + name + "/" + version + "/" + name + "-" + version + ".jar";
}

void LoopbackRepo::addIndex(const std::string& version, const std::string& json) {
  auto platform = resolver::jvm::JvmPlatform::current();
  std::string name = platform.indexModule();
  fs::path folder = dir_ / "www/maven/io/get-coursier/jvm/indices" / name / version;
  fs::create_directories(folder);
  testsupport::writeFile(folder / (name + "-" + version + ".pom"),
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<project><modelVersion>4.0.0</modelVersion>"
                         "<groupId>io.get-coursier.jvm.indices</groupId><artifactId>" + name +
                             "</artifactId><version>" + version + "</version></project>\n");
  writeArchive(folder / (name + "-" + version + ".jar"), Format::Zip,
               {Entry::file("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"),
                Entry::file(platform.indexEntry(), json)});
}

// Counts GET requests only. The request log goes with the server, so ask before stop().
int LoopbackRepo::downloadsOf(const std::string& path) const {
  if (!server_) throw std::logic_error("the server was stopped");
  int count = 0;
  for (const auto& request : server_->requests()) {
    // The space after the path keeps longer paths out: "/jdk/a.tar" does not count "GET
    // /jdk/a.tar.gz HTTP/1.1".
    if (request.rfind("GET " + path + " ", 0) == 0) ++count;
  }
  return count;
}

}  // namespace jvmtest
