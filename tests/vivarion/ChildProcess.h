#ifndef VIVARION_TESTS_CHILDPROCESS_H
#define VIVARION_TESTS_CHILDPROCESS_H

// Runs a piece of a test in a child process, for what may crash or hang.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace vivtest {

// Runs the function in a child process, which a time limit ends; answers
// what it returned, or how the child died: "hung", "killed by signal N",
// "killed by exit N" (the sanitizers end a process they report on with an
// exit code) or "killed by an exception".
inline std::string InChild(const std::function<std::string()>& run, unsigned int n_seconds = 60) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  std::fflush(nullptr);
  const pid_t n_child = fork();
  if (n_child == 0) {
    close(fds[0]);
    alarm(n_seconds);
    std::string str_result;
    try {
      str_result = run();
    } catch (...) {
      str_result = "killed by an exception";  // as the process would be
    }
    if (write(fds[1], str_result.data(), str_result.size()) < 0) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  // The child's own alarm may be taken over by what it runs: past a few
  // seconds more it is ended from here.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(n_seconds + 5);
  std::string str_result;
  bool b_ended_here = false;
  for (;;) {
    const auto n_left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd wait_for{fds[0], POLLIN, 0};
    if (n_left.count() <= 0 || poll(&wait_for, 1, static_cast<int>(n_left.count())) == 0) {
      kill(n_child, SIGKILL);
      b_ended_here = true;
      break;
    }
    char buffer[4096];
    const ssize_t n_read = read(fds[0], buffer, sizeof buffer);
    if (n_read <= 0) break;
    str_result.append(buffer, static_cast<size_t>(n_read));
  }
  close(fds[0]);
  int n_status = 0;
  waitpid(n_child, &n_status, 0);
  if (b_ended_here) return "hung";
  if (WIFSIGNALED(n_status))
    return WTERMSIG(n_status) == SIGALRM ? "hung" : "killed by signal " + std::to_string(WTERMSIG(n_status));
  if (WIFEXITED(n_status) && WEXITSTATUS(n_status) != 0) return "killed by exit " + std::to_string(WEXITSTATUS(n_status));
  return str_result;
}

}  // namespace vivtest

#endif
