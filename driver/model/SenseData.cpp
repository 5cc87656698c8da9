// The device's sense data and diagnostic results: their blocks, and the
// decoding of the bytes the device sends back.
#include "model/SenseData.h"

#include <algorithm>
#include <cstring>

SenseData::SenseData() : CommandBlockOf("SenseData") {}

void SenseData::Load(const uint8_t* bytes, size_t count) {
  if (!bytes) return;
  std::memcpy(GetBuffer(), bytes, std::min(count, static_cast<size_t>(GetTotalSize())));
}

ReceiveDiagnosticResultsCdb::ReceiveDiagnosticResultsCdb()
    : CommandBlockOf("ReceiveDiagnosticResultsCDB") {}

ReceiveDiagnosticResultsData::ReceiveDiagnosticResultsData()
    : CommandBlockOf("ReceiveDiagnosticResultsData") {}
