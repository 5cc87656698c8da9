// One section of a settings file: the buffer a whole-driver save collects
// its entries in, and the reader a restore looks its keys up in.
#include "TovClassLib/IniSection.h"

#include <strings.h>

#include <cstring>
#include <new>

#include "kit/pixerr.h"
#include "platform/profile.h"

namespace {

// Room kept free beyond an entry's key and value.
constexpr uint32_t kEntrySlack = 20;

}  // namespace

// A failed allocation does not throw here: the capacity stays 0 and the next Add tries again.
CIniSectionBuffer::CIniSectionBuffer()
    : m_pBlock(new (std::nothrow) char[kInitialCapacity]()),
      m_nCapacity(m_pBlock ? kInitialCapacity : 0) {}

int CIniSectionBuffer::Add(const char* key, const char* value) {
  const uint64_t keyLength = std::strlen(key), valueLength = std::strlen(value);
  // Counted in 64 bits so that doubling cannot wrap before the limit check. A 4-character key and
  // a 6-character value need more than 30 free bytes: with 8162 of 8192 used, exactly 30 are left
  // and the block grows to 16384.
  uint64_t capacity = m_nCapacity ? m_nCapacity : kInitialCapacity;
  while (capacity - m_nUsed <= keyLength + valueLength + kEntrySlack) capacity *= 2;
  if (capacity > UINT32_MAX) throw int{PIX_ERR_NOMEM};
  if (capacity != m_nCapacity || !m_pBlock) {
    std::unique_ptr<char[]> grown(new (std::nothrow) char[capacity]());
    // Throwing before the old block is replaced keeps the earlier entries intact.
    if (!grown) throw int{PIX_ERR_NOMEM};
    if (m_pBlock) std::memcpy(grown.get(), m_pBlock.get(), m_nUsed);
    m_pBlock = std::move(grown);
    m_nCapacity = static_cast<uint32_t>(capacity);
  }
  char* at = m_pBlock.get() + m_nUsed;
  std::memcpy(at, key, keyLength);
  at[keyLength] = '=';
  std::memcpy(at + keyLength + 1, value, valueLength);
  at[keyLength + 1 + valueLength] = '\0';
  // The 2 counts the '=' and the zero byte, so the next entry starts right behind that zero.
  m_nUsed += static_cast<uint32_t>(keyLength + valueLength + 2);
  return 0;
}

int CIniSectionBuffer::Write(const char* section, const char* file) {
  if (!m_pBlock) return PIX_ERR_FILEWRITE;
  std::vector<std::string> lines;
  // Each step passes one entry and its zero byte, so the walk ends exactly at the used count.
  for (uint32_t at = 0; at < m_nUsed;) {
    const char* entry = m_pBlock.get() + at;
    const size_t length = std::strlen(entry);
    lines.emplace_back(entry, length);
    at += static_cast<uint32_t>(length + 1);
  }
  // A section that cannot be written is lost: the private-profile layer
  // reports nothing to the driver.
  platform::profile::WriteSection(file, section, lines);
  Clear();
  return 0;
}

void CIniSectionBuffer::Clear() {
  // Only the used bytes need zeroing, as those behind them are still zero.
  if (m_pBlock) std::memset(m_pBlock.get(), 0, m_nUsed);
  m_nUsed = 0;
}

int CIniSection::Read(const char* section, const char* file) {
  m_Nodes.clear();
  m_nCursor = 0;
  const auto lines = platform::profile::GetSection(file, section);
  if (!lines) return 0;
  m_Nodes.reserve(lines->size());
  // Stored backwards: lines A=1 and then A=2 put A=2 first, where Lookup stops.
  for (auto it = lines->rbegin(); it != lines->rend(); ++it) {
    const size_t eq = it->find('=');
    // An entry without '=' is a key with no value.
    if (eq == std::string::npos)
      m_Nodes.push_back({*it, std::string()});
    else
      m_Nodes.push_back({it->substr(0, eq), it->substr(eq + 1)});
  }
  return 0;
}

// The value returned points into the node's own string, so it must not be used after the next
// Read.
int CIniSection::Lookup(const char* key, const char** value) const {
  for (const Node& node : m_Nodes) {
    if (strcasecmp(node.key.c_str(), key) == 0) {
      *value = node.value.c_str();
      return 0;
    }
  }
  *value = nullptr;
  return -1;
}

uint32_t CIniSection::Find(const char* key, const char* def, char* buffer, uint32_t size) const {
  if (!buffer || size == 0) return 0;
  const char* value = nullptr;
  if (Lookup(key, &value) != 0) value = def ? def : "";
  const size_t length = std::strlen(value);
  // A value that is too long is cut: "hello" with a size of 4 copies 3 characters, and the result
  // is 3, not 5.
  const uint32_t n = length < size ? static_cast<uint32_t>(length) : size - 1;
  std::memcpy(buffer, value, n);
  buffer[n] = '\0';
  return n;
}

int CIniSection::Rewind(const char** key, const char** value) {
  m_nCursor = 0;
  return Next(key, value);
}

int CIniSection::Next(const char** key, const char** value) {
  // The cursor stays at the end, so further calls keep returning -1 until Rewind or Read resets
  // it.
  if (m_nCursor >= m_Nodes.size()) {
    *key = *value = nullptr;
    return -1;
  }
  const Node& node = m_Nodes[m_nCursor++];
  *key = node.key.c_str();
  *value = node.value.c_str();
  return 0;
}
