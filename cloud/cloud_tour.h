// The tour's steps for the cloud shelf: its bought and borrowed books, the
// search over shelf and cloud and the App Store purchases; the sync of a
// borrowed book's note; then its pushed
// screens, each reached from its tab's root and after screens with either
// kind of bar.
#pragma once

// Add them to QVTourSteps (once per run: the tour calls them, in its order).
void registerCloudTour();
void registerCloudSearchTour();
void registerCloudRoutesTour();
// A store book borrowed on its detail page, read, noted and closed; its
// picture is taken only once the bookstore holds the note.
void registerCloudSyncTour();
