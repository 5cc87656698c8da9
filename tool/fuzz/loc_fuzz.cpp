// Feeds any bytes to the localized-text file reader and looks texts up in
// what it read: whatever the file holds, the reader ends, and every lookup
// answers a text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Scanner/LocText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CLocText table;
  table.LoadBytes(data, size);
  for (uint16_t language : {uint16_t{1033}, uint16_t{1031}, uint16_t{0x0411}, uint16_t{0x0809}}) {
    for (const std::string& line : table.Lines()) {
      const std::string english = line.rfind("English=", 0) == 0 ? line.substr(8) : line;
      std::string buffer(static_cast<size_t>(table.GetTextLength(english, language)) + 1, '\0');
      table.GetText(buffer.data(), english, language);
    }
    table.Translate(kLocFontKey, language);
  }
  return 0;
}
