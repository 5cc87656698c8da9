// Data buffers and command blocks.
#include "Scanner/MsgBuffer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

// Compares by subtraction because pos + width could wrap: position 0xFFFFFFFF with width 4 would
// add up to 3 and seem to fit.
void CMsgBuffer::Check(uint32_t pos, uint32_t width) const {
  if (pos > GetSize() || width > GetSize() - pos) throw std::out_of_range("CMsgBuffer field outside the buffer");
}

void CMsgBuffer::Fill(uint8_t value) { std::fill(m_bytes.begin(), m_bytes.end(), value); }

// Replaces both contents and size. With length 0 the data pointer is not used.
void CMsgBuffer::Assign(const void* data, uint32_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (length == 0)
    m_bytes.clear();
  else
    m_bytes.assign(p, p + length);
}

uint32_t CMsgBuffer::Sum() const {
  uint32_t sum = 0;
  for (uint8_t b : m_bytes) sum += b;
  return sum;
}

uint8_t CMsgBuffer::GetByte(uint32_t pos) const {
  Check(pos, 1);
  return m_bytes[pos];
}

uint16_t CMsgBuffer::GetWord(uint32_t pos) const {
  Check(pos, 2);
  return static_cast<uint16_t>(m_bytes[pos] << 8 | m_bytes[pos + 1]);
}

uint32_t CMsgBuffer::GetLong(uint32_t pos) const {
  Check(pos, 4);
  // Each high byte is widened before its shift, since a byte of 0x80 or more shifted by 24 does
  // not fit a signed int.
  return uint32_t{m_bytes[pos]} << 24 | uint32_t{m_bytes[pos + 1]} << 16 | uint32_t{m_bytes[pos + 2]} << 8 |
         m_bytes[pos + 3];
}

void CMsgBuffer::SetByte(uint32_t pos, uint8_t value) {
  Check(pos, 1);
  m_bytes[pos] = value;
}

void CMsgBuffer::SetWord(uint32_t pos, uint16_t value) {
  Check(pos, 2);
  m_bytes[pos] = static_cast<uint8_t>(value >> 8);
  m_bytes[pos + 1] = static_cast<uint8_t>(value);
}

// Stores the low 24 bits, high byte first, and drops the top eight: 0x12345678 is written as 34 56
// 78.
void CMsgBuffer::SetTriple(uint32_t pos, uint32_t value) {
  Check(pos, 3);
  m_bytes[pos] = static_cast<uint8_t>(value >> 16);
  m_bytes[pos + 1] = static_cast<uint8_t>(value >> 8);
  m_bytes[pos + 2] = static_cast<uint8_t>(value);
}

void CMsgBuffer::SetLong(uint32_t pos, uint32_t value) {
  Check(pos, 4);
  m_bytes[pos] = static_cast<uint8_t>(value >> 24);
  m_bytes[pos + 1] = static_cast<uint8_t>(value >> 16);
  m_bytes[pos + 2] = static_cast<uint8_t>(value >> 8);
  m_bytes[pos + 3] = static_cast<uint8_t>(value);
}

// The size of out sets the row width, and bytes after the last whole row are ignored. For the
// bytes 10, 20, 11, 21 and a width of 2 there are two rows, giving (21 + 1) / 2 = 11 and (41 + 1)
// / 2 = 21.
void CMsgBuffer::AverageColumns(CByteArray& out) const {
  const uint32_t n = out.GetSize();
  if (n == 0) return;
  const uint32_t rows = GetSize() / n;
  if (rows == 0) return;
  for (uint32_t i = 0; i < n; ++i) {
    uint64_t sum = 0;
    for (uint32_t r = 0; r < rows; ++r) sum += m_bytes[r * n + i];
    // Adding half the row count before dividing rounds to nearest, with halves going up.
    out[i] = static_cast<uint8_t>((sum + rows / 2) / rows);
  }
}
