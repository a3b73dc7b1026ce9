// The options a page can pass (--seed N): the page builds them itself, so a
// small reader does, with the same checks and messages as the command line.
#include <string>
#include <vector>

#include "hosts/common/command_line/option_values.h"
#include "hosts/common/command_line/options.h"

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error)
{
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--seed") {
            error = "unknown option '" + args[i] + "'";
            return false;
        }
        if (i + 1 >= args.size()) {
            error = "option --seed needs a value";
            return false;
        }
        uint32_t seed = 0;
        if (!ParseSeedValue(args[++i], seed, error)) {
            return false;
        }
        options.seed = seed;
    }
    return true;
}
