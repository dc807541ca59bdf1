#pragma once

// The stand-ins' settings are lists in environment variables and control
// lines: "a:1,b:2".

#include <sstream>
#include <string>
#include <vector>

// Text's parts between Delimiters; an empty last part is dropped.
inline std::vector<std::string> SplitText(const std::string& Text, char Delimiter)
{
    std::vector<std::string> Parts;
    std::stringstream Stream(Text);
    std::string Part;
    while (std::getline(Stream, Part, Delimiter))
        Parts.push_back(Part);
    return Parts;
}
