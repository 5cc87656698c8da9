// The adjustment block and the light-adjustment page between the device
// and a settings record, the defaults when the page cannot be read, and
// the dump written before a save.
#include "Scanner/CommandRows.h"
#include "Scanner/Scanner.h"

namespace {

// The light-adjustment page keeps RedEmphasis front's levels at 56, 58, 60
// in both directions.
constexpr uint32_t kRedEmphasisLevels = 56;

// Pairs the front and back group indexes of one mode with its log heading, so that
// SaveAdjustmentData can dump both sides of each mode in one loop.
struct GroupName {
  int front;
  int back;
  const char* heading;
};

// The order here is the order of the sections in the log.
constexpr GroupName kDumpGroups[] = {
    {kGroupGrayFront, kGroupGrayBack, "\tGray\n"},
    {kGroupRedDropOutFront, kGroupRedDropOutBack, "\tRedDropOut\n"},
    {kGroupGreenDropOutFront, kGroupGreenDropOutBack, "\tGreenDropOut\n"},
    {kGroupBlueDropOutFront, kGroupBlueDropOutBack, "\tBlueDropOut\n"},
    {kGroupRedEmphasisFront, kGroupRedEmphasisBack, "\tRedEmphasis\n"},
    {kGroupEmbossFront, kGroupEmbossBack, "\tEmboss\n"},
};

void DumpGroup(const tagLEVELGROUP& g) {
  WriteToolLog("\t\t\tRed = %d\n", g.w[0]);
  WriteToolLog("\t\t\tGreen = %d\n", g.w[1]);
  WriteToolLog("\t\t\tBlue = %d\n", g.w[2]);
  WriteToolLog("\t\t\tYG = %d\n", g.yg);
}

// Works on either the gain or the offset table, with kind naming which one in the log. The two
// arrays run in parallel: values[i] fills the line formats[i], so a new line needs an entry at the
// same place in both and a higher loop bound.
void DumpValues(const tagADJENTRY* table, const char* kind) {
  const char* formats[] = {"\t%s Gray  Front (%d)\n",    "\t%s Gray  Back  (%d)\n",
                           "\t%s Red   Front (%d)\n",    "\t%s Green Front (%d)\n",
                           "\t%s Blue  Front (%d)\n",    "\t%s Red Emphasis Front (%d)\n",
                           "\t%s Emboss Front (%d)\n"};
  const int values[] = {table[kEntryGray].b[0],  table[kEntryGray].b[1],        table[kEntryRed].b[0],
                        table[kEntryGreen].b[0], table[kEntryBlue].b[0],        table[kEntryRedEmphasis].b[0],
                        table[kEntryEmboss].b[0]};
  for (int i = 0; i < 7; ++i) WriteToolLog(formats[i], kind, values[i]);
}

}  // namespace

// The 40-byte block holds two halves of the same shape, the front at 0 and the back at 20: three
// gains, three offsets from byte 4 of the half, three level words from byte 8. The current entry
// keeps the front's bytes in b[3] to b[5] and the back's in b[6] to b[8]; b[0] to b[2] are not
// touched. For i = 2 the front gain is byte 2, its offset byte 6 and its level the word at 12; the
// back's are at 22, 26 and 32.
void CScanner::ReadAdjustData(tagSETTING* record) {
  tagSETTING& r = RecordOf(record);
  CCDB_AdjustData block(nullptr, 0);
  block.SetSize(kAdjustBlockLength);
  ExecIn(Cdb(rows::kReadAdjust), block);
  for (int i = 0; i < 3; ++i) {
    r.gain[kEntryCurrent].b[3 + i] = block.GetByte(0 + i);
    r.offset[kEntryCurrent].b[3 + i] = block.GetByte(4 + i);
    r.group[kGroupCurrentFront].w[i] = block.GetWord(8 + 2 * i);
    r.gain[kEntryCurrent].b[6 + i] = block.GetByte(20 + i);
    r.offset[kEntryCurrent].b[6 + i] = block.GetByte(24 + i);
    r.group[kGroupCurrentBack].w[i] = block.GetWord(28 + 2 * i);
  }
}

// The mirror of ReadAdjustData: each offset must match the one used there, or a value read and
// sent back lands in another field. A null record sends the scanner object's own.
void CScanner::SendAdjustData(const tagSETTING* record) {
  const tagSETTING& r = record ? *record : Record();
  CCDB_AdjustData block(nullptr, 0);
  block.SetSize(kAdjustBlockLength);
  for (int i = 0; i < 3; ++i) {
    block.SetByte(0 + i, r.gain[kEntryCurrent].b[3 + i]);
    block.SetByte(4 + i, r.offset[kEntryCurrent].b[3 + i]);
    block.SetWord(8 + 2 * i, r.group[kGroupCurrentFront].w[i]);
    block.SetByte(20 + i, r.gain[kEntryCurrent].b[6 + i]);
    block.SetByte(24 + i, r.offset[kEntryCurrent].b[6 + i]);
    block.SetWord(28 + 2 * i, r.group[kGroupCurrentBack].w[i]);
  }
  // The command row carries the length 0x28, which is kAdjustBlockLength (40); the two must change
  // together.
  ExecOut(Cdb(rows::kWriteAdjust), block);
}

