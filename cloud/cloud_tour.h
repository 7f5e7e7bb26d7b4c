// The tour's steps for the cloud shelf: its bought and borrowed books, the
// search over shelf and cloud and the App Store purchases; then its pushed
// screens, each reached from its tab's root and after screens with either
// kind of bar.
#pragma once

// Add them to QVTourSteps (once per run: the tour calls them, in its order).
void registerCloudTour();
void registerCloudSearchTour();
void registerCloudRoutesTour();
