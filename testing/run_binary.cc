#include "testing/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace spq_testing {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const char* what) {
  std::perror(what);
  std::abort();
}

std::vector<char*> CStrings(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (std::string& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// A pseudo-terminal in raw mode, so that bytes pass through it unchanged: the read end (the
// master) and the end the child writes to.
void OpenTerminal(int& master, int& slave) {
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) Fail("posix_openpt");
  slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) Fail("open pty");
  struct termios raw;
  if (tcgetattr(slave, &raw) != 0) Fail("tcgetattr");
  cfmakeraw(&raw);
  if (tcsetattr(slave, TCSANOW, &raw) != 0) Fail("tcsetattr");
}

}  // namespace

bool TerminalsAvailable() {
  static const bool available = [] {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return false;
    bool ok = grantpt(master) == 0 && unlockpt(master) == 0;
    if (ok) {
      int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
      ok = slave >= 0;
      if (ok) close(slave);
    }
    close(master);
    return ok;
  }();
  return available;
}

namespace {

// The two ends of the child's stdout: a pipe, or a pseudo-terminal's master and slave.
struct StdoutEnds {
  int read = -1;
  int write = -1;
};

StdoutEnds MakeStdout(const RunOptions& o) {
  StdoutEnds ends;
  if (o.stdout_terminal) {
    OpenTerminal(ends.read, ends.write);
    return ends;
  }
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) Fail("pipe");
  return {pipe_ends[0], pipe_ends[1]};
}

// The read end of a pipe already holding `data` and closed behind it, so that the child can read
// it whenever it likes and nothing here waits for the child.
int MakeStdin(const std::string& data) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) Fail("pipe");
  if (data.size() > 65536 && fcntl(ends[1], F_SETPIPE_SZ, 1 << 20) < 0) Fail("F_SETPIPE_SZ");
  if (data.size() > (1u << 20) ||
      write(ends[1], data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
    Fail("stdin_data");
  }
  close(ends[1]);
  return ends[0];
}

// Points fd 1 where `o` asks; false when that cannot be done.
bool SetUpStdout(const RunOptions& o, int out_w) {
  if (o.close_stdout) return close(1) == 0;
  if (o.stdout_path.empty()) return dup2(out_w, 1) >= 0;
  int fd = open(o.stdout_path.c_str(), O_WRONLY);
  return fd >= 0 && dup2(fd, 1) >= 0 && (fd == 1 || close(fd) == 0);
}

