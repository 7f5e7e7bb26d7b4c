// Registers the import of books at start: the import manager answers the
// files handed over by other applications, and the preset free books take
// the place of the launch's stand-ins.
#pragma once

void registerBookshelfImportClasses();
