// Profile values that remember what was loaded, so that a save writes only
// what changed, and the tool log: time-stamped lines in an optional file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The application's registry profile: HKCU, this key, one subkey per section.
inline constexpr const char* kProfileCompanyKey = "Software\\Torvi Electronics Inc.\\Ruva-ServiceTool";
inline constexpr const char* kProfileApplication = "2200ATool";
inline constexpr const char* kToolLogName = "RuvaTool.log";

// The key under HKCU that holds the sections (kProfileCompanyKey\2200ATool
// until the application sets another).
void SetProfileKey(const std::string& key);
std::string GetProfileKey();

// The profile itself: numbers are DWORDs, texts strings.
int32_t GetProfileInt(const std::string& section, const std::string& key, int32_t def);
bool WriteProfileInt(const std::string& section, const std::string& key, int32_t value);
std::string GetProfileString(const std::string& section, const std::string& key, const std::string& def);
bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value);

class CTovArchive {
 public:
  virtual int GetType() const { return 0; }
  virtual bool IsModified() const { return false; }
  virtual ~CTovArchive() = default;
  std::string GetSection() const { return m_section; }
  std::string GetKey() const { return m_key; }
  void SetName(const std::string& section, const std::string& key) {
    m_section = section;
    m_key = key;
  }

 protected:
  std::string m_section;
  std::string m_key;
};

class CTovArchiveLong : public CTovArchive {
 public:
  CTovArchiveLong() = default;
  explicit CTovArchiveLong(int32_t loaded) : m_value(loaded), m_loaded(loaded) {}
  CTovArchiveLong(int32_t current, int32_t loaded) : m_value(current), m_loaded(loaded) {}
  int GetType() const override { return 1; }
  bool IsModified() const override { return m_value != m_loaded; }
  void Set(int32_t current) { m_value = current; }
  void SetLoaded(int32_t value) { m_loaded = value; }
  int32_t Get() const { return m_value; }
  int32_t GetLoaded() const { return m_loaded; }
  operator int32_t() const { return m_value; }

 private:
  int32_t m_value = 0;
  int32_t m_loaded = 0;
};

class CTovArchiveString : public CTovArchive {
 public:
  CTovArchiveString() = default;
  CTovArchiveString(const std::string& current, const std::string& loaded) : m_value(current), m_loaded(loaded) {}
  int GetType() const override { return 2; }
  bool IsModified() const override { return m_value != m_loaded; }
  void SetValue(const std::string& text) { m_value = text; }
  void SetLoaded(const std::string& text) { m_loaded = text; }
  void CopyFrom(const CTovArchiveString& other) { *this = other; }
  const std::string& Get() const { return m_value; }

 private:
  std::string m_value;
  std::string m_loaded;
};

int32_t LoadArchiveLong(CTovArchiveLong& target, const std::string& section, const std::string& key, int32_t def);
std::string LoadArchiveString(CTovArchiveString& target, const std::string& section, const std::string& key,
                              const std::string& def);
// Writes the value only when it differs from the value loaded.
void SaveArchiveLong(const CTovArchiveLong& value);
void SaveArchiveString(const CTovArchiveString& value);

std::string GetModuleFileNameString();
// The "FileVersion" text of a file's version strings; empty when it has none.
std::string GetFileVersionText(const std::string& path);

// Starts the log: deletes any file of that name and appends lines to it from
// then on. An empty path ends logging.
void SetLogFile(const std::filesystem::path& path);
std::filesystem::path GetLogFile();
// Formats (at most 1023 characters), gives every bare line feed a carriage
// return and appends the line with its prefix; answers the formatted length.
int WriteToolLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AppendLogLine(const std::string& text);
// Every line feed not already preceded by a carriage return gets one.
std::string ConvertLfToCrLf(const std::string& text);
// "%4d/%2d/%2d %2d:%02d:%02d.%03d   ID(%8X) : " for now and this thread.
std::string LogLinePrefix();
