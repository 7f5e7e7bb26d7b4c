// The tour's steps for the store's web pages: the store tab's pages filled
// by the bookstore, the book lists they open, and later the categories and
// the search.
#pragma once

// Add them to QVTourSteps (once per run: the tour calls them, in its order).
void registerStoreWebTour();
void registerStoreSearchTour();
