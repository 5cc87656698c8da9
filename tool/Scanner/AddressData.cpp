/*
 * Turns the lines of an S-record file into memory images in two stages. Parsing takes the address
 * and keeps the data as text; decoding converts that text and checks it, and is put off until a
 * block is filled. The list loads a file, then fills one block image after another, dropping
 * records that fit wholly into one, and at the end counts the bytes that no block took. That count
 * relies on the decoded sizes, so it has to come after the filling.
 */
#include "Scanner/AddressData.h"

#include <cerrno>
#include <algorithm>
#include <fstream>

#include "Scanner/Profile.h"

namespace {

// The value of a hexadecimal digit, -1 for anything else.
int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Count, checksum and the S1 and S2 addresses: a character that is no digit
// sets every bit of its nibble and above, and only the low bits are used.
uint32_t Lenient(const std::string& text, size_t pos, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) {
    const int n = Nibble(text[pos + i]);
    value = (value << 4) | (n < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(n));
  }
  return value;
}

// The S3 address and the data bytes: upper case first, then only digits.
uint32_t Strict(const std::string& text, size_t pos, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = text[pos + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) throw 0;
    value = (value << 4) | static_cast<uint32_t>(Nibble(c));
  }
  return value;
}

bool IsTermination(const std::string& line) {
  return line.size() >= 2 && line[0] == 'S' && (line[1] == '7' || line[1] == '8' || line[1] == '9');
}

}  // namespace

CAddressData::CAddressData(uint32_t address, const uint8_t* bytes, uint32_t length) {
  Set(address, bytes, length);
}

// Only address and bytes are taken over, not the text or check byte. A copy of a record not yet
// decoded therefore has no data and cannot be decoded later.
CAddressData::CAddressData(const CAddressData& other) : CMessage(), m_address(other.m_address) {
  m_data.Assign(other.m_data.GetData(), other.m_data.GetSize());
  m_decoded = m_data.GetSize() != 0;
}

void CAddressData::Set(uint32_t address, const uint8_t* bytes, uint32_t length) {
  m_address = address;
  m_text.clear();
  m_textLength = 0;
  if (bytes != nullptr) {
    m_data.Assign(bytes, length);
  } else {
    // The 0xFF fill leaves the record marked as not decoded, but with its text empty Decode
    // returns at once and the fill stays.
    m_data.SetSize(length);
    m_data.Fill(0xFF);
  }
  m_decoded = bytes != nullptr && length != 0;
}

void CAddressData::MakeEmpty() {
  m_address = 0;
  m_check = 0;
  m_text.clear();
  m_textLength = 0;
  m_data.RemoveAll();
  m_decoded = 0;
}

void CAddressData::Parse(const std::string& line) {
  MakeEmpty();
  // Six characters are the least a record has: type, count and checksum, two each. The address
  // width is added to this once the type is known.
  if (line.size() < 6 || line[0] != 'S') return;
  size_t width = 0;
  bool strict = false;
  switch (line[1]) {
    case '3': width = 8; strict = true; break;
    case '2': width = 6; break;
    case '1': width = 4; break;
    default: return;
  }
  if (line.size() < 6 + width) return;
  try {
    const uint32_t address = strict ? Strict(line, 4, width) : Lenient(line, 4, width);
    // The mask removes the high bits that a bad digit sets in Lenient. Eight digits go without it,
    // because a shift by 32 is undefined for a 32-bit value.
    m_address = width == 8 ? address : address & ((1u << (4 * width)) - 1);
  } catch (int) {
    MakeEmpty();
    return;
  }
  const uint32_t count = Lenient(line, 2, 2);
  const uint32_t checksum = Lenient(line, line.size() - 2, 2);
  // All bytes of a good record, checksum included, add up to 0xFF in the low byte, so this part
  // must equal the inverted sum of the data. For S1051000AABB85 it is 05+85+10+00 = 9A; the data
  // AA+BB give 65, inverted 9A.
  m_check = static_cast<uint8_t>(count + checksum + (m_address >> 24) + (m_address >> 16) + (m_address >> 8) +
                                 m_address);
  // The data length follows from the line, not from the count field: 14 characters with a 4-digit
  // address leave 4, which is two bytes.
  m_text = line.substr(4 + width, line.size() - width - 6);
  m_textLength = static_cast<int32_t>(m_text.size());
}

