// The reviews community's classes in the class registry.
#pragma once

// Registers the community's records and data managers (and the service
// path's classes they stand on), so lists make their managers and the
// service its records by name; calling it again changes nothing.
void registerReviewsClasses();
