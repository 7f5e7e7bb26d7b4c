// QvsyncHomes: homes of their own beside the test's, each a qvsync process
// with its own home folder and keychain (a device of its own) against the
// test's bookstore. Only the bookstore tests link qvsync's path
// (QVSYNC_PATH).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/core/format.h"
#include "platform/core/json.h"
#include "platform/core/value.h"

extern char** environ;

namespace bookstore::testing {

template <class Base>
class QvsyncHomes : public Base {
 protected:
  struct Outcome {
    int status = -1;  // exit status, or 128 + the signal
    std::string out;
  };

  std::string home(const std::string& name) { return this->scratch() + "/home-" + name; }

  pid_t start(const std::string& name, std::vector<std::string> args, int* outFd, int* errFd = nullptr) {
    args.insert(args.begin(), {QVSYNC_PATH, "--server", this->storeURL()});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{"QV_HOME=" + home(name), "XDG_CONFIG_HOME=" + home(name) + "/config"};
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("QV_HOME=", 0) != 0 && entry.rfind("XDG_CONFIG_HOME=", 0) != 0) env.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int pipeFds[2];
    int errFds[2] = {-1, -1};
    EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    if (errFd) { EXPECT_EQ(::pipe2(errFds, O_CLOEXEC), 0); }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    if (errFd) posix_spawn_file_actions_adddup2(&actions, errFds[1], 2);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, QVSYNC_PATH, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    *outFd = pipeFds[0];
    if (errFd) {
      ::close(errFds[1]);
      *errFd = errFds[0];
    }
    return pid;
  }
  static std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    ::close(fd);
    return text;
  }
  static Outcome finish(pid_t pid, int outFd) {
    Outcome o;
    o.out = drain(outFd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return o;
  }
  Outcome run(const std::string& name, std::vector<std::string> args) {
    int fd = -1;
    const pid_t pid = start(name, std::move(args), &fd);
    return finish(pid, fd);
  }
  // Runs and keeps what the command said on standard error too (which is
  // read first: for commands that say little on standard output).
  Outcome runWithErrors(const std::string& name, std::vector<std::string> args, std::string* err) {
    int fd = -1, errFd = -1;
    const pid_t pid = start(name, std::move(args), &fd, &errFd);
    *err = drain(errFd);
    return finish(pid, fd);
  }
  // Runs and expects success.
  std::string ok(const std::string& name, std::vector<std::string> args) {
    const std::string what = name + ": " + args.front();
    const Outcome o = run(name, std::move(args));
    EXPECT_EQ(o.status, 0) << what << "\n" << o.out;
    return o.out;
  }
  // The live marks of a home, as texts in place order: "chapter:start note"
  // (a bookmark's note is empty).
  std::vector<std::string> marksOf(const std::string& name, const std::string& book, bool* allSent = nullptr) {
    const auto value = pf::jsonParse(ok(name, {"marks", book}));
    std::vector<std::string> out;
    if (allSent) *allSent = true;
    if (!value || !value->dictionary()) return out;
    const pf::Value marks = value->dictionary()->get("marks");
    for (const auto& m : marks.array() ? *marks.array() : pf::Array()) {
      const pf::Dictionary& d = *m.dictionary();
      if (allSent && d.get("unsent").boolValue()) *allSent = false;
      out.push_back(pf::format("%d:%d %@", d.get("chapter").intValue(), d.get("start").intValue(),
                               d.get("note").stringValue()));
    }
    return out;
  }
};

}  // namespace bookstore::testing
