// A model driver routed to the recording library, with the tags at the
// neutral values that the window and page-hook tests start from.
#pragma once

#include <memory>

#include "model/ModelInquiry.h"
#include "model/RuvaDriver.h"
#include "vscan_test_support.h"

namespace vstest {

class RoutedDriverTest : public VirtualScanTest {
 protected:
  void SetUp() override {
    VirtualScanTest::SetUp();
    Plant(vstest::kRecorderLib);
    Fresh();
  }
  void TearDown() override {
    bypass_.reset();
    owner_.reset();
    ForgetModelInquiry();
    VirtualScanTest::TearDown();
  }

  // A new driver, routed to the recorder, with the recorder emptied and
  // the tags at the neutral values the cases start from: automatic size
  // before the size is known, grey at 300 dpi, brightness 128, contrast 4.
  RuvaDriverC& Fresh(bool subWindows = false) {
    bypass_.reset();
    owner_.reset();
    ForgetModelInquiry();
    Control<ResetFn>("VsTestReset")();
    owner_ = std::make_unique<RuvaDriverC>();
    RuvaDriverC& d = *owner_;
    d.NewDriver();
    if (subWindows) {
      // Brightness per window, as a model with sub-windows keeps it.
      ModelCapabilities& caps = d.Members()->m_Caps;
      caps.frontWindowLimit = caps.backWindowLimit = 2;
      caps.perWindowBrightness = 1;
      // Brightness is a view of the automatic switch and the manual level.
      for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&d.Brightness),
                               static_cast<SDKTagBaseC*>(&d.BrightnessAuto),
                               static_cast<SDKTagBaseC*>(&d.BrightnessManual)})
        tag->ResolveIndexTags();
    }
    bypass_ = std::make_unique<BypassScope>(&d);
    StartRouted(d, "None");
    SetLong(d.TagAutoSize, 1);
    SetLong(d.TagImageQuality, 1);
    SetLong(d.Gamma, 0);
    // Brightness and Contrast read the switches and levels behind them.
    d.SetLongForWindowsRaw(d.BrightnessAuto, 0, 0);
    d.SetLongForWindowsRaw(d.BrightnessManual, 0, 128);
    d.SetLongForWindowsRaw(d.ContrastAuto, 0, 0);
    d.SetLongForWindowsRaw(d.ContrastManual, 0, 4);
    SetMode(d, 1, 8);
    SetResolution(d, 300, 300);
    return d;
  }

  static void SetLong(SDKTagLongC& tag, long v) { tag.SDKTagLongC::SetLong(0, v); }
  // Samples and bits are fields of the image mode: their own set writes it.
  static void SetMode(RuvaDriverC& d, long samples, long bits) {
    d.SamplesPerPixel.SetLong(0, samples);
    d.BitsPerSample.SetLong(0, bits);
  }
  static void SetResolution(RuvaDriverC& d, int x, int y) {
    d.XResolution.SDKTagRatC::SetRat(0, SDKRatC(x));
    d.YResolution.SDKTagRatC::SetRat(0, SDKRatC(y));
  }

  std::unique_ptr<RuvaDriverC> owner_;
  std::unique_ptr<BypassScope> bypass_;
};

}  // namespace vstest
