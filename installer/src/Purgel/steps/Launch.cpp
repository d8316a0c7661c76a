/*
 * Splits a parameter text into arguments and starts a program with them, without a shell, so
 * wildcards and "$" reach the program unchanged. The two functions are independent: the caller
 * passes the split list on.
 */
#include "steps/Launch.h"

#include <plexa_os/SysCalls.h>

#include <cerrno>

namespace purgel {

std::vector<std::string> SplitParameters(const std::string &line)
{
    std::vector<std::string> args;
    std::string current;
    bool inQuotes = false;
    // Tells an empty argument from none: "" in quotes gives one, a run of blanks does not.
    bool hasArg = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Tested before the plain quote, or \" would toggle the grouping. Other backslashes are
        // kept. The text a "b c" \"d gives three arguments: a, then b c, then "d.
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
            current.push_back('"');
            hasArg = true;
            ++i;
        } else if (c == '"') {
            inQuotes = !inQuotes;
            hasArg = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (hasArg)
                args.push_back(current);
            current.clear();
            hasArg = false;
        } else {
            current.push_back(c);
            hasArg = true;
        }
    }
    // The last argument has no blank after it; an unclosed quote simply ends here too.
    if (hasArg)
        args.push_back(current);
    return args;
}

long StartProgram(const std::string &program, const std::vector<std::string> &args, const std::string &workingDir,
                  int *error)
{
    *error = 0;
    if (program.empty()) {
        *error = ENOENT;
        return -1;
    }
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    // No shell: the program itself, looked up on PATH only when it names no
    // folder; the child keeps the standard streams and nothing else.
    return plexa::os::SpawnProcess(program, program.find('/') == std::string::npos, argv, nullptr, workingDir, error);
}

} // namespace purgel
