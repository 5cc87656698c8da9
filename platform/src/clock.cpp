// Clocks, local time and the delays the system waits on.
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace platform {
namespace {

// Reads the monotonic and real-time clocks, and stretches or shrinks delays by one shared factor.
// The factor comes from the environment on first use and can be replaced at run time; being
// atomic, it needs no lock. Clock readings themselves are never scaled.
constexpr uint32_t kInfiniteDelay = 0xFFFFFFFF;

double ScaleFromEnvironment() {
  if (const char* s = std::getenv("VX_DELAY_SCALE"); s && *s) {
    char* end = nullptr;
    double v = std::strtod(s, &end);
    // Text that starts with no number, a negative number or NaN falls through to 1.0.
    if (end != s && v >= 0) return v;
  }
  return 1.0;
}

std::atomic<double>& Scale() {
  static std::atomic<double> scale{ScaleFromEnvironment()};
  return scale;
}

}  // namespace

uint32_t TickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  // Keeps the low 32 bits, so the count wraps to 0 after about 49.7 days; unsigned subtraction
  // still gives shorter intervals correctly.
  return static_cast<uint32_t>(ms);
}

int64_t PerformanceCounter() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t PerformanceFrequency() { return 1000000000; }

LocalTime NowLocal() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  localtime_r(&ts.tv_sec, &t);
  LocalTime lt;
  lt.year = static_cast<uint16_t>(t.tm_year + 1900);
  lt.month = static_cast<uint16_t>(t.tm_mon + 1);
  lt.dayOfWeek = static_cast<uint16_t>(t.tm_wday);
  lt.day = static_cast<uint16_t>(t.tm_mday);
  lt.hour = static_cast<uint16_t>(t.tm_hour);
  lt.minute = static_cast<uint16_t>(t.tm_min);
  lt.second = static_cast<uint16_t>(t.tm_sec);
  lt.milliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
  return lt;
}

uint32_t ScaledDelay(uint32_t ms) {
  if (ms == kInfiniteDelay || ms == 0) return ms;
  // Rounds up: 25 ms at scale 0.1 is 2.5, giving 3. A scale of 0 still waits 1 ms.
  double scaled = std::ceil(ms * Scale().load());
  if (scaled < 1) return 1;
  // Capped one below the infinite mark, so a finite delay never turns endless.
  if (scaled >= kInfiniteDelay) return kInfiniteDelay - 1;
  return static_cast<uint32_t>(scaled);
}

void SetDelayScale(double scale) { Scale().store(scale < 0 ? 0 : scale); }

double DelayScale() { return Scale().load(); }

void SleepScaled(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ScaledDelay(ms)));
}

}  // namespace platform
