// The store's classes: its screens, made by class name through the router,
// and its server records. Safe to call more than once.
#pragma once

void registerStoreClasses();

// The book detail page, by its class name. Apart from the rest, so that
// tests of screens opening the detail can register a stand-in of that name
// first: the registry keeps the first class of a name.
void registerBookDetailClasses();
