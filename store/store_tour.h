// The tour's steps for the store: its pushed screens, each reached from its
// tab's root and after screens with either kind of bar.
#pragma once

// Adds them to QVTourSteps (once per run: the tour calls it).
void registerStoreTour();