void CAddressData::Decode() {
  if (m_decoded != 0 || m_text.empty()) return;
  // The record stays undecoded when it fails, so a second try fails again
  // rather than answering success over half-converted bytes.
  try {
    if (m_text.size() % 2 != 0) throw 0;
    m_data.SetSize(static_cast<uint32_t>(m_text.size() / 2));
    uint8_t sum = 0;
    for (uint32_t i = 0; i < m_data.GetSize(); ++i) {
      m_data[i] = static_cast<uint8_t>(Strict(m_text, 2 * i, 2));
      sum = static_cast<uint8_t>(sum + m_data[i]);
    }
    if (static_cast<uint8_t>(~sum) != m_check) throw 0;
  } catch (int) {
    // Without this the size set above would remain and the failed record would count in overlaps.
    m_data.RemoveAll();
    throw;
  }
  m_decoded = 1;
}

uint32_t CAddressData::OverlapLength(const CAddressData& a, const CAddressData& b) {
  // In 64 bits: a range may reach past the top of the address space.
  const uint64_t start = std::max<uint64_t>(a.m_address, b.m_address);
  const uint64_t end = std::min<uint64_t>(uint64_t{a.m_address} + a.GetDataSize(), uint64_t{b.m_address} + b.GetDataSize());
  // Ranges that only touch give 0. 0x100 bytes at 0x1000 and 0x20 bytes at 0x10F0 share 0x10.
  return end > start ? static_cast<uint32_t>(end - start) : 0;
}

void CAddressData::CopyOverlap(CAddressData& target, const CAddressData& source) {
  const uint32_t length = OverlapLength(target, source);
  // Past this check the start lies inside both ranges, so neither OffsetOf below can wrap around.
  if (length == 0) return;
  const uint32_t start = std::max(target.m_address, source.m_address);
  std::copy_n(source.GetData() + source.OffsetOf(start), length, target.GetData() + target.OffsetOf(start));
}

bool CAddressData::Equals(const CAddressData& other) const {
  const uint32_t length = std::min(GetDataSize(), other.GetDataSize());
  return std::equal(GetData(), GetData() + length, other.GetData());
}

uint64_t CAddressDataList::LoadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // Thrown as unsigned, so a handler for int, which takes the format errors, does not catch it.
  // ENOENT stands in when errno is 0, so the code is never zero.
  if (!file) throw static_cast<uint32_t>(errno != 0 ? errno : ENOENT);
  uint64_t total = 0;
  std::string line;
  std::string last;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) last = line;
    auto record = std::make_unique<CAddressData>();
    record->Parse(line);
    total += record->GetByteCount();
    m_records.push_back(std::move(record));
  }
  // Checked only after reading, so the records are already in the list when this throws.
  if (!IsTermination(last)) throw 0;
  return total;
}

uint32_t CAddressDataList::FillBlock(CAddressData& image) {
  uint32_t filled = 0;
  for (auto it = m_records.begin(); it != m_records.end();) {
    CAddressData& record = **it;
    // Must come before the overlap, as the data size is 0 until then. Later blocks meet the same
    // record again, and Decode then returns at once.
    record.Decode();
    const uint32_t overlap = CAddressData::OverlapLength(image, record);
    if (overlap != 0) {
      CAddressData::CopyOverlap(image, record);
      filled += overlap;
      // A record across a block border stays in the list so that the next block can take the rest.
      // With 16 bytes, 4 may go to one image and 12 to the next.
      if (overlap == record.GetDataSize()) {
        it = m_records.erase(it);
        continue;
      }
    }
    ++it;
  }
  return filled;
}

uint64_t CAddressDataList::LogSkippedBytes(const CFlashMap& map) {
  uint64_t skipped = 0;
  for (const auto& record : m_records) {
    uint64_t placed = 0;
    // A block size of 0 ends the map. The parts are added up over all blocks, so the record split
    // 4 and 12 counts as fully placed.
    for (int n = 0; map.GetBlockSize(n) != 0; ++n) {
      const uint64_t start = std::max<uint64_t>(map.GetBlockAddress(n), record->GetAddress());
      const uint64_t end = std::min<uint64_t>(uint64_t{map.GetBlockAddress(n)} + map.GetBlockSize(n),
                                              uint64_t{record->GetAddress()} + record->GetDataSize());
      if (end > start) placed += end - start;
    }
    // The limit keeps the subtraction from wrapping if blocks of the map overlap and a byte is
    // counted twice.
    skipped += record->GetDataSize() - std::min<uint64_t>(placed, record->GetDataSize());
  }
  if (skipped != 0)
    WriteToolLog("S-records outside every flash block skipped: %llu bytes\n", static_cast<unsigned long long>(skipped));
  return skipped;
}
