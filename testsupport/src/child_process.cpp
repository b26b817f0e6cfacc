/*
 * Runs a program through fork and execve and sees to its end. Child::spawn prepares arguments,
 * environment and output file in the parent, then hands back the process id in a Child. wait_exit
 * polls for the end and stores the result in status_, which signal and the destructor check so
 * that a reaped id is not signalled. TempDir and read_file deal with the files such a run leaves
 * behind.
 */
#include "testsupport/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

extern char** environ;

namespace testsupport {

std::optional<Child> Child::spawn(const std::vector<std::string>& argv,
                                  const std::vector<std::string>& env,
                                  const std::filesystem::path& cwd,
                                  const std::filesystem::path& output,
                                  const std::vector<std::string>& unset) {
  // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
  // A variable given in `env` replaces the inherited one: with both, the child would see the first.
  auto overridden = [&](std::string_view entry) {
    const auto name = entry.substr(0, entry.find('=') + 1);
    for (const auto& e : env)
      if (std::string_view(e).substr(0, e.find('=') + 1) == name) return true;
    // The name still ends in '=', hence the size plus one: "HOME" in `unset` matches "HOME=".
    for (const auto& u : unset)
      if (name.size() == u.size() + 1 && name.substr(0, u.size()) == u) return true;
    return false;
  };
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e)
    if (!overridden(*e)) env_strings.emplace_back(*e);
  env_strings.insert(env_strings.end(), env.begin(), env.end());
  std::vector<char*> envp;
  // These pointers lead into env_strings, which must not change from here until execve.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& s : args) argp.push_back(s.data());
  argp.push_back(nullptr);
  const std::string dir = cwd.string();
  const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0) return std::nullopt;

  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(out);
    return std::nullopt;
  }
  if (pid == 0) {
    // A test that dies without its destructors must not leave the child running.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Failures past the fork show up as exit codes through wait_exit: 126 for the directory, 127
    // for execve.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(out, 1);
    ::dup2(out, 2);
    const int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0) ::dup2(in, 0);
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  ::close(out);
  return Child(pid);
}

Child::Child(Child&& other) noexcept : pid_(other.pid_), status_(other.status_) {
  // Without this the moved-from object's destructor would end the process the new owner holds.
  other.pid_ = -1;
}

Child::~Child() {
  if (pid_ <= 0 || status_) return;
  ::kill(pid_, SIGTERM);
  if (!wait_exit(std::chrono::seconds(5))) {
    ::kill(pid_, SIGKILL);
    // Reaps the killed child, which would otherwise stay a zombie.
    wait_exit(std::chrono::seconds(5));
  }
}

void Child::signal(int sig) const {
  if (pid_ > 0 && !status_) ::kill(pid_, sig);
}

std::optional<int> Child::wait_exit(std::chrono::milliseconds bound) {
  // Once reaped, the id may belong to another process, so the stored result is returned.
  if (status_ || pid_ <= 0) return status_;
  const auto end = std::chrono::steady_clock::now() + bound;
  for (;;) {
    int st = 0;
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      // An end by SIGTERM, signal 15, gives 143.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    // Checked after waitpid, so even a zero bound looks once.
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
  // mkdtemp fills in the X's in place; on failure path_ stays empty and the destructor removes
  // nothing.
  if (::mkdtemp(tmpl.data())) path_ = tmpl;
}

TempDir::~TempDir() {
  // Takes the error instead of letting remove_all throw it from a destructor.
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace testsupport
