// The scanner's serial number as the test and device-check dialogs write
// it: at most 15 characters, the field always ending with a zero.
#pragma once

#include <string>

class CScanner;

// Reads the counter page, puts the text's first characters into its
// serial field and sends the page back; throws the command error.
void WriteSerialNumber(CScanner& scanner, const std::string& text);
