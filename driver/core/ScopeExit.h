// Clean-up bound to a scope: ScopeExit runs it whenever the scope is left,
// OnFailure only when an exception leaves it. Both take the place of a
// catch that cleans up and rethrows, so that the code that may throw reads
// straight through.
#pragma once

#include <exception>
#include <utility>

template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F cleanUp) : m_cleanUp(std::move(cleanUp)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() { m_cleanUp(); }

 private:
  F m_cleanUp;
};

template <class F>
class OnFailure {
 public:
  explicit OnFailure(F cleanUp)
      : m_cleanUp(std::move(cleanUp)), m_nUncaught(std::uncaught_exceptions()) {}
  OnFailure(const OnFailure&) = delete;
  OnFailure& operator=(const OnFailure&) = delete;
  // More exceptions in flight than at construction: this scope is being
  // left by one.
  ~OnFailure() {
    if (std::uncaught_exceptions() > m_nUncaught) m_cleanUp();
  }

 private:
  F m_cleanUp;
  int m_nUncaught;
};
