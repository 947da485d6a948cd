// Runs a command a number of times, one after the other, and prints the median wall time in milliseconds and
// the peak resident memory in KiB of the runs. Started from this small process, a child's memory before it
// runs the command stays far below what is measured, and no interpreter adds its own start-up to the times.
//
//   repeat <runs> <command> <arg>...

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: repeat <runs> <command> <arg>...\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::vector<double> times;
  long peak = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::execvp(argv[2], argv + 2);
      ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    peak = std::max(peak, usage.ru_maxrss);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "run %d of %s failed\n", i, argv[2]);
      return 1;
    }
  }
  std::sort(times.begin(), times.end());
  std::printf("%.3f %ld\n", times[times.size() / 2], peak);
  return 0;
}
