// Splitting captured console output into lines, for every test that reads a
// program's output line by line.
//
// complete_lines(text) gives the lines that are complete, i.e. ended by '\n',
// without their '\n'; a partly written last line (output still arriving) is
// left out. Empty lines are kept. Header-only, no state.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> complete_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
