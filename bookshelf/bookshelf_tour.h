// The tour's steps for the shelf: the shelf at its first start and filled
// with books of every kind, its menus, groups and edit mode, and the
// add-books screens; then its pushed screens, each reached from its tab's
// root and after screens with either kind of bar.
#pragma once

// Add them to QVTourSteps (once per run: the tour calls them, in its order).
void registerBookshelfTour();
void registerBookshelfRoutesTour();
