// A started model driver for the settings tests, and the trace they read.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/TraceLog.h"
#include "../../core/tests/log_test_support.h"
#include "model/RuvaDriver.h"

namespace settingstest {

using logtest::TraceTexts;

inline bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// The model driver (two front and two back windows) after the kit's start:
// tag numbers cached and the window-indexed tags resolved.
class DriverTest : public logtest::LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    d.NewDriver();
    d.SDKDriverBaseC::StartDriver();
  }
  // The stored value of a window's entry, read without the tag's rules.
  long LongAt(SDKTagBaseC& tag, long window, int index = 0) {
    const long kept = d.CurrentWindow();
    d.SelectWindow(window);
    const long v = tag.GetLong(index);
    d.SelectWindow(kept);
    return v;
  }
  void SetLongAt(SDKTagBaseC& tag, long window, long value, int index = 0) {
    const long kept = d.CurrentWindow();
    d.SelectWindow(window);
    tag.SetLong(index, value);
    d.SelectWindow(kept);
  }
  RuvaDriverC d;
};

}  // namespace settingstest
