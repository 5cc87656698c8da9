// The page size --add-page-size asks for: its name, its width and length
// and their unit, or nothing for a request of another form.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "PreferenceOptions.h"

namespace {

using Unit = PageSizeRequest::Unit;

TEST(PageSizeRequestText, GivesTheNameTheSizeAndItsUnit) {
  struct Case {
    const char* text;
    const char* name;
    double width, length;
    Unit unit;
  };
  const Case cases[] = {
      {"Cheque:152.4x76.2", "Cheque", 152.4, 76.2, Unit::Millimetre},
      {"Cheque:152.4x76.2mm", "Cheque", 152.4, 76.2, Unit::Millimetre},
      {"Card:8.56x5.4cm", "Card", 8.56, 5.4, Unit::Centimetre},
      {"Card:3.5x2in", "Card", 3.5, 2, Unit::Inch},
      // The name ends at the last colon; blanks in it are the driver's.
      {"Ratio 2:1:200x100", "Ratio 2:1", 200, 100, Unit::Millimetre},
      {"  Spaced  :100x.5", "  Spaced  ", 100, 0.5, Unit::Millimetre},
      {":100x100", "", 100, 100, Unit::Millimetre},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<PageSizeRequest> r = ParsePageSizeRequest(c.text);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, c.name);
    EXPECT_DOUBLE_EQ(r->width, c.width);
    EXPECT_DOUBLE_EQ(r->length, c.length);
    EXPECT_EQ(r->unit, c.unit);
  }
}

TEST(PageSizeRequestText, RefusesWhatIsNotAPositiveSizeOfThatForm) {
  for (const char* text : {"Cheque", "Cheque:", "Cheque:100", "Cheque:100x", "Cheque:x100", "Cheque:0x100",
                           "Cheque:100x0.0", "Cheque:-5x100", "Cheque:+5x100", "Cheque:1e2x100",
                           "Cheque:1.2.3x100", "Cheque:.x100", "Cheque:100X100", "Cheque:100 x 100",
                           "Cheque:100x100pt", "Cheque:100x100 mm", "Cheque:100x100mmin",
                           "Cheque:100000.1x100", "Cheque:0000000000001x1", "Cheque:nanx100",
                           "Cheque:infx100"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParsePageSizeRequest(text));
  }
}

}  // namespace
