// Test support: registers the stand-in tab root (and the frame's own classes
// first) for tests of folders below the tabs' real screens; the program
// registers only the real ones. Calling it again changes nothing.
#pragma once

void registerPlaceholderClasses();
