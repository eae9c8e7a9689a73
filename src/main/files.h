// Opening the input and creating the output, each fatal when it fails.
#pragma once

#include <string>

#include "error/result.h"
#include "error/source_location.h"
#include "io/file_handle.h"

namespace specsplice {

inline constexpr const char* kOutputFileName = "./patched-vela-openapi.yaml";

// The file, or a fatal failure that reports the system's error.
FileHandle opened_or_fatal(Result<FileHandle, IoError> opened,
                           SourceLocation where = SourceLocation::current());

// Opened for reading and writing, as an existing file, although it is only read.
FileHandle open_input_file(const std::string& path,
                           SourceLocation where = SourceLocation::current());

// Created, or truncated when it exists, in the working directory.
FileHandle create_output_file(SourceLocation where = SourceLocation::current());

}  // namespace specsplice
