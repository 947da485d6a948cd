// Runs commands a number of times, interleaved (one run of each in turn, so that all of them see the same
// machine), and prints for each command, one line each: the median wall time in milliseconds, the peak
// resident memory in KiB, the mean minor page faults and mean context switches (voluntary and involuntary)
// per run, and the mean CPU time (user and system) per run in milliseconds. Started from this small
// process, a child's memory before it runs the command stays far below what is measured, and no interpreter
// adds its own start-up to the times. Standard input is /dev/null and standard output is discarded.
//
//   repeat <runs> <command> <arg>... [--- <command> <arg>...]...

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Command {
  std::vector<char*> argv;
  std::vector<double> times;
  long peak = 0;
  long minflt = 0;
  long switches = 0;
  double cpu = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: repeat <runs> <command> <arg>... [--- <command> <arg>...]...\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::vector<Command> commands(1);
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "---") == 0) {
      commands.emplace_back();
      continue;
    }
    commands.back().argv.push_back(argv[i]);
  }
  for (auto& c : commands) {
    if (c.argv.empty()) {
      std::fprintf(stderr, "repeat: empty command\n");
      return 2;
    }
    c.argv.push_back(nullptr);
  }
  for (int i = 0; i < runs; ++i) {
    for (auto& c : commands) {
      const auto start = std::chrono::steady_clock::now();
      pid_t pid = ::fork();
      if (pid == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open("/dev/null", O_WRONLY);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::execvp(c.argv[0], c.argv.data());
        ::_exit(127);
      }
      int status = 0;
      struct rusage usage {};
      ::wait4(pid, &status, 0, &usage);
      c.times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      c.peak = std::max(c.peak, usage.ru_maxrss);
      c.minflt += usage.ru_minflt;
      c.switches += usage.ru_nvcsw + usage.ru_nivcsw;
      c.cpu += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "run %d of %s failed\n", i, c.argv[0]);
        return 1;
      }
    }
  }
  for (auto& c : commands) {
    std::sort(c.times.begin(), c.times.end());
    std::printf("%.3f %ld %.1f %.1f %.3f\n", c.times[c.times.size() / 2], c.peak,
                static_cast<double>(c.minflt) / runs, static_cast<double>(c.switches) / runs, c.cpu / runs);
  }
  return 0;
}
