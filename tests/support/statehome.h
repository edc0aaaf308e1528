// The user's private state (logonx's generator files, the lock files of the
// user's own mutexes) goes, for a whole test program, into a temporary folder
// instead of the home folder: XDG_STATE_HOME points there for the program
// and everything it starts. A test program registers it once:
//     testing::Environment *const statehome =
//         testing::AddGlobalTestEnvironment(new privatestatehome);
// Windows keeps no such state; there it does nothing.
#pragma once

#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

class privatestatehome : public testing::Environment {
  public:
    void SetUp() override {
#ifndef _WIN32
        folder = std::make_unique<tempdir>();
        setenv("XDG_STATE_HOME", folder->path().c_str(), 1);
#endif
    }
    void TearDown() override {
#ifndef _WIN32
        unsetenv("XDG_STATE_HOME");
        folder.reset();
#endif
    }

  private:
    std::unique_ptr<tempdir> folder;
};
