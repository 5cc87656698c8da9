// The command and data blocks of the generic driver's own device commands.
#pragma once

#include "model/CommandBlock.h"

namespace devcmd {

inline const CommandField kTestUnitReadyCdb[] = {
    field::Byte("OperationCode", 0x00),
    field::BitField(),
    field::Bits("LUN", 0xE0),
    field::Array("reserved_1", 3),
    field::BitField(),
    field::Bits("VendorUnique", 0xC0),
    field::Bits("Flag", 0x02),
    field::Bits("Link", 0x01),
    field::End(),
};

inline const CommandField kInquiryCdb[] = {
    field::Byte("OperationCode", 0x12),
    field::BitField(),
    field::Bits("EVPD", 0x01),
    field::Bits("LUN", 0xE0),
    field::Byte("PageCode", 0),
    field::Array("reserved_1", 1),
    field::Byte("AllocationLength", 36),
    field::Array("reserved_2", 1),
    field::End(),
};

// READ(10) of one data type: image data by default; the paper check reads
// data type 0x8B.
inline const CommandField kReadCdb[] = {
    field::Byte("OperationCode", 0x28),
    field::BitField(),
    field::Bits("LUN", 0xE0),
    field::Byte("DataTypeCode", 0x00),
    field::Array("reserved_1", 1),
    field::Word("DataTypeQualifier", 0),
    field::Three("TransferLength", 0),
    field::Byte("Control", 0),
    field::End(),
};

inline const CommandField kPaperCheckData[] = {
    field::BitField(),
    field::Bits("DocDetected", 0x01),
    field::End(),
};

inline const CommandField kSendGammaCdb[] = {
    field::Byte("OperationCode", 0x2A),
    field::Array("reserved_1", 1),
    field::Byte("DataTypeCode", 3),
    field::Array("reserved_2", 1),
    field::Word("TransferIdentification", 0),
    field::Three("TransferLength", 256),
    field::Array("reserved_3", 1),
    field::End(),
};

// The service pages: READ(10) of data type 0x8C; their SEND(10) differs
// only in its operation code and length.
inline const CommandField kServiceCdb[] = {
    field::Byte("OperationCode", 0x28),
    field::BitField(),
    field::Bits("LUN", 0xE0),
    field::Byte("DataTypeCode", 0x8C),
    field::Array("reserved_1", 1),
    field::BitField(),
    field::Bits("DataType", 0x0F),
    field::Byte("Resolution", 0),
    field::Three("TransferLength", 0),
    field::Byte("Control", 0),
    field::End(),
};

inline const CommandField kReadServiceData[] = {
    field::Dword("FrontBackOffset"),
    field::Dword("PaperSupply"),
    field::Dword("FrontLightOnTime"),
    field::Dword("BackLightOnTime"),
    field::Array("reserved_1", 48),
    field::Array("reserved_2", 4),
    field::Dword("RollerStartCount"),
    field::Array("reserved_3", 36),
    field::Array("SerialNumber", 16),
    field::Array("reserved_4", 4),
    field::End(),
};

inline const CommandField kSendServiceData[] = {
    field::Array("reserved_1", 4),
    field::Dword("PaperSupply"),
    field::Dword("FrontLightOnTime"),
    field::Dword("BackLightOnTime"),
    field::Array("reserved_2", 48),
    field::Array("VendorUnique", 64),
    field::End(),
};

// The key lock command; the unlock command differs only in its operation
// code (0xE3).
inline const CommandField kLockKeyCdb[] = {
    field::Byte("OperationCode", 0xE2),
    field::BitField(),
    field::Bits("LUN", 0xE0),
    field::Array("reserved_1", 4),
    field::Three("AllocationLength", 2),
    field::Array("reserved_2", 1),
    field::End(),
};

inline const CommandField kKeyData[] = {
    field::BitField(),
    field::Bits("StartKey", 0x80),
    field::Bits("StopKey", 0x40),
    field::BitField(),
    field::Bits("AEKey", 0x80),
    field::Bits("Rotation", 0x40),
    field::Bits("MinusKey", 0x20),
    field::Bits("PlusKey", 0x10),
    field::Bits("BorderKey", 0x08),
    field::Bits("LightenKey", 0x04),
    field::Bits("DarkenKey", 0x02),
    field::Bits("NPKey", 0x01),
    field::End(),
};

inline const CommandField kPanelSendCdb[] = {
    field::Byte("OperationCode", 0x2A),
    field::BitField(),
    field::Bits("LUN", 0xE0),
    field::Byte("DataTypeCode", 0),
    field::Array("reserved_1", 1),
    field::Word("TransferIdentification", 0),
    field::Three("TransferLength", 8),
    field::BitField(),
    field::Bits("VenderUnique", 0xC0),
    field::Bits("Flag", 0x02),
    field::Bits("Link", 0x01),
    field::End(),
};

inline const CommandField kPanelSendData[] = {
    field::BitField(),
    field::Bits("StartKey", 0x80),
    field::Bits("StopKey", 0x40),
    field::BitField(),
    field::Bits("AE", 0x80),
    field::Bits("BorderMargin", 0x40),
    field::Bits("BorderErase", 0x20),
    field::Bits("BorderFraming", 0x10),
    field::Bits("BorderNone", 0x08),
    field::Bits("NPAuto", 0x04),
    field::Bits("NPPositive", 0x02),
    field::Bits("NPNegative", 0x01),
    field::Byte("Brightness"),
    field::Byte("AEIntensity"),
    field::Dword("PanelCounter"),
    field::End(),
};

}  // namespace devcmd
