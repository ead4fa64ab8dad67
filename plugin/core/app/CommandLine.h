// The plug-in's command line: "wndname:<client title>" and "uid:<user id>" in any order,
// separated by spaces, with or without a program name in front.
#pragma once

#include <string>

struct CommandLineValues {
    std::string clientTitle;
    std::string userId;
};

// `line` is in code page 936 (common/TextConvert.h). A token holding "wndname" whose ":"-pieces are exactly
// two gives the title; otherwise a token holding "uid" with exactly two pieces gives the
// user id; later tokens overwrite earlier ones; everything else is ignored.
CommandLineValues ParseCommandLine(const std::string& line);
