// Load and unload of the virtual scanner library.
