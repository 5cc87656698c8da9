// The colour steps of the chain: drop-out and emphasis of one colour
// (simple, or custom through the image library) and the conversion of
// colour pieces to grey.
#include <algorithm>
#include <memory>
#include <new>

#include "engine/TovTraceLog.h"
#include "pipeline/TovFilter.h"

namespace {

CTovTraceLog& TovFilterColorTrace() { return CTovTraceLog::Instance(); }

constexpr int32_t kColorBits = 24;
constexpr uint32_t kBytesPerColorPixel = 3;
// Colour codes of the drop-out page: one colour kept or emphasised, or
// the custom colour of the SEND data.
constexpr uint32_t kColorNone = 0;
constexpr uint32_t kColorCustom = 4;

bool IsInterleavedColor(const TovImageInfo& info) {
  return info.bitsPerSample * info.samplesPerPixel == kColorBits && info.planeOrder == kPixelInterleaved;
}

// Every pixel becomes the grey value `pick` makes of its three bytes.
template <typename Pick>
void ColorToOneValue(CTovImageRaster& raster, Pick pick) {
  const TovImageInfo& info = raster.ImageInfo();
  uint8_t* bytes = raster.GetBuffer();
  const size_t stride = static_cast<size_t>(std::max(info.bytesPerLine, 0));
  // Both limits come from the smaller of what the header claims and what the buffer holds. With a
  // stride of 200 bytes and a claimed width of 100, only 200 / 3 = 66 pixels are touched. Negative
  // header values count as zero.
  const size_t width = std::min(static_cast<size_t>(std::max(info.width, 0)), stride / kBytesPerColorPixel);
  // The zero test guards the division by the stride. A 1000-byte buffer with a stride of 300 gives
  // 3 lines, and the partial fourth is left alone.
  const size_t lines = stride == 0 ? 0 : std::min(static_cast<size_t>(std::max(info.lines, 0)), raster.GetSize() / stride);
  for (size_t y = 0; y < lines && bytes; ++y) {
    uint8_t* p = bytes + y * stride;
    uint8_t v = 0;
    for (size_t x = 0; x < width; ++x, p += kBytesPerColorPixel) {
      v = pick(p, v);
      // The piece stays 24-bit with three equal bytes. ColorToGray, later in the chain, turns such
      // a pixel into exactly `v`, because its weights add up to 1000.
      p[0] = p[1] = p[2] = v;
    }
  }
}

}  // namespace

// Works in place and keeps the piece's size and format. Pieces that are empty or not interleaved
// 24-bit pass unchanged and let the chain go on; only the custom colour can make this step fail.
bool CTovFilter::DropOutColor(CTovImageRaster& raster, int32_t, TovWho, TovWho target, TovSide side) {
  TovFilterColorTrace().Printf("CTovFilter::DropOutColor Start");
  if (raster.GetSize() == 0 || !IsInterleavedColor(raster.ImageInfo())) return true;
  if (!IsDropOutOrEmphasisSet(m_pSetting->FilterControl(target))) return true;
  const uint32_t color = m_pSetting->GetDropOutColor(target, side);
  if (color == kColorNone) return true;
  if (color == kColorCustom) return CustomColorDropOut(raster, side);
  // The dropped colour's own channel shows that colour's ink as paper.
  ColorToOneValue(raster, [color](const uint8_t* p, uint8_t previous) -> uint8_t {
    // Codes 1 to 3 select bytes 0 to 2 of the pixel; the range test keeps the index inside the
    // pixel.
    return color >= 1 && color <= 3 ? p[color - 1] : previous;
  });
  TovFilterColorTrace().Printf("CTovFilter::DropOutColor End");
  return true;
}

// Runs after DropOutColor on the same piece. If a simple drop-out has already made the three bytes
// equal, the average of any two is that same value, so this step then changes nothing.
bool CTovFilter::EmphasisColor(CTovImageRaster& raster, int32_t, TovWho, TovWho target, TovSide side) {
  TovFilterColorTrace().Printf("CTovFilter::EmphasisColor Start");
  if (raster.GetSize() == 0 || !IsInterleavedColor(raster.ImageInfo())) return true;
  if (!IsDropOutOrEmphasisSet(m_pSetting->FilterControl(target))) return true;
  const uint32_t color = m_pSetting->GetEmphasisColor(target, side);
  if (color == kColorNone) return true;
  if (color == kColorCustom) return CustomColorEmphasis(raster, side);
  // The other two channels darken where the emphasised colour is.
  ColorToOneValue(raster, [color](const uint8_t* p, uint8_t previous) -> uint8_t {
    switch (color) {
      // The sum is formed as int, so it cannot overflow a byte before the halving. For code 1, a
      // pixel of 200, 40, 60 becomes (40 + 60) / 2 = 50.
      case 1: return static_cast<uint8_t>((p[1] + p[2]) / 2);
      case 2: return static_cast<uint8_t>((p[0] + p[2]) / 2);
      case 3: return static_cast<uint8_t>((p[0] + p[1]) / 2);
      default: return previous;
    }
  });
  TovFilterColorTrace().Printf("CTovFilter::EmphasisColor End");
  return true;
}

bool CTovFilter::CustomColorDropOut(CTovImageRaster& raster, TovSide side) {
  return FullColorDrop(raster, side, true);
}

