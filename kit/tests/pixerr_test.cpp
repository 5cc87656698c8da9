// The error list: one row per code, and the texts the runtime shows for
// the codes that have one.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kit/pixerr.h"
#include "kit/runtime.h"

namespace {

TEST(PixErr, EveryCodeHasOneRowAndEveryNameOneCode) {
  std::set<int> codes;
  std::set<std::string> names;
  for (const kit::PixErrRow& row : kit::kPixErrRows) {
    EXPECT_TRUE(codes.insert(row.code).second) << row.code;
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_LT(row.code, -4000) << row.name;
    EXPECT_GT(row.code, -5000) << row.name;
  }
}

TEST(PixErr, TheConstantsAreTheRowsCodesAndThrowAsInt) {
  ASSERT_NE(kit::FindPixErr(-4500), nullptr);
  EXPECT_STREQ(kit::FindPixErr(-4500)->name, "PIX_ERR_NOMEM");
  EXPECT_EQ(PIX_ERR_NOMEM, -4500);
  EXPECT_EQ(kit::FindPixErr(-4402), nullptr);
  try {
    throw PIX_ERR_ENDZONE;
  } catch (int code) {
    EXPECT_EQ(code, -4522);
  } catch (...) {
    ADD_FAILURE() << "the constant did not throw an int";
  }
}

TEST(PixErr, TheRuntimeShowsTheTextOfACodeOrItsNumber) {
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {
      {kit::kErrorCaptionText, "Scanner Driver"},
      {-4400, "The scanner is not ready."},
      {-4401, "There is no paper in the scanner."},
      // The paper faults a user meets most: each in words, as the scan's
      // end reports them.
      {-4426, "The paper jammed in the scanner."},
      {-4430, "The scanner's lamp has failed."},
      {-4431, "The scanner reports a hardware problem."},
      {-4433, "A software error occurred."},
      {-4437, "The scanner connection cannot be opened."},
      {-4464, "Batch separation."},
      {-4500, "There is not enough memory."},
      {-4501, "The scanner does not answer."},
      {-4502, "The setting is not supported."},
      {-4514, "The item was not found."},
      {-4515, "The file cannot be opened."},
      {-4522, "End of page."},
      {-4523, "An unknown error occurred."},
      {-4526, "Scanning was stopped."},
      {-4538, "A library the driver needs is not installed."},
      {-4539, "The driver is busy."},
      {-4619, "The scanner took in more than one sheet at once."},
      {-4629, "The scanner was unlocked more often than it was locked."},
      {-4630, "The scanner cannot be locked."},
      // Listed codes without a text of their own, and an unlisted one.
      {-4408, "Error -4408"},
      {-4700, "Error -4700"},
      {-4402, "Error -4402"},
  };
  for (const Case& c : cases) EXPECT_EQ(kit::ErrorText(c.code), c.text) << c.code;
}

}  // namespace
