// The driver's dialogs as an application opens them: its settings dialog,
// or one dialog resource by name, through the driver's messages; waits for
// the person, or saves a picture of the dialog and cancels it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "IsisDriver.h"
#include "ui/testing.h"

struct DialogOptions {
  bool show = false;
  std::string name;                  // empty: the settings dialog
  std::filesystem::path screenshot;  // empty: wait for the person
  ui::ScriptOptions script;          // a script that acts as the person
  ui::ScriptSession* session = nullptr;  // the script prepared, to play on the dialog
};

// Prepares the window layer for a picture before the driver is loaded:
// the offscreen platform when no other is asked for. False, with the
// reason on `err`, when no picture can be made.
bool PrepareDialogPicture(const DialogOptions& o, std::FILE* err);

// Shows the dialog on the started driver. 0 when it was accepted (or its
// picture saved), 3 when the person cancelled it, 1 on a failure. With a
// script, 0 when each of its lines passed and the dialog ended, whether
// accepted or cancelled; 1 otherwise.
int ShowDriverDialog(IsisDriver& d, const DialogOptions& o, std::FILE* out, std::FILE* err);
