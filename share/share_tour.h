// The tour's steps for sharing: the microblog compose page for a passage and
// for a book, and the recommendation page of a reader logged in.
#pragma once

// Adds them to QVTourSteps (once per run: the tour calls it, in its order).
void registerShareTour();
