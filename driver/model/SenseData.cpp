// The device's sense data and diagnostic results: their blocks, and the
// decoding of the bytes the device sends back.
#include "model/SenseData.h"

#include <algorithm>
#include <cstring>

using namespace field;

const CommandField kSenseDataFields[] = {
    BitField(),
    Bits("ErrorCode", 0x7F),
    Bits("Valid", 0x80),
    Byte("ucSegmentNumber"),
    BitField(),
    Bits("SenseKey", 0x0F),
    Bits("ILI", 0x20),
    Bits("EOM", 0x40),
    Bits("Filemark", 0x80),
    Dword("dwInformationBytes"),
    Byte("ucAdditionalSenseLength", 6),
    Dword("dwCommandSpecificInformationBytes"),
    Word("wSenseCodeQualifier"),
    End(),
};

const CommandField kReceiveDiagnosticResultsCdbFields[] = {
    Byte("OperationCode", kOpReceiveDiagnosticResults),
    BitField(),
    Bits("LUN", 0xE0),
    Array("reserved_2544", 1),
    Word("TransferLength", ReceiveDiagnosticResultsData::kSize),
    BitField(),
    Bits("VendorUnique", 0xC0),
    Bits("Flag", 0x02),
    Bits("Link", 0x01),
    End(),
};

const CommandField kReceiveDiagnosticResultsDataFields[] = {
    Byte("PageCode", 0x80),
    Array("reserved_2555", 1),
    Word("PageLength", 4),
    Dword("ErrorCode"),
    End(),
};

SenseData::SenseData() : CommandBlock(kSenseDataFields, "SenseData") {}

void SenseData::Load(const uint8_t* bytes, size_t count) {
  if (!bytes) return;
  std::memcpy(GetBuffer(), bytes, std::min(count, static_cast<size_t>(GetTotalSize())));
}

ReceiveDiagnosticResultsCdb::ReceiveDiagnosticResultsCdb()
    : CommandBlock(kReceiveDiagnosticResultsCdbFields, "ReceiveDiagnosticResultsCDB") {}

ReceiveDiagnosticResultsData::ReceiveDiagnosticResultsData()
    : CommandBlock(kReceiveDiagnosticResultsDataFields, "ReceiveDiagnosticResultsData") {}
