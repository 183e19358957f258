// Text for a YAML file that any YAML reader takes back unchanged: every string a double-quoted
// scalar with escapes, whatever bytes it holds (disc text may hold anything); and such a scalar
// read back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// `text` as a double-quoted YAML scalar: quotes and backslashes escaped, control characters and
// other characters YAML does not allow in a file as \xNN or \uNNNN, bytes that are not UTF-8 as
// \xNN (so that Latin-1 text reads back as its characters).
std::string YamlQuoted(std::string_view text);

// The text of a scalar YamlQuoted wrote (`quoted` with its quotes): its escapes undone, \xNN as
// that byte and \uNNNN as the character's UTF-8; nullopt for text it does not write.
std::optional<std::string> YamlUnquoted(std::string_view quoted);
