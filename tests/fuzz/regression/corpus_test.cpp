// Every file of every fuzz target's corpus (tests/fuzz/<name>_corpus), run
// through the target's entry as its fuzzer runs it: the seeds and every
// input a fuzzer found a fault with.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzEntries.h"

namespace {

struct Target {
  const char* name;
  fuzz::Entry entry;
};

const Target kTargets[] = {
    {"settings_blob", fuzz::SettingsBlobEntry}, {"read_preset", fuzz::ReadPresetEntry},
    {"update_xml", fuzz::UpdateXmlEntry},       {"registry_hive", fuzz::RegistryHiveEntry},
    {"lang_file", fuzz::LangFileEntry},         {"png_image", fuzz::PngImageEntry},
};

std::filesystem::path CorpusDir(const char* name) {
  return std::filesystem::path(__FILE__).parent_path().parent_path() / (std::string(name) + "_corpus");
}

class FuzzCorpus : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzCorpus, EveryFileIsHandledSoundly) {
  const Target& target = GetParam();
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(CorpusDir(target.name))) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << CorpusDir(target.name);
  for (const std::filesystem::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char* fault = target.entry(bytes.data(), bytes.size());
    EXPECT_EQ(fault, nullptr) << file << ": " << (fault ? fault : "");
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
