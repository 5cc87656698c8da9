// The batch's custom gamma: the sides' sets made from the gamma tags when
// the batch's tables go to the scanner, and the page gamma record that the
// filter thread's tone step reads when the host applies the gamma.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/GammaRecord.h"

#include "core/DeviceCommands.h"
#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"

namespace {

using GammaSet = DriverMembersC::GammaSet;

constexpr size_t kRecordTables = GammaSet::kTables;
constexpr size_t kTableBytes = 256;
// The gamma channels of a side's set: table i of a side is channel
// side x 5 + i (front: grey, grey, red, green, blue; back the same), so
// that the record's second table is the side's grey one.
constexpr int kChannelsPerSide = static_cast<int>(GammaSet::kTables);

}  // namespace

void SendGammaData(SDK_DRIVERC& driver) {
  DriverMembersC& m = *driver.Members();
  for (int side = 0; side < 2; ++side) {
    GammaSet& set = m.m_GammaSets[side];
    SDK_DRIVERC::FreeGammaSet(&set);
    for (int i = 0; i < kChannelsPerSide; ++i)
      set.tables[i] = driver.BuildGammaTable(side * kChannelsPerSide + i, &set.lengths[i]);
  }
  driver.SendScanGamma();
}

void ResetGammaData(SDK_DRIVERC& driver) {
  DriverMembersC& m = *driver.Members();
  auto holds = [](const GammaSet& set) {
    return std::any_of(std::begin(set.tables), std::end(set.tables),
                       [](const auto& table) { return table != nullptr; });
  };
  if (std::none_of(std::begin(m.m_GammaSets), std::end(m.m_GammaSets), holds)) return;
  for (GammaSet& set : m.m_GammaSets) SDK_DRIVERC::FreeGammaSet(&set);
  // The tables went to the scanner only under the gamma flag.
  if (!m.m_bGammaFlag) return;
  uint8_t identity[kTableBytes];
  for (size_t i = 0; i < kTableBytes; ++i) identity[i] = static_cast<uint8_t>(i);
  for (const GammaIdentification& g : kGammaIdentifications) {
    int error = 0;
    if (driver.SendGammaTable(g.identification, identity, &error) != 0) throw error;
  }
}

uint8_t* GetGammaDataPointer(SDK_DRIVERC& driver, int side) {
  if (side != 0 && side != 1) return nullptr;
  const GammaSet& set = driver.Members()->m_GammaSets[side];
  if (std::none_of(std::begin(set.tables), std::end(set.tables),
                   [](const auto& table) { return table != nullptr; }))
    return nullptr;
  const size_t pointers = kRecordTables * sizeof(uint8_t*);
  auto* block = new (std::nothrow) uint8_t[pointers + kRecordTables * kTableBytes];
  if (!block) ThrowTraced("TovDriverCommon", __LINE__, PIX_ERR_NOMEM);
  uint8_t* places[kRecordTables] = {};
  for (size_t i = 0; i < kRecordTables; ++i) {
    if (!set.tables[i]) continue;
    uint8_t* table = block + pointers + i * kTableBytes;
    // A table made shorter than 256 entries goes on as the identity; a
    // longer one gives its first 256.
    const size_t kept = std::min<size_t>(set.lengths[i], kTableBytes);
    std::memcpy(table, set.tables[i].get(), kept);
    for (size_t k = kept; k < kTableBytes; ++k) table[k] = static_cast<uint8_t>(k);
    places[i] = table;
  }
  std::memcpy(block, places, pointers);
  return block;
}
