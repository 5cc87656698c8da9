// The driver's dialogs as an application opens them: its settings dialog,
// or one dialog resource by name, through the driver's messages; waits for
// the person, or saves a picture of the dialog and cancels it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "IsisDriver.h"

struct DialogOptions {
  bool show = false;
  std::string name;                  // empty: the settings dialog
  std::filesystem::path screenshot;  // empty: wait for the person
};

// Prepares the window layer for a picture before the driver is loaded:
// the offscreen platform when no other is asked for. False, with the
// reason on `err`, when no picture can be made.
bool PrepareDialogPicture(const DialogOptions& o, std::FILE* err);

// Shows the dialog on the started driver. 0 when it was accepted (or its
// picture saved), 3 when the person cancelled it, 1 on a failure.
int ShowDriverDialog(IsisDriver& d, const DialogOptions& o, std::FILE* out, std::FILE* err);
