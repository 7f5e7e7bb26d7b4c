// CMaps read from the resource folder.
//
// resources/cmaps/{cns,gb,japan,korea}/ hold CMap files named by their CMap
// names. find_cmap_file parses a CMap once and keeps it in the record's table;
// callers get a new reference. The MuPDF we build against resolves the CMaps
// of non-embedded CJK fonts from its built-in set and offers no hook for
// them, so this loader serves our own callers only.
//
// Like the font-file cache, the table belongs to one pdf_context_s (reached
// from the MuPDF context's user pointer).
#pragma once

#include <string>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

struct pdf_context_s;

constexpr int kPdfCmapTableEntries = 160;

struct pdf_cmap_list_s {
  std::string resourceFolder;
  // Each CMap is kept under the name it was asked for (its file name).
  std::string names[kPdfCmapTableEntries];
  pdf_cmap* entries[kPdfCmapTableEntries] = {};
  int count = 0;
};

// Stores the folder and empties the record's table. A null or too long folder
// is refused (logged; the table is emptied and the folder cleared).
void init_cmap_list(pdf_context_s* pdf, const char* resourceFolder);

// Drops every cached CMap of the record that owns `ctx`.
void free_cmap_list(fz_context* ctx);

// The CMap called `name`: from the table, else parsed from the first of the
// cns, gb, japan and korea folders where a file of that name exists (a file
// that does not parse gives null; later folders are not tried). Names that
// could leave the folder (empty, with a slash or starting with a dot) give
// null. Returns a new reference or null.
pdf_cmap* find_cmap_file(fz_context* ctx, const char* name);

// Parses the CMap file at `path`; null when it cannot be read or declares
// neither a code space range nor a base CMap (`usecmap`).
pdf_cmap* read_cmap_file(fz_context* ctx, const char* path);
