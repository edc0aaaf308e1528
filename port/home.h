// The user's own places, routines of the platform layer's own for the POSIX
// build: where Windows programs use fixed places on "c:\", the POSIX build
// uses the home folder, and keeps private state where only its user can
// reach it. Windows has no counterpart and needs none.
#pragma once

#ifndef _WIN32

#include "port/win32.h"

// Copies the home folder of the user running the program, as the password
// database gives it (not $HOME, which the programs do not read), into
// `path` of `size` bytes. False when the user has none, or it does not fit.
bool homefolder(char *path, unsigned size);

// The suite's folder for the user's private state: "kestrelsuite" in
// $XDG_STATE_HOME when that is an absolute path, else in ~/.local/state (the
// home folder of homefolder). Made when missing, with the folders on the way,
// mode 0700. Given only when it is a folder of the user's own, reached
// without a link in its last part, whose mode is then made 0700 if it was
// wider, and when no folder on the way can be changed by another user (each
// belongs to the user or to root, and is writable by nobody else unless it
// is sticky). Its path goes into `path` of `size` bytes; false otherwise.
bool statefolder(char *path, unsigned size);

// Is the open file `file` a regular file of the user's own? Its mode is then
// made 0600 if it was anything else.
bool privatefile(HANDLE file);

#endif
