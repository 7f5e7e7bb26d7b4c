// Registers the stand-in tab roots of the tabs whose screens are not built
// yet (the bookshelf registers its own) under the names the frame makes them by
// (and the frame's own classes first). Calling it again changes nothing.
#pragma once

void registerPlaceholderClasses();
