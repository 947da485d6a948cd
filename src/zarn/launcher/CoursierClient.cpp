#include "zarn/launcher/CoursierClient.hpp"

#include <stdexcept>

#include "os/Path.hpp"
#include "platform/Environment.hpp"
#include "platform/Errors.hpp"
#include "platform/Text.hpp"
#include "resolver/Cache.hpp"
#include "resolver/Proxy.hpp"
#include "zarn/client/BuildInfo.hpp"

#ifndef ZARN_ORGANIZATION
#error "ZARN_ORGANIZATION must name the organisation of the engine artifact"
#endif

namespace zarn::launcher {

namespace {

// The pieces of ZARN_LOCAL_TEST_REPO split at ":", with empty pieces at the end dropped, except that an
// empty value is one empty piece (which then fails as a path).
std::vector<std::string> splitLocalRepos(const std::string& value) {
  std::vector<std::string> pieces;
  for (std::string_view piece : platform::text::split(value, ':')) pieces.emplace_back(piece);
  if (value.empty()) return pieces;
  while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  return pieces;
}

// The local test repositories first, then the default list. A piece that is no absolute path fails with the
// path model's error, before anything is downloaded.
std::vector<resolver::Repository> engineRepositories() {
  std::vector<resolver::Repository> repositories;
  if (auto local = platform::env::get("ZARN_LOCAL_TEST_REPO")) {
    for (const auto& piece : splitLocalRepos(*local)) {
      std::string uri = os::Path::apply(std::string_view(piece)).toURI();
      while (uri.size() > 8 && uri.back() == '/') uri.pop_back();
      repositories.push_back(resolver::Repository{uri});
    }
  }
  for (auto& r : resolver::defaultRepositories()) repositories.push_back(std::move(r));
  return repositories;
}

}  // namespace

std::vector<std::string> CoursierClient::resolveZarnDaemon() {
  std::shared_ptr<resolver::ProgressLogger> logger = resolver::ProgressLogger::standard();
  try {
    resolver::FileCache cache(resolver::CacheSettings::fromEnvironment(), logger);
    std::vector<resolver::Repository> repositories = engineRepositories();
    const std::string engine = std::string(ZARN_ORGANIZATION) + ":zarn-runner-daemon_3:" + client::BuildInfo::zarnVersion();
    std::vector<std::filesystem::path> files = resolver::fetchClassPath({engine}, repositories, cache);
    logger->stop();
    std::vector<std::string> classPath;
    classPath.reserve(files.size());
    for (const auto& f : files) classPath.push_back(f.string());
    return classPath;
  } catch (const resolver::ResolverError& e) {
    logger->stop();
    throw std::runtime_error(platform::describe(e));
  }
}

void CoursierClient::proxySetup() { resolver::proxy::setup(); }

}  // namespace zarn::launcher
