#pragma once
// The real vexo program in a process of its own, its messages kept in a file: for what only a
// process shows (a signal, two programs at one card).

#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vexo::testing {

// The vexo program running in a process of its own, its messages kept in a file (and what it
// prints, when `output` names a file).
class Running {
 public:
  explicit Running(const std::vector<std::string>& words, const std::string& messages,
                   const std::string& output = {})
      : messages_(messages) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int err = ::open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, STDERR_FILENO);
      if (!output.empty()) ::dup2(::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
      std::vector<char*> argv{const_cast<char*>(VEXO_BINARY)};
      for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
      argv.push_back(nullptr);
      ::execv(VEXO_BINARY, argv.data());
      ::_exit(127);
    }
  }
  void interrupt() const { ::kill(pid_, SIGINT); }
  // The exit status, -1 when it did not exit by itself.
  int wait() const {
    if (!reaped_) reaped_ = ::waitpid(pid_, &status_, 0) == pid_;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  // Whether it has ended, without waiting.
  bool exited() const {
    if (!reaped_) reaped_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
    return reaped_;
  }
  std::string messages() const {
    std::ifstream in(messages_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  pid_t pid_ = -1;
  mutable int status_ = 0;
  mutable bool reaped_ = false;
  std::string messages_;
};

}  // namespace vexo::testing
