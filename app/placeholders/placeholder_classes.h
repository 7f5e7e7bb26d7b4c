// Registers the stand-in tab roots under the names the frame makes them by
// (and the frame's own classes first). Calling it again changes nothing.
#pragma once

void registerPlaceholderClasses();
