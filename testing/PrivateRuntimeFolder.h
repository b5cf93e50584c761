#pragma once

#include <cstdlib>

#include "testing/TempFolder.h"

namespace lumotest {

// $XDG_RUNTIME_DIR for this test program and the programs it starts: a folder of its own, made
// with mode 0700 as a desktop session makes it and removed at exit, so that the parts that keep
// their sockets there work whatever the environment the tests run in.
inline void UsePrivateRuntimeFolder() {
    static const TempFolder folder;
    ::setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);
}

}  // namespace lumotest
