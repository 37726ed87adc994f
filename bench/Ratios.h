#pragma once

#include <string>

namespace velkast::bench {

// A line of the table printed after the run: the time of `name` over the time of `baseline`.
void AddRatio(std::string label, std::string name, std::string baseline);

}  // namespace velkast::bench
