// The description of the VX-2200A that the driver gives the kit.
#include "core/ModelDescription.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Holds the model's description as one flat table of key and value pairs, and decides from it
// whether a device's inquiry data belongs to this model. Text entries carry a mark in their key
// and a string address in their value, while the others hold plain numbers. The inquiry check
// fetches its expected bytes, mask and length from the record it is given, so changing those
// entries changes which devices are accepted.
constexpr int32_t T(int32_t key) { return static_cast<int32_t>(static_cast<uint32_t>(key) | kModelTextBit); }
// The address is stored as an integer so that texts and numbers share one value field. It stays
// valid because string literals live as long as the program.
uintptr_t S(const char* text) { return reinterpret_cast<uintptr_t>(text); }

const SDKModelEntry kRecord[] = {
    {kModelGroup, kRuvaModelId}, {13200, 0},
    // Line-art mode.
    {1001, 1}, {1004, 1}, {1002, 1}, {1003, 0}, {1008, 0}, {1007, 100}, {1000, 1},
    // Resolutions, first set: a list.
    {5004, 300}, {5002, 600}, {5001, 100}, {5010, 100}, {5011, 150}, {5012, 200}, {5013, 240},
    {5014, 300}, {5015, 400}, {5016, 600}, {5003, 5}, {5000, 1},
    // Resolutions, fourth set.
    {8004, 300}, {8002, 600}, {8001, 100}, {8010, 150}, {8011, 200}, {8012, 240}, {8013, 300},
    {8003, 10}, {8000, 2},
    {4005, 1}, {4001, 160}, {4003, 96}, {4000, 255}, {4002, 128}, {3303, 0},
    // Colour mode.
    {1205, 128}, {1201, 1}, {1204, 1}, {1202, 1}, {1203, 2}, {1206, 2}, {1208, 0}, {1207, 100},
    {1200, 1},
    // Resolutions, third set.
    {7004, 300}, {7002, 1200}, {7001, 2}, {7010, 100}, {7011, 150}, {7012, 200}, {7013, 240},
    {7014, 300}, {7015, 400}, {7016, 600}, {7003, 100}, {7000, 1},
    // Resolutions, sixth set.
    {10004, 200}, {10002, 1200}, {10001, 100}, {10010, 100}, {10011, 200}, {10003, 100},
    {10000, 2},
    {4101, 0}, {4100, 7},
    // Device identification: the expected standard inquiry and its mask.
    {12000, 36}, {12004, 30000}, {12003, 1000},
    {T(12002), S("100000001111111111111111111111110000")},
    {T(12001), S("060002021F000010544F52564920202056582D32323030412020202020202020302E3032")},
    // Halftones.
    {T(1050), S("None")}, {T(1051), S("Error Diffusion")},
    {11101, 50}, {11104, 10}, {11103, 30}, {11102, 1}, {3301, 1},
    // Grey mode.
    {1105, 128}, {1101, 1}, {1104, 1}, {1102, 1}, {1103, 1}, {1108, 0}, {1107, 100}, {1100, 1},
    // Resolutions, second set.
    {6004, 300}, {6002, 1200}, {6001, 100}, {6010, 100}, {6011, 150}, {6012, 200}, {6013, 240},
    {6014, 300}, {6015, 400}, {6016, 600}, {6003, 100}, {6000, 1},
    // Resolutions, fifth set.
    {9004, 300}, {9002, 1200}, {9001, 100}, {9010, 150}, {9011, 200}, {9012, 240}, {9013, 300},
    {9003, 100}, {9000, 2},
    {13100, 0}, {13500, 0},
    // Maker.
    {14000, 3}, {T(14001), S("Torvi Electronics Inc.")},
    // Size limits in 1/600 inch, with their texts.
    {T(3106), S("35.56cm")}, {3107, 8400}, {T(3102), S("21.61cm")}, {3103, 5104},
    {T(3104), S("0")}, {3105, 64}, {T(3100), S("0")}, {3101, 64}, {3300, 1}, {3302, 1},
    // Page sizes: name, width, length.
    {T(3001), S("Legal - 8.5 x 14 in,8.5in,14in")},
    {T(3002), S("Letter - 8.5 x 11 in,8.5in,11in")},
    {T(3003), S("A4 - 210 x 297 mm,21.0cm,29.7cm")},
    {T(3004), S("A5 - 148 x 210 mm,14.8cm,21.0cm")},
    {T(3005), S("A5 (Rotated) - 210 x 148 mm,21.0cm,14.8cm")},
    {T(3006), S("A6 - 105 x 148 mm,10.5cm,14.8cm")},
    {T(3007), S("A6 (Rotated) - 148 x 105 mm,14.8cm,10.5cm")},
    {T(3008), S("B5 (JIS) - 182 x 257 mm,18.2cm,25.7cm")},
    {T(3009), S("B6 (JIS) - 128 x 182 mm,12.8cm,18.2cm")},
    {T(3010), S("B6 (JIS) (Rotated) - 182 x 128 mm,18.2cm,12.8cm")},
    {T(3000), S("Letter - 8.5 x 11 in,8.5in,11in")},
    {13300, 0}, {11100, 57268}, {13002, 0}, {13000, 1}, {13001, 0},
    {11002, 0}, {11001, 65536}, {11000, 5},
    {3203, 1}, {3200, 1}, {3202, 1}, {3201, 1},
    {999, 32767},
    {kModelEnd, 0},
};

// Gives 0 to 15, or -1 for a character that is no hex digit. Both cases of letter are taken: 'f'
// becomes 'F', and 'F' - 'A' + 10 is 15.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

}  // namespace

const SDKModelEntry* RuvaModelDescription() { return kRecord; }

bool MatchesModelInquiry(const SDKModelEntry* record, int32_t group, const uint8_t* inquiry,
                         size_t length) {
  // The keys are asked for by their plain numbers, without the mark that T adds in the table.
  const char* expected = ModelText(record, group, 12001, nullptr);
  const char* mask = ModelText(record, group, 12002, nullptr);
  long bytes = ModelLong(record, group, 12000, 0);
  // A length of zero or less is refused before the casts, since a negative one would turn into a
  // huge unsigned number. A longer inquiry is accepted and its extra bytes are ignored.
  if (!expected || !mask || !inquiry || bytes <= 0 || length < static_cast<size_t>(bytes))
    return false;
  // Two hex digits describe one byte, so 36 bytes need at least 72 characters; this keeps the
  // indexing below inside the text.
  if (std::strlen(expected) < static_cast<size_t>(bytes) * 2) return false;
  const size_t maskLength = std::strlen(mask);
  for (long i = 0; i < bytes; ++i) {
    // The mask has one character per byte, and only '1' asks for a comparison. Bytes past the end
    // of a short mask are not compared. In this model's mask, bytes 0 and 8 to 31 count.
    if (static_cast<size_t>(i) >= maskLength || mask[i] != '1') continue;
    int hi = HexDigit(expected[2 * i]), lo = HexDigit(expected[2 * i + 1]);
    // The digits "1F" give 1 << 4 | 15, which is 31. A bad digit in a compared byte means no
    // match.
    if (hi < 0 || lo < 0 || inquiry[i] != (hi << 4 | lo)) return false;
  }
  return true;
}