// Fields are assigned only after ExecIn has returned, so when the command throws, the record's
// levels, gains and offsets stay as they were. LoadLightAdjustData builds on this to fill in
// defaults instead.
void CScanner::ReadLightAdjustData(tagSETTING* record) {
  tagSETTING& r = RecordOf(record);
  CCDB_LightAdjMode page(nullptr, 0);
  page.SetSize(kLightAdjustPageLength);
  ExecIn(Cdb(rows::kReadLightAdjust), page);
  // Level words are two bytes apart: for i = 2 they come from 4 (Gray front), 10 (Gray back), 60
  // (RedEmphasis) and 120 (Emboss).
  for (int i = 0; i < 3; ++i) {
    r.group[kGroupGrayFront].w[i] = page.GetWord(0 + 2 * i);
    r.group[kGroupGrayBack].w[i] = page.GetWord(6 + 2 * i);
    r.group[kGroupRedEmphasisFront].w[i] = page.GetWord(kRedEmphasisLevels + 2 * i);
    r.group[kGroupEmbossFront].w[i] = page.GetWord(116 + 2 * i);
  }
  r.gain[kEntryGray].b[0] = page.GetByte(12);
  r.gain[kEntryGray].b[1] = page.GetByte(14);
  r.offset[kEntryGray].b[0] = page.GetByte(16);
  r.offset[kEntryGray].b[1] = page.GetByte(18);
  // A drop-out group takes just one word from the page, at the index of its own colour: w[0] for
  // red, w[1] for green, w[2] for blue. Its other two words keep what the record held.
  r.group[kGroupRedDropOutFront].w[0] = page.GetWord(20);
  r.group[kGroupGreenDropOutFront].w[1] = page.GetWord(22);
  r.group[kGroupBlueDropOutFront].w[2] = page.GetWord(24);
  r.group[kGroupRedDropOutBack].w[0] = page.GetWord(26);
  r.group[kGroupGreenDropOutBack].w[1] = page.GetWord(28);
  r.group[kGroupBlueDropOutBack].w[2] = page.GetWord(30);
  // Steps from kEntryRed to the two entries after it, so the green and blue entries must follow
  // red directly. Gains are at 32, 36 and 40, offsets at 44, 48 and 52.
  for (int c = 0; c < 3; ++c) {
    r.gain[kEntryRed + c].b[0] = page.GetByte(32 + 4 * c);
    r.offset[kEntryRed + c].b[0] = page.GetByte(44 + 4 * c);
  }
  r.gain[kEntryRedEmphasis].b[0] = page.GetByte(68);
  r.offset[kEntryRedEmphasis].b[0] = page.GetByte(72);
  r.gain[kEntryEmboss].b[0] = page.GetByte(128);
  r.offset[kEntryEmboss].b[0] = page.GetByte(132);
  r.group[kGroupGrayFront].yg = page.GetByte(144);
  r.group[kGroupGrayBack].yg = page.GetByte(146);
  r.group[kGroupRedDropOutFront].yg = page.GetByte(148);
  r.group[kGroupGreenDropOutFront].yg = page.GetByte(150);
  r.group[kGroupBlueDropOutFront].yg = page.GetByte(152);
  r.group[kGroupRedEmphasisFront].yg = page.GetByte(160);
  r.group[kGroupEmbossFront].yg = page.GetByte(166);
  // The record then scans with the stored Gray values.
  r.gain[kEntryCurrent] = r.gain[kEntryGray];
  // Whole entries are copied, so b[3] to b[8] of the current gain and offset, which ReadAdjustData
  // fills, are replaced as well. Whoever needs both must read this page first and the adjustment
  // block after it.
  r.offset[kEntryCurrent] = r.offset[kEntryGray];
  r.group[kGroupCurrentFront] = r.group[kGroupGrayFront];
  r.group[kGroupCurrentBack] = r.group[kGroupGrayBack];
}

