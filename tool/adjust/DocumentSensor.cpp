// The document sensor's initial value from its AD readings, and a sheet
// loaded into the transport.
#include "Scanner/LocText.h"
#include "Scanner/Profile.h"
#include "Scanner/Scanner.h"

namespace {

constexpr int kDocumentReadings = 10;
constexpr uint32_t kDocumentSensorByte = 2;
constexpr int kLoadFunction = 1;

}  // namespace

void CScanner::AdjustDocumentSensor() {
  WriteToolLog("Reference AD Data ----->\n");
  ShowStatus(LocString("Document Sensor Adjustment."));
  uint32_t sum = 0;
  for (int n = 1; n <= kDocumentReadings; ++n) {
    CMsgBuffer reading;
    ReadAdConverter(reading);
    const uint32_t v = reading.GetByte(kDocumentSensorByte);
    WriteToolLog("\t\t\t\t%d\t\t%d\n", n, int(v));
    sum += v;
  }
  // 1.1 times the mean, rounded up.
  const uint32_t initial = (11 * sum + kDocumentReadings * kDocumentReadings - 1) / (kDocumentReadings * kDocumentReadings);
  WriteToolLog(" Set Initial Data----->\t%d\n", int(initial));
  SetDocumentSensorValue(static_cast<uint16_t>(initial));
  SetDocumentSensorInitial(0);
}

void CScanner::LoadPaper() {
  addonFlag = 1;
  DefineAddonScanMode(0);
  ObjectPosition(kLoadFunction);
}
