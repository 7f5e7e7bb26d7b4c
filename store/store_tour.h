// The tour's steps for the store: a book's catalogue and detail pages, the
// in-app purchase's prompts and the shopping cart; then its pushed screens,
// each reached from its tab's root and after screens with either kind of
// bar.
#pragma once

// Add them to QVTourSteps (once per run: the tour calls them, in its order).
void registerStoreTour();
void registerStoreRoutesTour();
