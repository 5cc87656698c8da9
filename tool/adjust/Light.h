// The LED channels of the iterative LED adjustment: for each of six
// channels the front and back targets it aims at and the setting tags of
// its front and back LED value.
#pragma once

#include <cstdint>

class CLight {
 public:
  virtual ~CLight() = default;
  // Each answers 0 for a channel of 6 or more.
  virtual int32_t GetFrontTarget(int channel) const = 0;
  virtual int32_t GetBackTarget(int channel) const = 0;
  virtual int32_t GetFrontTag(int channel) const = 0;
  virtual int32_t GetBackTag(int channel) const = 0;
};

class CLEDAdjustment : public CLight {
 public:
  static constexpr int kChannels = 6;
  // Red, green, blue, then the three further values of each side.
  CLEDAdjustment();
  int32_t GetFrontTarget(int channel) const override;
  int32_t GetBackTarget(int channel) const override;
  int32_t GetFrontTag(int channel) const override;
  int32_t GetBackTag(int channel) const override;
  void SetTargets(int channel, int32_t front, int32_t back);

 private:
  struct Channel {
    int32_t frontTarget = 0, backTarget = 0;
    int32_t frontTag = 0, backTag = 0;
  };
  Channel m_channels[kChannels];
};