bool CTovFilter::CustomColorEmphasis(CTovImageRaster& raster, TovSide side) {
  return FullColorDrop(raster, side, false);
}

bool CTovFilter::ColorToGray(CTovImageRaster& raster, int32_t, TovWho, TovWho target, TovSide side) {
  TovFilterColorTrace().Printf("CTovFilter::ColorToGray");
  const TovImageInfo& info = raster.ImageInfo();
  if (raster.GetSize() == 0 || info.bitsPerSample * info.samplesPerPixel != kColorBits) return true;
  const uint32_t targetBits = m_pSetting->GetBitsPerPixel(side, target);
  // A 1-bit target also needs grey here, since GrayToBinary works on the result later in the
  // chain. Other depths keep their colour.
  if (targetBits != 1 && targetBits != 8) return true;
  // The loop below expects a pixel's three bytes side by side, so a line-sequential piece stops
  // the chain.
  if (info.planeOrder == kLineSequential) return false;

  TovImageInfo grey = info;
  // The header was copied from the colour piece, so its data pointer and size are cleared before
  // the grey image is created from it.
  grey.data = nullptr;
  grey.dataSize = 0;
  grey.bitsPerSample = 8;
  grey.samplesPerPixel = 1;
  grey.planeOrder = kPixelInterleaved;
  // Grey lines carry no padding, which is why the loop steps the target by `width`, not by the
  // source's stride.
  grey.bytesPerLine = info.width;
  CTovImageRaster out;
  if (!out.CreateImageEx(grey)) return false;

  const uint8_t* src = raster.GetBuffer();
  uint8_t* dst = out.GetBuffer();
  const size_t stride = static_cast<size_t>(std::max(info.bytesPerLine, 0));
  const size_t width = static_cast<size_t>(grey.width);
  const size_t lines = static_cast<size_t>(grey.lines);
  // A width of 100 needs a stride of at least 300. A piece too short for its header fails here,
  // with the raster still unchanged.
  if (!src || !dst || stride < width * kBytesPerColorPixel || raster.GetSize() / stride < lines) return false;
  for (size_t y = 0; y < lines; ++y) {
    const uint8_t* p = src + y * stride;
    uint8_t* q = dst + y * width;
    for (size_t x = 0; x < width; ++x, p += kBytesPerColorPixel) {
      // Integer weights in thousandths, rounded down: 200, 100, 50 gives 124200 / 1000 = 124.
      const uint32_t value = (299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000u;
      q[x] = static_cast<uint8_t>(std::min(value, 255u));
    }
  }
  // `info` refers to the raster's own header, so from here on it no longer describes the colour
  // piece.
  out.MoveTo(raster);
  return true;
}

// `dropOut` selects both the side's SEND data and the library's mode. A failure to load, set up or
// filter is traced and stops the chain.
bool CTovFilter::FullColorDrop(CTovImageRaster& raster, TovSide side, bool dropOut) {
  const char* name = dropOut ? "CustomColorDropOut" : "CustomColorEmphasis";
  TovFilterColorTrace().Printf("CTovFilter::%s Start", name);
  const CTovSendData& data = dropOut ? m_pSetting->m_CustomDropOut[side] : m_pSetting->m_CustomEmphasis[side];
  // Made for this piece only: the library keeps nothing between pieces.
  CTovFullColorDrop drop;
  if (!drop.Load()) {
    TovFilterColorTrace().Printf("CTovFilter::%s Init Error", name);
    return false;
  }
  if (!drop.SetInfo(data.GetDataContent(CTovSendData::Value0), data.GetDataContent(CTovSendData::Value1), dropOut)) {
    TovFilterColorTrace().Printf("CTovFilter::%s SetFullColorDrop Error", name);
    return false;
  }
  if (!drop.Filter(raster)) {
    TovFilterColorTrace().Printf("CTovFilter::%s FullColorDrop Error", name);
    return false;
  }
  TovFilterColorTrace().Printf("CTovFilter::%s End", name);
  return true;
}

bool CTovFilter::EraseBackPage(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side) {
  TovFilterColorTrace().Printf("CTovFilter::EraseBackPage Start");
  if (raster.GetSize() == 0) return true;
  const TovImageInfo& info = raster.ImageInfo();
  if (m_pSetting->AddOn(target).GetModeField(CTovDefineScanModeData::RemoveBackPage) == 0 ||
      info.bitsPerSample * info.samplesPerPixel != kColorBits) {
    return true;
  }
  // With resampling on, the resampling pass erases.
  if (m_pSetting->IsReSampling() && source != DRIVER && target != RESAMPLING) return true;
  if (!m_EraseBackPage[side]) {
    auto eraser = std::unique_ptr<CTovEraseBackPage>(new (std::nothrow) CTovEraseBackPage);
    // The level is read only when the eraser is made; while m_EraseBackPage holds one, later
    // pieces reuse it without looking at the setting.
    if (!eraser || !eraser->Init(static_cast<int32_t>(m_pSetting->GetRemoveBackPageLevel(target)))) return false;
    m_EraseBackPage[side].Set(std::move(eraser));
  }
  // The kind is only checked for range; Erase gets each piece without being told its place in the
  // page.
  if (kind < FIRST_IMAGE || kind > COMPLETE_IMAGE) return false;
  if (!m_EraseBackPage[side]->Erase(raster)) return false;
  TovFilterColorTrace().Printf("CTovFilter::EraseBackPage End");
  return true;
}
