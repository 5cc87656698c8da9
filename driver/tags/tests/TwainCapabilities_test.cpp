// The TWAIN bridge's capability query: every tag of the driver answers its
// capability number with the bridge's flag bits, tags without a capability
// answer 0, and a capability the model lacks is not offered.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "../../core/tests/pix_test_support.h"
#include "core/DriverMembers.h"
#include "kit/pixmsg.h"
#include "model/RuvaDriver.h"

namespace {

// One expected row: the tests find the tag by name, check its number, and compare its capability
// answer as a whole, so a wrong flag bit fails just as a wrong capability number does.
struct Capability {
  const char* name;
  // The driver's own number for the tag. An application may use a different one, as ManualFeedEx
  // shows in the bridge test below.
  uint16_t number;
  // Capability number and flag bits in one value. It needs more than 16 bits: 0x801123 for
  // TwainBrightness already takes 24.
  uint32_t answer;
};

// The tags that answer a capability whatever the model offers.
constexpr Capability kCapabilities[] = {
      {"SerialNumber", 5927, 0x11024},
      {"TwainBrightness", 2173, 0x801123},
      {"BarcodeEnable", 1691, 0x701137},
      {"DeskewCompatible", 2166, 0x701151},
      {"TwainJpegQuality", 2172, 0x201153},
      {"TagAutoSize", 1403, 0x8000},
      {"TagBlankSkip", 5440, 0x8001},
      {"BlankSkipSliceCompatible", 1794, 0x8002},
      {"ManualFeedEx", 2140, 0x8003},
      {"TagScanWait", 1792, 0x8004},
      {"Margin", 5316, 0x8006},
      {"Marginmm", 5317, 0x8007},
      {"DropOut", 1410, 0x8008},
      {"EdgeEmphasisIntensity", 5142, 0x8009},
      {"TagGomiErase", 5144, 0x800B},
      {"TagNotchErase", 5145, 0x800C},
      {"TovDeskew", 4176, 0x800D},
      {"ReverseScanType", 1797, 0x800E},
      {"TagBatchPartition", 1803, 0x800F},
      {"EdgeEmphasis", 5141, 0x8011},
      {"LastError", 2120, 0x8012},
      {"JobSepDetected", 1448, 0x8013},
      {"AEAdjustment", 5143, 0x8014},
      {"PanelType", 1804, 0x8015},
      {"PanelMode", 1805, 0x8016},
      {"PrescanMode", 1806, 0x8017},
      {"TagPreScan", 1807, 0x8018},
      {"NopageTimeout", 5361, 0x18019},
      {"BlankSkipSlice", 5441, 0x801A},
      {"PatchcodeEnable", 5314, 0x801B},
      {"PatchOrientation", 1813, 0x801C},
      {"DetectPatchType", 1814, 0x8024},
      {"CropDetect", 1821, 0x8025},
      {"CropMethod", 4194, 0x8026},
      {"OptionUnit", 1816, 0x18028},
      {"FilterTextEnhancedEx", 4880, 0x8029},
      {"ScannerButton", 1818, 0x1802A},
      {"MedianFilter", 1819, 0x802B},
      {"DriverIcon16", 2141, 0x1802D},
      {"DriverIcon32", 2142, 0x1802E},
      {"BorderMode", 1811, 0x8031},
      {"ColorEmphasis", 1823, 0x8032},
      {"FilterEnhancedColor", 1828, 0x8033},
      {"Window", 1690, 0x8034},
      {"TagScannedPageCount", 1829, 0x8035},
      {"TagFeedCount", 1830, 0x8036},
      {"TagSpreadSize", 1831, 0x8037},
      {"RecognizeDirection", 1840, 0x803B},
      {"TagAutoSizeMedthod", 1839, 0x803C},
      {"DuplexOrientation", 1843, 0x803D},
      {"DetectDoubleFeedThickness", 5318, 0x803E},
      {"DetectDoubleFeedLength", 5319, 0x803F},
      {"DetectDoubleFeedUltrasonic", 1844, 0x8040},
      {"FilterIncreaseThinLine", 5146, 0x8041},
      {"DetectStaple", 1845, 0x8042},
      {"VerifyCount", 5337, 0x8043},
      {"StartButtonColor", 2152, 0x8044},
      {"PanelStatusText", 2153, 0x8045},
      {"WindowCountFront", 1708, 0x8049},
      {"WindowCountBack", 1707, 0x804A},
      {"TagAutoSizeOption", 1842, 0x804C},
      {"PageSizeLegal", 2164, 0x804F},
      {"PageSizeRotated", 2165, 0x8050},
      {"DocumentDetected", 1837, 0x18051},
      {"ScannerPanelCounter", 1846, 0x8052},
      {"ScannerTotalCounter", 1847, 0x8053},
      {"PageSizeEx", 2121, 0x8055},
      {"TextEnhanceBrightness", 1850, 0x8057},
      {"FilterAsc", 5149, 0x8058},
      {"FilterAscBrightness", 1851, 0x8059},
      {"TwainBatchsepDlg", 2171, 0x805A},
      {"FilterTextEnhancedMode", 1848, 0x805D},
      {"TwainScanTypeAuto", 2175, 0x805E},
      {"FeederMaxWidth", 1887, 0x1805F},
      {"FeederMaxLength", 5045, 0x18060},
      {"TwainYieldProc", 2176, 0x8061},
      {"TwainDocumentPlace", 2177, 0x8062},
      {"LastPageSide", 1791, 0x18063},
      {"DisableTags", 1890, 0x8064},
      {"TagDeleteHole", 1891, 0x8065},
      {"FeederJamless", 1881, 0x8068},
      {"DataOrientation", 276, 0x8069},
      {"TransferMode", 1882, 0x806A},
      {"TextEnhanceContrast", 1902, 0x806B},
      {"TwainDetectPageType", 1924, 0x806C},
      {"DetectPageTypeAmount", 1922, 0x806E},
      {"DetectPageTypeThreshold", 1921, 0x806F},
      {"TagMoireRemove", 4189, 0x8070},
      {"TagBlankSkipMode", 1916, 0x8075},
      {"BlankSkipSliceNew", 1917, 0x8076},
      {"TransparentAndGroundColorRemoveEnable", 1918, 0x8077},
      {"TransparentAndGroundColorRemoveManual", 1919, 0x8078},
      {"TagImageQuality", 4737, 0x8079},
      {"TransferHighJpegQuality", 1923, 0x807A},
      {"TovModelName", 1936, 0x18084},
      {"LongPaperMode", 1937, 0x718086},
      {"PaperMaxLength", 1938, 0x18087},
      {"RollerCounter", 1939, 0x18088},
      {"DriverVersion", 1940, 0x18089},
      {"ScannerVersion", 1941, 0x1808A},
};

// The tags whose capability is offered only while the model has the
// feature: this model has none of them.
struct SwitchedCapability {
  // The answer here is the one expected once the feature is on; until then the tag must answer 0.
  Capability tag;
  // Changes the model's capabilities in place, through the reference, so the driver that owns them
  // sees the change.
  std::function<void(ModelCapabilities&)> offer;
};

// DropOutRGB and DropOutRange depend on the same dropOutRgb field, so setting it for one row
// offers both tags. The table is const and not constexpr because std::function can't be a
// compile-time constant here.
const SwitchedCapability kSwitched[] = {
    {{"AutoDeskew", 1110, 0x8056}, [](ModelCapabilities& c) { c.autoDeskewSupported = 1; }},
    {{"ScanMixture", 1885, 0x805B}, [](ModelCapabilities& c) { c.mixedScanSupported = 1; }},
    {{"EmbossEnhance", 1886, 0x805C}, [](ModelCapabilities& c) { c.embossSupported = 1; }},
    {{"DropOutRGB", 1892, 0x8066}, [](ModelCapabilities& c) { c.dropOutRgb = 1; }},
    {{"DropOutRange", 1893, 0x8067}, [](ModelCapabilities& c) { c.dropOutRgb = 1; }},
};

// Checks both directions: each row of the table finds its tag, and then each tag the driver lists
// is compared with the table, so a tag that answers without having a row fails too.
TEST(TwainCapabilities, EveryTagAnswersItsCapabilityAndTheOthersZero) {
  RuvaDriverC driver;
  std::map<std::string, uint32_t> expected;
  for (const Capability& c : kCapabilities) {
    SDKTagBaseC* tag = driver.FindTagByName(c.name);
    // Ends the test on a missing name, since the next line dereferences the pointer.
    ASSERT_NE(tag, nullptr) << c.name;
    EXPECT_EQ(tag->GetNumber(), c.number) << c.name;
    // The map is keyed by name, so a row entered twice collapses into one entry and shows up in
    // the size check below.
    expected[c.name] = c.answer;
  }
  // Taken before the switched names go into the map: 100 distinct names plus 5 switched rows make
  // 105. Adding or removing a row in either table means changing this number.
  EXPECT_EQ(expected.size() + std::size(kSwitched), 105u);
  // An explicit 0 overrides an earlier answer, so a name put in both tables by mistake would be
  // expected to answer 0.
  for (const SwitchedCapability& s : kSwitched) expected[s.tag.name] = 0;
  size_t answering = 0;
  for (size_t i = 0; i < driver.TagCount(); ++i) {
    SDKTagBaseC& tag = *driver.TagAt(i);
    const auto it = expected.find(tag.GetName());
    // A tag found in neither table must answer 0.
    const uint32_t answer = it == expected.end() ? 0 : it->second;
    EXPECT_EQ(tag.GetTwainCapability(), answer) << tag.GetName();
    // The comparison adds 1 for a nonzero answer and 0 otherwise.
    answering += tag.GetTwainCapability() != 0;
  }
  // Catches what the loop can't: a tag that is found by name but never reached through TagAt would
  // leave the count short.
  EXPECT_EQ(answering, std::size(kCapabilities));
}

TEST(TwainCapabilities, AFeatureTheModelOffersIsOfferedToTheBridge) {
  for (const SwitchedCapability& s : kSwitched) {
    // A fresh driver for each row. With a shared one, the dropOutRgb set for DropOutRGB would
    // still be on when DropOutRange is expected to answer 0.
    RuvaDriverC driver;
    SDKTagBaseC* tag = driver.FindTagByName(s.tag.name);
    ASSERT_NE(tag, nullptr) << s.tag.name;
    EXPECT_EQ(tag->GetNumber(), s.tag.number) << s.tag.name;
    EXPECT_EQ(tag->GetTwainCapability(), 0u) << s.tag.name;
    // The tag pointer was fetched before this change and is asked again after it, so the answer
    // has to follow the current m_Caps and can't be fixed when the driver is built.
    s.offer(driver.Members()->m_Caps);
    EXPECT_EQ(tag->GetTwainCapability(), s.tag.answer) << s.tag.name;
  }
}

// The bridge asks by the numbers an application uses: ManualFeedEx is
// 4193 to it, and the driver's own number is no tag of the application's.
TEST(TwainCapabilities, TheBridgesQueryAnswersEveryTagsCapability) {
  PixInstance inst;
  // Stops here if the session doesn't start, as the queries below depend on it.
  ASSERT_EQ(pixtest::OpenAndStart(inst), 0);
  // Sends the number through the message interface, not to a tag object, so the lookup by number
  // is tested as well. The result is narrowed to 32 bits to compare with the table.
  const auto query = [&](uint16_t number) {
    return static_cast<uint32_t>(pixtest::Send(inst, PIX_TAG_GET_TWAIN, PixTagValue(number)));
  };
  // 1294 is in neither table and stands for the tags without a capability.
  constexpr uint16_t kManualFeedEx = 2140, kApplicationsManualFeedEx = 4193, kPageSize = 1294;
  // Only ManualFeedEx is translated: its row holds 2140, the query sends 4193, and 0x8003 must
  // come back. Other rows are sent with the number they hold.
  for (const Capability& c : kCapabilities)
    EXPECT_EQ(query(c.number == kManualFeedEx ? kApplicationsManualFeedEx : c.number), c.answer)
        << c.name;
  // No feature is switched on in this session, so these rows expect 0 and not their table answer.
  for (const SwitchedCapability& s : kSwitched) EXPECT_EQ(query(s.tag.number), 0u) << s.tag.name;
  EXPECT_EQ(query(kPageSize), 0u);
  // The checks after the start are EXPECTs, which don't leave the test, so a wrong answer still
  // reaches this close.
  pixtest::EndAndClose(inst);
}

}  // namespace
