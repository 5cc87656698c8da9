// Helpers shared by the command-layer tests.
#pragma once

namespace modeltest {

// Runs `step` and returns the int it throws; 0 when it throws nothing.
template <class Step>
int Thrown(Step step) {
  try {
    step();
  } catch (int code) {
    return code;
  }
  return 0;
}

}  // namespace modeltest
