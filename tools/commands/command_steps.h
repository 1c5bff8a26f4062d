// SPDX-License-Identifier: Apache-2.0
// Steps that several commands take in the same words.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tools/commands/diagnostic_sink.h"
#include "tools/export/csv_style.h"
#include "tools/library/library_reader.h"

namespace kv::tools {

// A diagnostic on the standard error as a line of its own (common::Text),
// control bytes shown: the form the mistakes and warnings of a manifest
// or a list have always had.
void SayAsLine(const common::Diagnostic& diagnostic);

// Each mistake as SayAsLine says it, then how many there are and that
// `output` is not written; the command has failed.
void ReportMistakes(DiagnosticSink& sink, const common::Diagnostics& mistakes,
                    const std::string& output);

// The library taken apart, or its failure said.
std::optional<LibraryFile> OpenLibrary(DiagnosticSink& sink, const std::string& path);

// The records can be walked only once the directory has been found; when
// it has not, its faults are said.
bool RecordsFound(DiagnosticSink& sink, const std::string& path, const LibraryFile& library);

// --csv-style on `command`, into `style` ("" when not given).
void AddCsvStyle(CLI::App& command, std::string& style);
// The style named, or the locale's.
CsvStyle ChosenCsvStyle(const std::string& style);

}  // namespace kv::tools
