#include "resolver/jvm/LoopbackRepo.hpp"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/Process.hpp"
#include "resolver/jvm/JvmPlatform.hpp"

namespace jvmtest {

namespace fs = std::filesystem;

LoopbackRepo::LoopbackRepo() {
  fs::create_directories(dir_ / "www/maven");
  fs::create_directories(dir_ / "www/jdk");
  platform::ProcessSpec spec;
  // Port 0: the system picks a free port, which the server prints on its first line.
  spec.argv = {"python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", (dir_ / "www").string(),
               "0"};
  spec.in = platform::Redirect::discard();
  spec.out = platform::Redirect::pipe();
  spec.err = platform::Redirect::file((dir_ / "server.log").string());
  server_.emplace(platform::Process::start(spec));
  std::string line;
  char c;
  while (::read(server_->stdoutFd(), &c, 1) == 1 && c != '\n') line += c;
  std::size_t port = line.find(" port ");
  if (port == std::string::npos) {
    stop();
    throw std::runtime_error("the test HTTP server did not start: " + line);
  }
  baseUrl_ = "http://127.0.0.1:" + std::to_string(std::stoi(line.substr(port + 6)));
}

LoopbackRepo::~LoopbackRepo() { stop(); }

void LoopbackRepo::stop() {
  if (!server_) return;
  ::kill(server_->pid(), SIGTERM);
  server_->waitFor();
  server_.reset();
}

std::string LoopbackRepo::addRuntime(const std::string& file, const std::vector<Entry>& entries) {
  fs::path path = dir_ / "www/jdk" / file;
  Format format = file.ends_with(".zip") ? Format::Zip : file.ends_with(".tar.xz") ? Format::TarXz : Format::TarGz;
  writeArchive(path, format, entries);
  std::string type = format == Format::Zip ? "zip" : format == Format::TarXz ? "txz" : "tgz";
  return type + "+" + baseUrl_ + "/jdk/" + file;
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

int LoopbackRepo::requestsFor(const std::string& path) const {
  std::ifstream log(dir_ / "server.log");
  std::string line;
  int count = 0;
  const std::string request = "\"GET " + path + " HTTP";
  while (std::getline(log, line)) {
    if (line.find(request) != std::string::npos) ++count;
  }
  return count;
}

}  // namespace jvmtest