// Runs in the forked child, so it only makes system calls: everything else is prepared before
// the fork.
[[noreturn]] void ExecChild(const std::string& path, const RunOptions& o, int in_r, int out_w,
                            int err_w, char* const* argv, char* const* envp) {
  // Standard input first, so that its descriptor cannot land on a stdout that is to stay closed.
  int in_fd = o.close_stdin ? -1 : in_r >= 0 ? in_r : open("/dev/null", O_RDONLY);
  if (in_fd > 0) {
    dup2(in_fd, 0);
    close(in_fd);
  }
  if (o.close_stdin) close(0);
  if ((o.close_stderr ? close(2) != 0 : dup2(err_w, 2) < 0) || !SetUpStdout(o, out_w)) _exit(126);
  if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
  std::signal(SIGPIPE, o.ignore_sigpipe ? SIG_IGN : SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  if (o.block_sigpipe) sigaddset(&set, SIGPIPE);
  sigprocmask(SIG_SETMASK, &set, nullptr);
  if (o.address_space_limit) {
    const rlimit limit{*o.address_space_limit, *o.address_space_limit};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
  }
  execve(path.c_str(), argv, envp);
  _exit(127);
}

// Reads both outputs until both are closed, honouring close_stdout_after, and kills the child
// once the deadline has passed. A pseudo-terminal's master reports the end (EIO) once the child
// and everything it started have closed the slave side.
void Drain(pid_t pid, int out_r, int err_r, const RunOptions& o, RunResult& r) {
  struct pollfd fds[2] = {{out_r, POLLIN, 0}, {err_r, POLLIN, 0}};
  int open_count = err_r >= 0 ? 2 : 1;
  if (err_r < 0) fds[1].fd = -1;
  const Clock::time_point deadline = Clock::now() + o.timeout;
  char buf[65536];
  while (open_count > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    int ready =
        poll(fds, 2, r.timed_out ? -1 : static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      Fail("poll");
    }
    if (ready == 0) {
      kill(pid, SIGKILL);
      r.timed_out = true;
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      std::string& dst = i == 0 ? r.out : r.err;
      if (n > 0) dst.append(buf, static_cast<size_t>(n));
      if (n > 0 && i == 0) {
        r.out_size += static_cast<size_t>(n);
        if (o.keep_out_tail && r.out.size() > 2 * *o.keep_out_tail + sizeof buf) {
          r.out.erase(0, r.out.size() - *o.keep_out_tail);
        }
      }
      // Counted over all that arrived: `out` may keep only its tail.
      bool stop_out = i == 0 && o.close_stdout_after && r.out_size >= *o.close_stdout_after;
      if (n <= 0 || stop_out) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

std::string BinaryFromEnv(const char* name) {
  const char* p = std::getenv(name);
  if (p == nullptr) {
    std::fprintf(stderr, "%s is not set: run the tests through ctest\n", name);
    std::abort();
  }
  // Absolute, so that tests may start the binary from another working directory.
  return std::filesystem::absolute(p).string();
}

}  // namespace

RunResult RunBinary(const std::string& path, const RunOptions& options) {
  std::vector<std::string> argv = options.argv;
  std::vector<std::string> env;
  for (const auto& [k, v] : options.env) env.push_back(k + "=" + v);
  std::vector<char*> c_argv = CStrings(argv);
  std::vector<char*> c_env = CStrings(env);

  StdoutEnds out = MakeStdout(options);
  int err_pipe[2];
  if (pipe2(err_pipe, O_CLOEXEC) != 0) Fail("pipe");
  int err_r = err_pipe[0];
  if (options.stderr_terminal) {
    // The pipe's ends give way to the terminal's: the master is read, the child writes the slave.
    close(err_pipe[0]);
    close(err_pipe[1]);
    OpenTerminal(err_pipe[0], err_pipe[1]);
    err_r = err_pipe[0];
  }
  if (options.broken_stderr || options.merge_stderr) {
    // Closed before the fork, so no process holds a read end of the child's stderr pipe.
    close(err_r);
    err_r = -1;
  }
  int in_r = options.stdin_data ? MakeStdin(*options.stdin_data) : -1;
  pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    ExecChild(path, options, in_r, out.write, options.merge_stderr ? out.write : err_pipe[1],
              c_argv.data(), c_env.data());
  }
  if (in_r >= 0) close(in_r);
  close(out.write);
  close(err_pipe[1]);
  if (options.on_start) options.on_start(pid);
  RunResult r;
  Drain(pid, out.read, err_r, options, r);
  if (options.keep_out_tail && r.out.size() > *options.keep_out_tail) {
    r.out.erase(0, r.out.size() - *options.keep_out_tail);
  }
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) Fail("wait4");
  }
  r.peak_rss_kib = usage.ru_maxrss;
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.term_signal = WTERMSIG(status);
  return r;
}

std::string DumpBinary() { return BinaryFromEnv("SPQ_DUMP"); }

std::string CheckBinary() { return BinaryFromEnv("SPQ_CHECK"); }

// The test runner has room for two variables only (see spq_tests in CMakeLists.txt), so spq-cat,
// built into the same folder, is found beside spq-dump unless SPQ_CAT names it.
std::string CatBinary() {
  if (std::getenv("SPQ_CAT") != nullptr) return BinaryFromEnv("SPQ_CAT");
  return (std::filesystem::path(DumpBinary()).parent_path() / "spq-cat").string();
}

}  // namespace spq_testing
