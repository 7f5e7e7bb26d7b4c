// The store's classes: its screens, made by class name through the router,
// and its server records. Safe to call more than once.
#pragma once

void registerStoreClasses();
