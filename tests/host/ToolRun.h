// The render tool run as a child process, as a user runs it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugin/PluginTestSupport.h"

namespace host {

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `program` (a file beside the test program unless it holds a slash)
// in `dir`; standard output and error land in files there.
inline ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
  std::vector<std::string> argv{program.find('/') == std::string::npos ? plugintest::BinDir() + "/" + program
                                                                       : program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  const std::string outPath = dir + "/stdout.txt";
  const std::string errPath = dir + "/stderr.txt";
  ToolRun run;
  pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0 || !freopen(outPath.c_str(), "w", stdout) || !freopen(errPath.c_str(), "w", stderr)) {
      _exit(127);
    }
    execv(raw[0], raw.data());
    _exit(127);
  }
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = ReadText(outPath);
  run.err = ReadText(errPath);
  return run;
}

inline ToolRun RunTool(const std::vector<std::string>& args, const std::string& dir) {
  return RunProgram("lumaset-render", args, dir);
}

}  // namespace host
