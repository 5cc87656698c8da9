// The pictures of the driver's dialogs: a nearly empty page (#165) and a
// page full of text (#164) at the two ends of the blank-page content
// density slider.
#include "resources/DialogBitmaps.h"

#include <string>
#include <utility>
#include <vector>

namespace dialogres {

namespace {

// The pictures fill their 20 x 20 unit places at the layer's font.
constexpr int kWidth = 30;
constexpr int kHeight = 33;
constexpr uint32_t kBackground = 0x00F0F0F0;  // the dialog's face
constexpr uint32_t kPaper = 0x00FFFFFF;
constexpr uint32_t kEdge = 0x00808080;
constexpr uint32_t kInk = 0x00404040;

// A sheet of paper with `lines` lines of text, each a row of short words.
ui::Image Page(int lines) {
  ui::Image image{kWidth, kHeight, std::vector<uint32_t>(kWidth * kHeight, kBackground)};
  const auto put = [&image](int x, int y, uint32_t colour) {
    image.pixels[y * kWidth + x] = colour;
  };
  constexpr int kLeft = 4, kTop = 1, kRight = kWidth - 5, kBottom = kHeight - 2;
  for (int y = kTop; y <= kBottom; ++y)
    for (int x = kLeft; x <= kRight; ++x)
      put(x, y, x == kLeft || x == kRight || y == kTop || y == kBottom ? kEdge : kPaper);
  constexpr int kFirstLine = kTop + 4, kLinePitch = 3, kWordLength = 4;
  for (int line = 0; line < lines; ++line) {
    const int y = kFirstLine + line * kLinePitch;
    if (y >= kBottom - 2) break;
    // Words of four dots with a gap, the line's length changing a little.
    const int end = kRight - 3 - (line % 3) * 2;
    for (int x = kLeft + 3; x <= end; ++x)
      if ((x - kLeft - 3) % (kWordLength + 1) != kWordLength) put(x, y, kInk);
  }
  return image;
}

struct Picture {
  const char* name;
  int lines;
};
constexpr Picture kPictures[] = {
    {"#165", 2},  // little content: the low end
    {"#164", 8},  // much content: the high end
};

}  // namespace

}  // namespace dialogres

const ui::Image* FindDriverDialogBitmap(std::string_view name) {
  static const std::vector<std::pair<std::string, ui::Image>> pictures = [] {
    std::vector<std::pair<std::string, ui::Image>> all;
    for (const dialogres::Picture& p : dialogres::kPictures)
      all.emplace_back(p.name, dialogres::Page(p.lines));
    return all;
  }();
  for (const auto& [pictureName, image] : pictures)
    if (pictureName == name) return &image;
  return nullptr;
}

extern "C" const ui::Image* VxFindDialogBitmap(const char* name) {
  return name ? FindDriverDialogBitmap(name) : nullptr;
}
