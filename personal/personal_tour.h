// The tour's steps for the personal centre: its messages, favourites,
// notes, reading experience, the tab itself and the feedback form; then its
// pushed screens, each reached from its tab's root and after screens with
// either kind of bar.
#pragma once

// Add them to QVTourSteps (once per run: the tour calls them, in its order).
void registerPersonalTour();
void registerPersonalRoutesTour();
