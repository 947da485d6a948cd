// resolver_tool <group:artifact:version> <repository>...
// Resolves a module into the download cache of the environment and prints its class path, one file a line.
// Exit code 1 with the error on standard error when that fails.
#include <iostream>

#include "platform/Errors.hpp"
#include "resolver/Cache.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: resolver_tool <group:artifact:version> <repository>...\n";
    return 2;
  }
  try {
    std::vector<resolver::Repository> repositories;
    for (int i = 2; i < argc; ++i) repositories.push_back(resolver::repositoryOf(argv[i]));
    resolver::FileCache cache(resolver::CacheSettings::fromEnvironment(), resolver::ProgressLogger::standard());
    for (const auto& f : resolver::fetchClassPath({argv[1]}, repositories, cache)) std::cout << f.string() << "\n";
    cache.logger().stop();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << platform::describe(e) << "\n";
    return 1;
  }
}
