// The tour's steps for the community: the review lists, a review's detail
// and what a reader does there, all reviews of a book and the review search,
// the person pages, writing and replying, and the reviews tab's home; then
// its pushed screens, each reached from its tab's root and after screens
// with either kind of bar.
#pragma once

// Add them to QVTourSteps (once per run: the tour calls them, in its order).
void registerReviewsTour();
void registerReviewsHomeTour();
void registerReviewsRoutesTour();
