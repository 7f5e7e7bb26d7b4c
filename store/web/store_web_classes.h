// The store tab and its web pages by class name.
#pragma once

void registerStoreWebClasses();
// The store's search screens (called by registerStoreWebClasses).
void registerStoreSearchClasses();
