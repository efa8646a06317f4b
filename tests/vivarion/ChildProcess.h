#ifndef VIVARION_TESTS_CHILDPROCESS_H
#define VIVARION_TESTS_CHILDPROCESS_H

// Runs a piece of a test in a child process, for what may crash or hang.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
  std::string str_result;
  char buffer[4096];
  ssize_t n_read = 0;
  while ((n_read = read(fds[0], buffer, sizeof buffer)) > 0) str_result.append(buffer, static_cast<size_t>(n_read));
  close(fds[0]);
  int n_status = 0;
  waitpid(n_child, &n_status, 0);
  if (WIFSIGNALED(n_status))
    return WTERMSIG(n_status) == SIGALRM ? "hung" : "killed by signal " + std::to_string(WTERMSIG(n_status));
  if (WIFEXITED(n_status) && WEXITSTATUS(n_status) != 0) return "killed by exit " + std::to_string(WEXITSTATUS(n_status));
  return str_result;
}

}  // namespace vivtest

#endif
