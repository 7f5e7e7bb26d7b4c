// Names files after their content.
#pragma once

#include <optional>
#include <string>

// The MD5 digest of the file's bytes as 32 lower-case hexadecimal digits, or
// nullopt when the file cannot be opened for reading (or is a folder), or a
// read fails part-way: a digest of part of a file would name other content.
// It reads the file through a file handle in pieces and writes nothing.
std::optional<std::string> QVFileMD5HexString(const std::string& path);

// The same for a file address ("file:///books/a.txt", escapes decoded);
// nullopt for any other address.
std::optional<std::string> QVFileURLMD5HexString(const std::string& fileURL);
