// --barcodes: the type names, the texts escaped as the driver's log has
// them, and a code's entry in the results file.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Barcodes.h"

namespace {

TEST(Barcodes, TypeNames) {
  struct Case {
    std::string list;
    // An empty optional means the whole list is refused, even when some of its names are known.
    std::optional<std::vector<long>> types;
  };
  // An empty list gives the same type as "all", names match in either case, and a repeated name
  // counts once, in the order given. A trailing comma or "all" beside another name fails.
  for (const Case& c : {Case{"", std::vector<long>{23}}, Case{"all", std::vector<long>{23}},
                        Case{"code39", std::vector<long>{3}},
                        Case{"EAN13,upca,code128,code128", std::vector<long>{2, 18, 15}},
                        Case{"2of5,codabarstsp,code39ascii,addon5", std::vector<long>{4, 27, 28, 22}},
                        Case{"code39,", std::nullopt}, Case{"qr", std::nullopt}, Case{"all,code39", std::nullopt}})
    EXPECT_EQ(ParseBarcodeTypes(c.list), c.types) << c.list;
}

TEST(Barcodes, TextsAreEscapedAsTheLogHasThem) {
  struct Case {
    std::string text, escaped;
  };
  // Control characters become a caret and the character 64 higher, so tab (9) gives ^I; a literal
  // caret is therefore doubled. 600 plain characters are cut to 512.
  for (const Case& c : {Case{"AB-12", "AB-12"}, Case{"a\"b", "a\"\"b"}, Case{"^", "^^"}, Case{"\t\r", "^I^M"},
                        Case{"\x7f", "^?"}, Case{std::string(600, 'x'), std::string(512, 'x')}})
    EXPECT_EQ(EscapeBarcodeText(c.text), c.escaped);
}

TEST(Barcodes, AResultHoldsTheCodesTypeTextAndPlace) {
  PageBarcodes::Code code;
  code.type = 15;
  code.text = "A\"1";
  code.left = 1042, code.top = 290, code.width = 323, code.length = 121;
  // The text's own quote is doubled inside the quoted field, and left,top comes before width x
  // length.
  EXPECT_EQ(PageBarcodes::ResultEntry(code), "15:\"A\"\"1\" 1042,290 323x121");
}

}  // namespace
