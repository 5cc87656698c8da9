// Load and unload of the driver library.
