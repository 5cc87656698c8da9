// The scanner's light curves: the records of its memory and of the cache
// file, and their application to a side's white shading line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/TovImageRaster.h"

// The curve area of the device memory: its time stamp comes first.
constexpr uint32_t kLightCurveAddress = 0x10080000;
constexpr uint32_t kLightCurveAreaSize = 0x80000;
// Time stamp of a device without light curves.
constexpr uint32_t kNoLightCurves = 0xFFFFFFFF;
// Time stamp, an unused word and the record count.
constexpr size_t kLightCurveFileHead = 12;

#pragma pack(push, 1)
struct tagLCAINFOHEADER {
  uint16_t wSize;
  uint16_t wSide;
  uint16_t wSpp;
  uint16_t wBitsPerValue;
  uint32_t dwDivisor;
  uint32_t dwValues;
  uint32_t dwPlaneDistance;
  uint32_t dwDataSize;
  uint16_t wResolution;
  uint16_t wPlaneLayout;
  uint8_t byFlags;
  uint8_t byReserved[3];
  uint8_t byDropout;
  uint8_t byEmphasis;
};
#pragma pack(pop)
static_assert(sizeof(tagLCAINFOHEADER) == 34);

constexpr uint16_t kLcaShortHeader = 32;
constexpr uint16_t kLcaLongHeader = 34;
constexpr uint16_t kLcaPlanar = 1;
constexpr uint8_t kLcaInUse = 0x01;

class CUIntRaster {
 public:
  virtual ~CUIntRaster() = default;
  virtual uint32_t* GetValue(size_t i) { return i < m_Values.size() ? &m_Values[i] : nullptr; }
  virtual bool Allocate(size_t count);
  virtual size_t GetCount() const { return m_Values.size(); }
  virtual bool SetValue(size_t i, uint32_t value);

 private:
  std::vector<uint32_t> m_Values;
};

class CLightCurve : public CUIntRaster {
 public:
  tagLCAINFOHEADER m_Header{};
};

class CLightCurveAdjustData {
 public:
  virtual ~CLightCurveAdjustData() = default;
  // -1 when the file cannot be opened or its head read, 0 when its time
  // stamp is `timeStamp`, 1 otherwise.
  virtual int CheckHead(const char* fileName, uint32_t timeStamp);
  // The curves read before a damaged record stay loaded.
  virtual bool Load(const char* fileName);

  // Corrects the white line of `side` by the first matching curve; false
  // when none matches (the line then stays as it was).
  bool AdjustData(CTovImageRaster& black, CTovImageRaster& white, int side, uint32_t dropOut,
                  uint32_t emphasis);

  size_t m_nCount = 0;
  std::vector<std::unique_ptr<CLightCurve>> m_pCurve;

 private:
  const CLightCurve* Match(const TovImageInfo& white, int side, uint32_t dropOut, uint32_t emphasis) const;
};
