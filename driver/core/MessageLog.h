// The message log: a short log for the user's support staff, always
// written, in the user's local application-data folder.
#pragma once

#include <string>

#include "platform/clock.h"

// One line in "<folder><name>.LOG". Every caller passes the driver's
// settings-section name. A formatted text is cut at 1023 characters.
void WriteMessageLog(const char* name, const char* text);
void MessageLogFormat(const char* name, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// "<LocalAppData>/Torvi Electronics/Driver/", created on the way; the
// temporary folder when the application-data folder cannot be had; empty
// when neither can.
std::string MessageLogFolder();

// The line stamp: the date in the user's short date form and the time in
// the locale's form, each followed by two blanks ("3/7/2024  2:05:09 PM  ").
std::string MessageLogStamp(const platform::LocalTime& t);
