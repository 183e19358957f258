// Progress for a run without a terminal to watch it on: with SONDRIFT_PROGRESS=stderr each
// progress record becomes one line on standard error, "sondrift: " and the record. By default
// records go nowhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace terminal {

enum class ProgressLog { None, Stderr };

// The meaning of a SONDRIFT_PROGRESS value: empty (as unset) is None, "stderr" is Stderr;
// nullopt for any other value.
std::optional<ProgressLog> ParseProgressLog(std::string_view value);

// Where records go from now on (the machine sets it from its settings).
void SetProgressLog(ProgressLog log);
ProgressLog CurrentProgressLog();

// Writes the record where the setting says, at once.
void LogProgress(const std::string& record);

}  // namespace terminal
