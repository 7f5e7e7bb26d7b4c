// Starting the engine on first use.
//
// The engine's parts are made by the application object, which sits above
// every other folder: it builds the renderer and installs what the folders
// below it reach through their seams (the renderer's measure, the block
// layout, the book cache's shared style sheets). A part below that needs
// them calls ensureEngineStarted() first, so that whichever caller comes
// first - a reader, a layout, a test - finds the engine complete, as when
// everything went through the application object.
//
// The application object registers its starter when its code is linked in;
// without it (a program using only the lower folders) starting does nothing
// and the parts fall back to what they have on their own: fixed metrics, no
// shared sheets, no pages.
//
// Threads: the starter is registered during static initialisation and read
// without a lock; it must be safe to call from any thread and more than once.
#pragma once

using EngineStarter = void (*)();

// Replaces the starter (null: none); returns the previous one.
EngineStarter setEngineStarter(EngineStarter starter);
// Runs the starter, if any.
void ensureEngineStarted();
