// Measures how long spq-cat -follow takes to write out a frame once it is written whole: starts
// spq-cat -follow -format=raw on a fresh queue file, then appends frames one at a time, the prefix
// and the payload in separate writes, and times each from the write that completes it to its line
// arriving on spq-cat's standard output. Prints the median, the 99th percentile and the largest.
//
//   follow_latency SPQ_CAT [FRAMES]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/queue_file.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

bool Append(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  if (fd < 0) return false;
  const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return ok;
}

// Reads from `fd` until a line feed has arrived (or 10 s pass); false on the deadline or the end.
bool ReadLine(int fd, std::string& pending) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (pending.find('\n') == std::string::npos) {
    if (Clock::now() > deadline) return false;
    struct pollfd p {
      fd, POLLIN, 0
    };
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    pending.append(buf, static_cast<size_t>(n));
  }
  pending.erase(0, pending.find('\n') + 1);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: follow_latency SPQ_CAT [FRAMES]\n");
    return 2;
  }
  const int frames = argc > 2 ? std::atoi(argv[2]) : 200;
  char dir_template[] = "/tmp/follow_latency_XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return 1;
  const std::string dir = dir_template;
  const std::string path = dir + "/bench.latency.m.1.log";
  if (!spq_testing::WriteFile(path, spq_testing::LengthPrefixed(spq_testing::EncodeHeader({})))) {
    return 1;
  }

  int out[2];
  if (::pipe(out) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string follow = "-follow", raw = "-format=raw";
  std::vector<char*> args = {argv[1], raw.data(), follow.data(), const_cast<char*>(path.c_str()),
                             nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[1], &actions, nullptr, args.data(), environ) != 0) return 1;
  ::close(out[1]);

  std::vector<double> micros;
  std::string pending;
  for (int i = 0; i < frames; ++i) {
    const std::string frame = spq_testing::Frame("{\"seq\":" + std::to_string(i) + "}");
    if (!Append(path, frame.substr(0, 6))) return 1;
    // Give the reader time to see the prefix alone and go back to waiting.
    ::poll(nullptr, 0, 2);
    const auto start = Clock::now();
    if (!Append(path, frame.substr(6)) || !ReadLine(out[0], pending)) {
      std::fprintf(stderr, "follow_latency: frame %d did not come out\n", i);
      return 1;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::unlink(path.c_str());
  ::rmdir(dir.c_str());

  std::sort(micros.begin(), micros.end());
  std::printf(
      "follow latency over %d frames (write of the payload to its line out): median %.0f us, "
      "p99 %.0f us, max %.0f us; exit status %d after SIGTERM\n",
      frames, micros[micros.size() / 2], micros[micros.size() * 99 / 100], micros.back(),
      WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}
