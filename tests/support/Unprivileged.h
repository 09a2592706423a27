// Checks that only hold for a user whom file permissions bind, run as such a user also by root.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Runs `check` as a user whom the files' permissions bind: the superuser may write any file, so as
// root it runs in a child that has become the unprivileged user nobody, who then owns `owned`.
// `check` returns what differs from the expected outcome, empty when nothing does; the child writes
// it to stderr, where the failure message shows it.
inline void ExpectAsUnprivilegedUser(const std::vector<std::string>& owned,
                                     const std::function<std::string()>& check) {
  if (::geteuid() != 0) {
    EXPECT_EQ(check(), "");
    return;
  }
  constexpr uid_t Nobody = 65534;
  for (const std::string& path : owned) ASSERT_EQ(::chown(path.c_str(), Nobody, Nobody), 0) << path;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto runAsNobody = [&] {
    if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) {
      std::fprintf(stderr, "could not become the user nobody: %s\n", std::strerror(errno));
      std::exit(2);
    }
    const std::string differs = check();
    std::fputs(differs.c_str(), stderr);
    std::exit(differs.empty() ? 0 : 1);
  };
  EXPECT_EXIT(runAsNobody(), ::testing::ExitedWithCode(0), "");
}
