/*
 * Copies small fixture libraries into a temporary program folder and checks which of them are
 * accepted as plug-ins, and with what name and kind. SetUp points settings_ at the folder and
 * creates its Plugins subfolder; Put then places a library there under a name the test chooses.
 * Some tests build a TPlugin directly from that file name, the others let LoadPlugins fill loaded_
 * and look at what it holds.
 */
#include "app/plugin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "base/build_settings.h"
#include "base/codepage.h"
#include "support/temp_dir.h"

namespace ravonde {
namespace {

namespace fs = std::filesystem;

// A program folder of its own with a "Plugins" folder.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.programFolder = dir_.path().string();
    fs::create_directories(plugins_);
  }
  void Put(const char* library, const std::string& name) {
    fs::copy_file(library, plugins_ / name, fs::copy_options::overwrite_existing);
  }

  // Has to stay first: plugins_ is built from its path, and since members are destroyed in reverse
  // order it outlives loaded_.
  testing::TempDir dir_;
  BuildSettings settings_ = DefaultBuildSettings();
  fs::path plugins_ = dir_.path() / "Plugins";
  // Unloaded before the folder goes.
  TPlugins loaded_;
};

TEST_F(PluginTest, DescriptionDecidesAcceptance) {
  struct Case {
    const char* library;
    bool valid;
    std::string name;
    int32_t kind;
  };
  const Case cases[] = {
      {PLUGIN_FIXTURE_named, true, Ansi("测试插件"), 1},
      {PLUGIN_FIXTURE_empty_object, true, Ansi("未知"), 0},
      {PLUGIN_FIXTURE_without_init, false, "", 0},
      {PLUGIN_FIXTURE_declines, false, "", 0},
      {PLUGIN_FIXTURE_not_json, false, "", 0},
      {PLUGIN_FIXTURE_array, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    // The plugin of the previous pass is destroyed at the end of its loop body, so the file is
    // replaced only after that.
    Put(c.library, "plugin.so");
    TPlugin plugin(settings_, "plugin.so");
    EXPECT_EQ(plugin.Valid, c.valid);
    if (c.valid) {
      EXPECT_EQ(plugin.Name, c.name);
      EXPECT_EQ(plugin.Kind, c.kind);
    }
  }
}

TEST_F(PluginTest, MissingFileIsNotAccepted) {
  TPlugin plugin(settings_, "absent.so");
  EXPECT_FALSE(plugin.Valid);
  EXPECT_EQ(plugin.Handle, nullptr);
}

TEST_F(PluginTest, LoadPluginsKeepsOnlyAcceptedLibraries) {
  Put(PLUGIN_FIXTURE_named, "search.so");
  Put(PLUGIN_FIXTURE_empty_object, "plain.so");
  Put(PLUGIN_FIXTURE_without_init, "noinit.so");
  Put(PLUGIN_FIXTURE_named, ".hidden.so");
  testing::WriteFileBytes(plugins_ / "readme.txt", "not a library\n");
  testing::WriteFileBytes(plugins_ / "notes.so", "a text file with a library's name\n");
  fs::create_directories(plugins_ / "sub");
  // Holds the same library as search.so, as .hidden.so does, so picking up either would raise the
  // count above two.
  Put(PLUGIN_FIXTURE_named, "sub/nested.so");

  LoadPlugins(settings_, loaded_);

  ASSERT_EQ(loaded_.size(), 2u);
  std::multiset<std::string> names;
  for (const auto& plugin : loaded_) {
    EXPECT_TRUE(plugin->Valid);
    EXPECT_NE(plugin->Handle, nullptr);
    names.insert(plugin->Name);
  }
  EXPECT_EQ(names, (std::multiset<std::string>{Ansi("测试插件"), Ansi("未知")}));
}

TEST_F(PluginTest, MissingFolderGivesEmptyList) {
  fs::remove_all(plugins_);
  // An entry already in the list shows that LoadPlugins empties it even without a folder to read.
  loaded_.push_back(std::make_unique<TPlugin>(settings_, "left over"));
  LoadPlugins(settings_, loaded_);
  EXPECT_TRUE(loaded_.empty());
}

}  // namespace
}  // namespace ravonde
