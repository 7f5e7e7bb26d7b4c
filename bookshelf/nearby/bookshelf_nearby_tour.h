// The tour's steps for the nearby readers: taking a book from one, people
// nearby and a reader's shelf; then the list reached from its tab's root and
// after screens with either kind of bar.
#pragma once

// Add them to QVTourSteps (once per run: the tour calls them, in its order).
void registerBookshelfNearbyTour();
void registerBookshelfNearbyRoutesTour();
