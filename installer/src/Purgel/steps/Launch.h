// Starting the commands of the remover's settings: a program with an
// argument list and a working folder, no shell, no inherited descriptors.
#pragma once

#include <string>
#include <vector>

namespace purgel {

// Splits a parameter text into arguments: blanks separate, double quotes
// group (the quotes are dropped), \" is a quote.
std::vector<std::string> SplitParameters(const std::string &text);

// Starts `program` (looked up on PATH when it holds no "/") with argv[0] =
// program and the given arguments, in `workingDir` (the current folder when
// empty). The child's id, or -1 with the system error code in *error (also
// when the program could not be executed or the folder not entered).
long StartProgram(const std::string &program, const std::vector<std::string> &args, const std::string &workingDir,
                  int *error);

} // namespace purgel