void CScanner::SaveAdjustmentData(const tagSETTING* record) {
  const tagSETTING& own = Record();
  WriteToolLog("SAVE ADJUSTMENT DATA ----------------->\n");
  for (const GroupName& g : kDumpGroups) {
    WriteToolLog("%s", g.heading);
    WriteToolLog("\t\tFront\n");
    DumpGroup(own.group[g.front]);
    WriteToolLog("\t\tBack\n");
    DumpGroup(own.group[g.back]);
  }
  DumpValues(own.gain, "Gain");
  DumpValues(own.offset, "Offset");
  WriteToolLog("SAVE ADJUSTMENT DATA <-----------------\n");

  // The dump above shows the object's own record; the page below is built from the caller's record
  // when one is given.
  const tagSETTING& r = record ? *record : own;
  CCDB_LightAdjMode page(nullptr, 0);
  page.SetSize(kLightAdjustPageLength);
  // Every offset set from here on is the one from which ReadLightAdjustData takes the same field;
  // a change to one method needs the same change in the other.
  for (int i = 0; i < 3; ++i) {
    page.SetWord(0 + 2 * i, r.group[kGroupGrayFront].w[i]);
    page.SetWord(6 + 2 * i, r.group[kGroupGrayBack].w[i]);
    page.SetWord(kRedEmphasisLevels + 2 * i, r.group[kGroupRedEmphasisFront].w[i]);
    page.SetWord(116 + 2 * i, r.group[kGroupEmbossFront].w[i]);
  }
  page.SetByte(12, r.gain[kEntryGray].b[0]);
  page.SetByte(14, r.gain[kEntryGray].b[1]);
  page.SetByte(16, r.offset[kEntryGray].b[0]);
  page.SetByte(18, r.offset[kEntryGray].b[1]);
  page.SetWord(20, r.group[kGroupRedDropOutFront].w[0]);
  page.SetWord(22, r.group[kGroupGreenDropOutFront].w[1]);
  page.SetWord(24, r.group[kGroupBlueDropOutFront].w[2]);
  page.SetWord(26, r.group[kGroupRedDropOutBack].w[0]);
  page.SetWord(28, r.group[kGroupGreenDropOutBack].w[1]);
  page.SetWord(30, r.group[kGroupBlueDropOutBack].w[2]);
  for (int c = 0; c < 3; ++c) {
    page.SetByte(32 + 4 * c, r.gain[kEntryRed + c].b[0]);
    page.SetByte(44 + 4 * c, r.offset[kEntryRed + c].b[0]);
  }
  page.SetByte(68, r.gain[kEntryRedEmphasis].b[0]);
  page.SetByte(72, r.offset[kEntryRedEmphasis].b[0]);
  page.SetByte(128, r.gain[kEntryEmboss].b[0]);
  page.SetByte(132, r.offset[kEntryEmboss].b[0]);
  page.SetByte(144, r.group[kGroupGrayFront].yg);
  page.SetByte(146, r.group[kGroupGrayBack].yg);
  page.SetByte(160, r.group[kGroupRedEmphasisFront].yg);
  // The row's length byte 0xB0 equals kLightAdjustPageLength (176), so the page size cannot change
  // alone.
  ExecOut(Cdb(rows::kWriteLightAdjust), page);
}

// A failed page read is not an error to the caller: the profile's defaults take its place. Only
// the fields set in the handler get defaults; the drop-out, RedEmphasis and Emboss values stay as
// they were.
void CScanner::LoadLightAdjustData(tagSETTING* record) {
  tagSETTING& r = RecordOf(record);
  try {
    ReadLightAdjustData(&r);
  } catch (CCmdError* e) {
    delete e;
    // Gain and offset defaults go straight into the current entry, while the level defaults go
    // into the Gray groups and reach the current ones by the copy at the end. The casts drop high
    // bits, so defaults must fit a byte here and 16 bits for the levels.
    for (int i = 0; i < 3; ++i) r.gain[kEntryCurrent].b[i] = static_cast<uint8_t>(Profile(kGainDefault));
    for (int i = 0; i < 2; ++i) r.offset[kEntryCurrent].b[i] = static_cast<uint8_t>(Profile(kOffsetDefault));
    for (int i = 0; i < 3; ++i) {
      r.group[kGroupGrayFront].w[i] = static_cast<uint16_t>(Profile(kLedDefault));
      r.group[kGroupGrayBack].w[i] = static_cast<uint16_t>(Profile(kLedDefault));
    }
  }
  // Needed after the fallback, which sets only the Gray groups; after a good read it repeats what
  // ReadLightAdjustData has done.
  r.group[kGroupCurrentFront] = r.group[kGroupGrayFront];
  r.group[kGroupCurrentBack] = r.group[kGroupGrayBack];
}

// LoadLightAdjustData already absorbs a failed page read, so this catches a CCmdError raised
// outside that read, such as in the fallback. Exceptions of other types still pass through.
void CScanner::TryLoadLightAdjustData() {
  try {
    LoadLightAdjustData();
  } catch (CCmdError* e) {
    delete e;
  }
}
