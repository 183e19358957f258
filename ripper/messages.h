// What sondrift-disc tells outside its report: one line on standard error for each note or
// failure ("sondrift-disc: " and the text), and the texts it prints whole on standard output.
#pragma once

#include <string>

// One line on standard error: "sondrift-disc: " and `message`.
void Tell(const std::string& message);

// Prints `text` on standard output: exit_status::kComplete, or exit_status::kFault with the reason
// told when standard output takes none of it.
int Print(const std::string& text);

// Tells `message` and returns `status`: the exit status of a rip that stops here.
int Fail(const std::string& message, int status);
