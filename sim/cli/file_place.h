// Places in the YAML files the program reads (board files, scenarios) as its
// messages name them, and the paths those files give, taken from where each
// file lies.
#pragma once

#include <yaml-cpp/mark.h>

#include <string>

namespace vistrel::cli {

// "scenario.yaml:7:5", the line and the column counted from 1.
std::string file_place(const std::string& file, int line, int column);
// Where `mark` lies in `file`; the file alone where yaml-cpp knows no place.
std::string yaml_place(const std::string& file, const YAML::Mark& mark);
// `path` as `file` names it: a relative one is taken from that file's directory.
std::string beside(const std::string& file, const std::string& path);

}  // namespace vistrel::cli
