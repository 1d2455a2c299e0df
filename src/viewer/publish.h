// The web edition (mivonews --publish DIR OUTDIR): the door's own session on
// a recording link, every screen drawn from the very bytes the door sends for
// it, written as HTML pages and PNG pictures with links where the menu goes.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"

namespace mivo {

// One screen of the edition: the caller's window when the door waits for a key
// (a page) or at the end (a closing screen).
struct PublishedScreen {
  std::string name;   // file name without extension: page-1, end-of-pages, exit
  std::string title;  // UTF-8
  Screen screen;
};

// Every page reached by Next from page 1, then the end-of-pages screen and
// the exit screen (Exit chosen on page 1), each in its final frame. Reads
// only the pages and the closing screens of door_dir. false and *error when
// door_dir is not a door directory or a page cannot be read.
bool RecordEdition(const std::string& door_dir, std::vector<PublishedScreen>& screens,
                   std::string* error);

// index.html and one .html and one .png per screen, built beside out_dir and
// swapped in whole. An out_dir that exists must be empty or an edition.
bool WriteEdition(const std::vector<PublishedScreen>& screens, const std::string& out_dir,
                  std::string* error);

// mivonews --publish DIR OUTDIR: the exit code, and the line for standard
// error when it is not 0.
int PublishCommand(const std::string& door_dir, const std::string& out_dir,
                   std::string& message);

}  // namespace mivo
