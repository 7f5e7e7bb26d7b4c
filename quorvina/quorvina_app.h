// The Quorvina application on the desktop: what main sets up around the
// application delegate, and the tour that renders its screens headless.
//
//   quorvina [--size WxH] [--scale 1|2|3] [--open FILE] [--read BOOK]
//            [--push FILE] [--server URL] [--services FILE]
//   quorvina --snapshot DIR [the same options]
//   quorvina --snapshot OUT.png [--wait SECONDS] [--script FILE] [...]
//
// --open FILE     hands FILE over as another application would (a copy goes
//                 to Documents/Inbox first, as the phone's system does)
// --read BOOK     puts BOOK (TXT, PDF, EPUB file or unpacked EPUB folder) on
//                 the shelf, opens it for reading where the last run stopped
//                 and quits when the reading screen closes; with --snapshot
//                 DIR the pictures are of its first page and the next one
// --push FILE     delivers the JSON payload in FILE as a tapped push
// --server URL    the bookstore's root (qvbookstore's address): the service
//                 (URL/reader/service), web pages (URL/reader/h5), web login
//                 (URL/reader/h5/login.html) and help host (URL) all go there;
//                 an address ending in /reader/service names the same root
// --services FILE the answers of the outside services' stand-ins
// --snapshot DIR  renders, over a fresh home on the virtual clock, the
//                 first-start guide, the four tabs, settings, about, help
//                 and a menu sheet as PNGs in DIR (with a list, index.txt)
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/launch/qv_app_delegate.h"
#include "platform/shell/options.h"

struct QuorvinaOptions {
  std::string openFile;
  std::string readBook;
  // What runs when the book of --read closes (the desktop quits).
  std::function<void()> readerClosed;
  std::string pushFile;
  std::string server;
  std::string services;
  // How the device's store answers (LocalStoreBackend::applyOptions).
  std::string store;
};

// nullopt with `error` set for an unknown option or one without its value.
// What `quorvina --help` prints: every option, one line each.
extern const char* const kQuorvinaUsage;

std::optional<QuorvinaOptions> parseQuorvinaOptions(const std::vector<std::string>& args, std::string* error);

// Points the test set of the version configuration at the bookstore at
// `url` (see --server) and makes the request client anew.
void configureServer(const std::string& url);

// Every module's classes, for the registry.
void registerQuorvinaClasses();

// Makes the delegate, after pointing the service at `server` and loading
// the stand-ins' answers; the file to open and the push are handed over
// shortly after the launch. Null (after a line on `err`) when a file named
// by the options cannot be read.
pf::Ref<QVAppDelegate> makeQuorvinaDelegate(const QuorvinaOptions& options, std::ostream& err);

// Puts the book on the shelf (a TXT or PDF copied into its import folder,
// an EPUB file or folder among the preset books; a second call finds the
// same record) and opens it through the reader's opening over the shelf
// tab; `closed` runs when the reading screen closes. False when the book
// cannot be put on the shelf.
bool readBookOnShelf(const std::string& path, std::function<void()> closed);

// The screens the tour renders, in order: file name and what it shows.
struct TourShot {
  std::string file;
  std::string what;
};

// Renders the tour into `folder`; the files written are listed in
// folder/index.txt and on `out`, screens that do not exist (yet) on `err`.
// 0, or 1 when nothing could be rendered.
int runSnapshotTour(const std::string& folder, const pf::shell::Options& shell, const QuorvinaOptions& options,
                    std::ostream& out, std::ostream& err);
