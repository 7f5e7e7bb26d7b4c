// The store tab and its web pages by class name.
#pragma once

void registerStoreWebClasses();
