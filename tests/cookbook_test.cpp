// docs/cookbook.md: every `sh` block of the page, run in order in one
// scratch folder with the built programs and scripts/ first on PATH, ends
// with status 0 and prints something. The blocks fix PLEXUS_SEED, so a run
// draws the same graphs as the page shows.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

struct Block {
  int line;  // line of the opening fence in the page
  std::string code;
};

// The fenced blocks opened by a line "```sh", in page order.
std::vector<Block> sh_blocks(const std::string& page) {
  std::vector<Block> blocks;
  std::istringstream in(page);
  std::string line;
  bool inside = false;
  for (int n = 1; std::getline(in, line); ++n) {
    if (!inside && line == "```sh") {
      blocks.push_back({n, ""});
      inside = true;
    } else if (inside && line.rfind("```", 0) == 0) {
      inside = false;
    } else if (inside) {
      blocks.back().code += line + '\n';
    }
  }
  return blocks;
}

// Runs `script` with bash -e -o pipefail in `dir`; standard output is kept,
// standard error goes to `err_path`. Returns the exit status.
int run_block(const std::string& dir, const std::string& script, const std::string& err_path,
              std::string& out) {
  std::string cmd = "cd '" + dir + "' && PATH='" + PLEXUS_BIN_DIR + "':'" + PLEXUS_SOURCE_DIR +
                    "/scripts':\"$PATH\" bash -e -o pipefail '" + script + "' 2> '" + err_path +
                    "' < /dev/null";
  ShellResult r = run_shell(cmd);
  out += r.out;
  return r.status;
}

TEST(Cookbook, EveryPipelineRunsAndPrints) {
  const std::string page = read_file(std::string(PLEXUS_SOURCE_DIR) + "/docs/cookbook.md");
  const std::vector<Block> blocks = sh_blocks(page);
  ASSERT_GE(blocks.size(), 10u) << "docs/cookbook.md has fewer sh blocks than recipes";
  TempDir dir;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const std::string script = dir.file("block" + std::to_string(i) + ".sh", blocks[i].code);
    const std::string err_path = dir.path() + "/block" + std::to_string(i) + ".err";
    std::string out;
    int status = run_block(dir.path(), script, err_path, out);
    EXPECT_EQ(status, 0) << "the block at docs/cookbook.md:" << blocks[i].line << " failed:\n"
                         << blocks[i].code << "standard error:\n" << read_file(err_path);
    EXPECT_FALSE(out.empty()) << "the block at docs/cookbook.md:" << blocks[i].line
                              << " printed nothing:\n" << blocks[i].code;
  }
}

}  // namespace
