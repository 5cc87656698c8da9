// What the tag tests share: choice sets as plain values, the check of a table
// of tags, and a started driver.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/ModelDescription.h"
#include "model/RuvaDriver.h"

namespace tagtest {

inline std::vector<long> Values(const SDKChoiceC& c) {
  std::vector<long> v;
  for (uint32_t i = 0; i < c.Count(); ++i) v.push_back(c.GetLong(i));
  return v;
}

inline std::vector<std::string> Texts(const SDKChoiceC& c) {
  std::vector<std::string> v;
  for (uint32_t i = 0; i < c.Count(); ++i) v.push_back(c.GetAscii(i));
  return v;
}

// What a table says of one tag; a column left empty is not checked. The
// choice columns read one set: BuildChoices() if `built`, else GetChoices().
struct Columns {
  std::optional<uint16_t> number = {};
  std::optional<int> type = {};
  std::optional<bool> saved = {}, forwarded = {};
  std::optional<uint32_t> twain = {};
  bool built = false;
  std::optional<ChoiceKind> kind = {};
  std::optional<std::vector<long>> values = {};
  std::optional<uint32_t> count = {};
  std::optional<long> setDefault = {};          // the set's own DefaultLong()
  std::optional<long> def = {}, disabled = {};  // the tag's GetDefaultLong(0), GetDisabledLong()
};

// A row checked with the set BuildChoices() gives: its kind, its values and
// its default, which is the first value unless given.
inline Columns Built(uint16_t number, bool saved, uint32_t twain, ChoiceKind kind,
                     std::vector<long> values, std::optional<long> def = {}) {
  const long setDefault = def ? *def : values.at(0);
  return {.number = number,
          .saved = saved,
          .twain = twain,
          .built = true,
          .kind = kind,
          .values = std::move(values),
          .setDefault = setDefault};
}

// Checks one column if the table filled it; only then is `read` called.
template <class Want, class Read>
void ExpectColumn(const char* column, const std::optional<Want>& want, Read read) {
  if (!want) return;
  EXPECT_EQ(read(), *want) << column;
}

inline void ExpectColumns(SDKTagBaseC& tag, const Columns& c) {
  SCOPED_TRACE(tag.GetName());
  ExpectColumn("number", c.number, [&] { return tag.GetNumber(); });
  ExpectColumn("type", c.type, [&] { return tag.GetType(); });
  ExpectColumn("saved", c.saved, [&] { return tag.IsSaved(); });
  ExpectColumn("forwarded", c.forwarded, [&] { return tag.AcceptsForwardedValue(); });
  ExpectColumn("twain", c.twain, [&] { return tag.GetTwainCapability(); });
  if (c.kind || c.values || c.count || c.setDefault) {
    const ChoicePtr set = c.built ? tag.BuildChoices() : tag.GetChoices();
    ExpectColumn("kind", c.kind, [&] { return set->Kind(); });
    ExpectColumn("values", c.values, [&] { return Values(*set); });
    ExpectColumn("count", c.count, [&] { return set->Count(); });
    ExpectColumn("set default", c.setDefault, [&] { return set->DefaultLong(); });
  }
  ExpectColumn("default", c.def, [&] { return tag.GetDefaultLong(0); });
  ExpectColumn("disabled", c.disabled, [&] { return tag.GetDisabledLong(); });
}

struct Row {
  const char* name;
  Columns is;
};

// Rows found by name; a missing tag ends the check (wrap the call in
// ASSERT_NO_FATAL_FAILURE to end the test with it).
inline void ExpectRows(const RuvaDriverC& driver, std::span<const Row> rows) {
  for (const Row& r : rows) {
    SDKTagBaseC* tag = driver.FindTagByName(r.name);
    ASSERT_NE(tag, nullptr) << r.name;
    ExpectColumns(*tag, r.is);
  }
}

// Rows of tags the test holds.
struct TagRow {
  SDKTagBaseC& tag;
  Columns is;
};

inline void ExpectRows(std::span<const TagRow> rows) {
  for (const TagRow& r : rows) ExpectColumns(r.tag, r.is);
}

// A driver of this model, not started.
class ModelDriver : public ::testing::Test {
 protected:
  ModelDriver() { driver.SetModelId(kRuvaModelId); }
  ModelCapabilities& Caps() { return driver.Members()->m_Caps; }
  RuvaDriverC driver;
};

// A started driver with two windows on each side.
class StartedDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    Caps().frontWindowLimit = 2;
    Caps().backWindowLimit = 2;
    BeforeStart();
    d.NewDriver();
    d.StartDriver();
  }
  virtual void BeforeStart() {}
  ModelCapabilities& Caps() { return d.Members()->m_Caps; }
  // Marks a user preference as selected, to see whether a change drops it.
  void SelectPreference() { d.UserPreference.SDKTagAsciiC::SetAscii("Mine"); }
  bool PreferenceKept() { return d.UserPreference.GetAscii() == "Mine"; }
  // The first window of each side read in colour: page-type detection is
  // offered only so outside the detailed settings.
  void FirstWindowsInColour() {
    for (long window : {1L, -1L}) {
      d.SelectWindow(window);
      d.SamplesPerPixel.SDKTagLongC::SetLong(0, 3);
      d.BitsPerSample.SDKTagLongC::SetLong(0, 8);
    }
    d.SelectWindow(0);
  }
  // What `read` gives with `window` selected; the main window afterwards.
  template <class Read>
  auto InWindow(long window, Read read) {
    d.SelectWindow(window);
    const auto v = read();
    d.SelectWindow(0);
    return v;
  }
  RuvaDriverC d;
};

}  // namespace tagtest
