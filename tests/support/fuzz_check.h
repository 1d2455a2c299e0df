// What a fuzz target expects of every input: a failed CHECK names itself on
// standard error and aborts, so libFuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace mivo::testing {

[[noreturn]] inline void FuzzFail(const char* where, const char* what) {
  std::fprintf(stderr, "%s: %s\n", where, what);
  std::abort();
}

}  // namespace mivo::testing

#define CHECK(cond)                                          \
  do {                                                       \
    if (!(cond)) ::mivo::testing::FuzzFail(__FILE__, #cond); \
  } while (0)
