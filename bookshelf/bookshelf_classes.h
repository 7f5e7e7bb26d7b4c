// The bookshelf's classes in the class registry.
#pragma once

// Registers the shelf item and the shelf's cells and views (and the records
// and views they stand on); calling it again changes nothing.
void registerBookshelfClasses();
