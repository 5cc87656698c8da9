// A dialog host for tag tests: stands in for the dialog engine while it
// lives and records each change broadcast, with what a test reads at that
// moment.
#pragma once

#include <functional>

#include "core/DialogHost.h"

namespace tagtest {

class RecordingDialogHost final : public SDKDialogHostC {
 public:
  RecordingDialogHost() : previous_(DialogHost()) { SetDialogHost(this); }
  ~RecordingDialogHost() override { SetDialogHost(previous_); }
  RecordingDialogHost(const RecordingDialogHost&) = delete;
  RecordingDialogHost& operator=(const RecordingDialogHost&) = delete;

  int broadcasts = 0;
  long seen = 0;                // what `look` gave at the last broadcast
  std::function<long()> look;   // read at each broadcast, if set

  uint32_t CurrentFlags(const SDKDriverBaseC*) const override { return 0; }
  int RunSubDialog(SDKDriverBaseC*, const char*, ui::WindowId, uint32_t) override { return 0; }
  void RefreshControls(SDKDriverBaseC*, ui::WindowId) override {}
  void RefreshDialogs(SDKDriverBaseC*) override {
    ++broadcasts;
    if (look) seen = look();
  }

 private:
  SDKDialogHostC* previous_;
};

}  // namespace tagtest
