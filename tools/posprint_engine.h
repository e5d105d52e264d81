// The posprint subcommands that drive the printer engine: encode, print,
// status, info, tags and ports. Built only when the engine library exists.
#pragma once

#include <string>
#include <vector>

namespace pos::tools {

// Runs one engine subcommand with its arguments (after the subcommand's
// name) and returns the process exit code: 0 on success, 1 when the engine
// or the port failed (its message on standard error), 2 for a bad command
// line (the message and the usage on standard error).
int ExecutarSubcomandoMotor(const std::string& ASubcomando, const std::vector<std::string>& AArgs);

}  // namespace pos::tools
