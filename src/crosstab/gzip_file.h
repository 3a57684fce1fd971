// gzip-compressed input (.csv.gz, .tsv.gz, or any file starting with gzip's magic bytes), read through
// zlib as an ordinary stdio stream, so that the CSV reader reads it as it reads a plain file.
#pragma once

#include <cstdio>
#include <string>

namespace lorvane::crosstab {

// Whether the file at `path` starts with the gzip magic bytes (1F 8B); false when it cannot be read.
bool is_gzip_file(const std::string& path);

// A stream of the decompressed bytes of the gzip file `path` (several members one after another are read
// as one, as gzip -d does); nullptr with errno set when it cannot be opened. A corrupt or truncated file
// makes a read fail (ferror); gzip_error() then says why. fclose closes it.
std::FILE* open_gzip(const std::string& path);

// A stream of the bytes read from `fd` (a pipe: standard input), decompressed when they start as gzip
// data and passed through as they are otherwise (zlib's transparent reading); `name` is for messages.
std::FILE* open_gzip_stream(int fd, const std::string& name);

// What went wrong in the last failed read of a stream of open_gzip ("" for another stream or none).
std::string gzip_error(std::FILE* stream);

}  // namespace lorvane::crosstab
